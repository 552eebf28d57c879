// The race's truck maker: the game's truck object for the player and the computer racers.
#include "race/race_truck.h"

#include "physics/tech_data.h"
#include "race/game_settings.h"
#include "race/vehicle_truck.h"

RaceTruckMaker& race_truck_maker() {
  static RaceTruckMaker maker = vehicle_truck_maker();
  return maker;
}

void install_race_truck_maker(const RaceTruckMaker& maker) { race_truck_maker() = maker; }

int truck_render_mode() {
  const int kind = game_settings().video & 0xF;
  return kind == 1 ? 1 : kind == 2 ? 2 : 0;
}

int usable_truck_model(int model) {
  if (tech_model_count <= 0) return 0;
  // Models are held from 0 up without gaps: a missing one wraps round to the first.
  if (model < 0 || model >= tech_model_count) return 0;
  return model;
}
