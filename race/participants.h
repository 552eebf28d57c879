// The race's participants: the race vehicle list (the player's truck first, then the computer
// racers in creation order) and the set-up that puts the game's drivers on the grid.
#pragma once

#include <cstdint>

#include "engine/math.h"

class RaceTruck;
class _ViewAppl;

constexpr int kRaceVehicles = 1 + 8;

struct RaceVehicles {
  RaceTruck* list[kRaceVehicles] = {};
  int32_t count = 0;

  void clear() { *this = RaceVehicles{}; }
  void add(RaceTruck* truck);
  // Takes a truck out (a racer that left the race), keeping the order of the others.
  void remove(RaceTruck* truck);
};

RaceVehicles& race_vehicles();

// The makes that carry head-lamp nodes of their own (0..8), and their node names; a make past
// them has none (null). A tenth make's truck would otherwise light make 8's lamps a second time,
// and with the device raise them twice as far.
inline constexpr int kLampMakes = 9;
const char* lamp_node_name(int make);
const char* outside_lamp_node_name(int make);
// How the makes' head lamps shine: spots (inner cone pi/20, outer pi/10) aimed along `direction`
// in the lamp's own frame, moved by `shift`, with the linear attenuation.
struct HeadLampLight {
  T_Vector direction{0.0f, 1.0f, 0.0f};
  T_Vector shift;
  float attenuation = 0.0f;
};
// The head-lamp nodes of makes 0..makes-1 (those that have them) in the scene: lit with the
// lamps option, else hidden.
void set_head_lamps(int makes, bool lit, const HeadLampLight& light);

// The grid slot of the next computer racer in a single-player race: slots from `g` on, passing
// over the player's; `g` moves past the slot taken.
int next_racer_slot(int& g, int playerSlot);
// What a driver without cargo spends on it when a delivery race is set up: the money less 1500,
// or half of it when that is less than nothing.
int32_t race_cargo_budget(int32_t money);

// The lap count of the race being set up (its mode's).
int race_lap_count();
