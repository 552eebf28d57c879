// The settlement of a finished race: the trucks' state into the driver records, the ranking, and
// the pay (cargo for the delivery races, a time or place bonus for the trial and the circuit).
// A game is settled once per race: the race set-up clears the mark a settlement leaves.
#pragma once

#include <cstdint>

class CareerGame;

// What the race gives the settlement beside the records.
struct RaceOutcome {
  int32_t mode = 402;
  int32_t raceVariant = 0;
  int32_t penaltySeconds = 0;  // the trial's barrier penalties
};

// The place factor of cargo pay for a place counted from 0.
double place_factor(int32_t place);

// The whole settlement; false (nothing changed) when this race was settled already.
bool update_from_vehicles(CareerGame& game, const RaceOutcome& race);
void rank_players(CareerGame& game);
void pay_cargo(CareerGame& game, const RaceOutcome& race);
void pay_race_bonus(CareerGame& game, const RaceOutcome& race);

// The settlement of the current game with the running race's mode, setting and penalties, as
// the save screen and the race-over screen's "TO DEPOT" call it when the own driver has finished.
bool settle_current_race();
