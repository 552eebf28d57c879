// The race settlement.
#include "race/career/settlement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "race/referee.h"

namespace {

// Once this bit of the game's flags is set, update_from_vehicles returns at once, so two screens
// asking for the same settlement cannot pay twice.
constexpr uint32_t kSettled = 0x01;
// Finish times from here up take no part in the ranking.
constexpr double kNotFinished = 100000.0;
constexpr int32_t kCargoBreak = 10000;

// The sum is made and clamped in double, as casting an out-of-range value to int32_t is undefined;
// the cast drops the fraction.
int32_t add_money(int32_t money, double amount) {
  return int32_t(std::clamp(double(money) + amount, double(INT32_MIN), double(INT32_MAX)));
}

// Runs after each payment. It overwrites savedMoney, so pay_cargo has to read that first.
void keep_money(CareerPlayer& p) { p.savedMoney = p.reportedMoney = p.money; }

}  // namespace

// Place 5 is neutral (1.0); a place outside 0..7, negative ones included, gets 0.85.
double place_factor(int32_t place) {
  static const double factors[8] = {1.3, 1.25, 1.2, 1.15, 1.05, 1.0, 0.95, 0.9};
  return place >= 0 && place < 8 ? factors[place] : 0.85;
}

// The order matters: pay_cargo needs the cargo damage copied from the vehicles, and the pay needs
// the places set by rank_players.
bool update_from_vehicles(CareerGame& game, const RaceOutcome& race) {
  if (game.flags & kSettled) return false;
  for (int i = 0; i < game.playerCount && i < kCareerSlots; ++i) {
    CareerPlayer& p = game.players[i];
    if (!(p.flags & player_in_race) || !p.vehicle) continue;
    p.cargoDamage = p.vehicle->cargo_damage();
    float values[kDamageValues] = {};
    p.vehicle->damage_values(values);
    std::copy(values, values + kDamageValues, p.damageValues);
    std::copy(values, values + kDamageValues, p.damageValuesCopy);
    p.savedTruck = p.truck;
    p.savedUpgrades = p.upgrades;
  }
  rank_players(game);
  if (race.mode == race_trial || race.mode == race_circuit)
    pay_race_bonus(game, race);
  else
    pay_cargo(game, race);
  game.flags |= kSettled;
  return true;
}

// Each round picks the lowest finish time not yet ranked and gives it the next place. The
// comparison is strict, so of two equal times the lower slot wins.
void rank_players(CareerGame& game) {
  const int n = std::clamp(game.playerCount, 0, kCareerSlots);
  double last = 0.0;
  for (int i = 0; i < n; ++i)
    if (game.players[i].flags & player_finished) last = std::max(last, game.players[i].finishTime);
  for (int i = 0; i < n; ++i) {
    CareerPlayer& p = game.players[i];
    p.flags &= uint8_t(~player_ranked);
    // A driver still on the road finishes behind every real finisher, in slot order.
    if (!(p.flags & (player_finished | player_overlay | player_dropped))) {
      // With a last finish at 300 s, slot 2 gets 300 + 200 + 100 = 600 s. The finished flag also
      // lets the driver through the checks of the pay methods.
      p.flags |= player_finished;
      p.finishTime = last + 200.0 + 50.0 * i;
    }
  }
  for (int place = 0;; ++place) {
    CareerPlayer* best = nullptr;
    for (int i = 0; i < n; ++i) {
      CareerPlayer& p = game.players[i];
      if (!(p.flags & player_finished) || (p.flags & player_ranked) || !(p.finishTime < kNotFinished)) continue;
      if (!best || p.finishTime < best->finishTime) best = &p;
    }
    if (!best) break;
    best->place = place;
    best->flags |= player_ranked;
  }
  // Drivers left unranked share the last place.
  for (int i = 0; i < n; ++i)
    if (!(game.players[i].flags & player_ranked)) game.players[i].place = game.playerCount - 1;
}

// For first place with no extra factor and cargo worth 20000, the first 10000 pays 13000, the rest
// has factor 1 + 0.3 * 10000 / 20000 = 1.15 and pays 11500: 24500 in all.
void pay_cargo(CareerGame& game, const RaceOutcome& race) {
  for (int i = 0; i < game.playerCount && i < kCareerSlots; ++i) {
    CareerPlayer& p = game.players[i];
    if (!(p.flags & player_finished)) continue;
    double factor = place_factor(p.place);
    if (race.raceVariant) factor *= 1.1;
    if (race.mode == race_country) factor *= 1.1;
    double sum;
    if (p.flags & player_in_race) {
      sum = p.cargo_value(p.cargoDamage);
    } else if (p.flags & player_record_received) {
      // A driver outside the race whose record was received has savedMoney as the sum to be paid.
      sum = p.savedMoney;
    } else {
      continue;
    }
    // Cleared only now, since cargo_value had to be read first.
    p.cargo.clear();
    if (sum <= kCargoBreak) {
      p.money = add_money(p.money, factor * sum);
    } else {
      // The place's bonus or malus counts in full on the first 10000 and thinly on the rest.
      p.money = add_money(p.money, factor * kCargoBreak);
      const double factor2 = 1.0 + (factor - 1.0) * kCargoBreak / sum;
      p.money = add_money(p.money, (sum - kCargoBreak) * factor2);
    }
    keep_money(p);
  }
}

void pay_race_bonus(CareerGame& game, const RaceOutcome& race) {
  const int n = std::clamp(game.playerCount, 0, kCareerSlots);
  if (race.mode == race_circuit) {
    for (int i = 0; i < n; ++i) {
      CareerPlayer& p = game.players[i];
      if (!(p.flags & player_finished)) continue;
      // Place 0 earns 10000 and place 3 earns 7000, or 9100 with the race variant.
      double bonus = 10000.0 - 1000.0 * p.place;
      if (race.raceVariant) bonus *= 1.3;
      p.money = add_money(p.money, bonus);
      keep_money(p);
    }
    return;
  }
  if (race.mode != race_trial) return;
  for (int i = 0; i < n; ++i) {
    CareerPlayer& p = game.players[i];
    if (i == game.ownIndex) {
      // Penalty seconds lengthen the time; the bonus falls from the full one at 180 s to none
      // 300 s later.
      const double t = std::clamp(p.finishTime + race.penaltySeconds - 180.0, 0.0, 300.0);
      double bonus = 10000.0 - 10000.0 * t / 300.0;
      if (race.raceVariant) bonus *= 1.3;
      p.money = std::max(add_money(p.money, bonus), 0);
    } else {
      std::rand();
      const int r = std::rand();
      // The other drivers' bonus ignores their times: it is drawn from 7030 to 10000 in steps of
      // 30.
      p.money = add_money(p.money, 10000 - 30 * (r % 100));
    }
    keep_money(p);
  }
}

bool settle_current_race() {
  CareerGame* game = current_game().get();
  if (!game || game->ownIndex < 0 || game->ownIndex >= kCareerSlots) return false;
  // This has to be tested before settling, because rank_players marks drivers still on the road as
  // finished.
  if (!(game->players[game->ownIndex].flags & player_finished)) return false;
  const GameSettings& s = game_settings();
  // The server's race stands still behind the race-over and save screens; the records its
  // clients sent meanwhile are waiting and count in the settlement.
  if (s.gameKind == game_server)
    if (_ViewAppl* race = race_scene()) race->receive_all();
  return update_from_vehicles(*game, RaceOutcome{s.raceMode, s.raceVariant, trial_penalty_seconds()});
}
