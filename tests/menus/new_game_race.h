// A race entered as the front end enters it: a new game with its drivers, then the route.
#pragma once

#include <cstdint>
#include <memory>

#include "menus/race_start.h"
#include "race/career/career.h"
#include "race/game_settings.h"

inline void enter_new_game_race(int32_t mode) {
  race_to_main_menu();
  auto game = std::make_unique<CareerGame>("game");
  game->setup_new_game("TOM");
  current_game() = std::move(game);
  game_settings().raceMode = mode;
  start_race();
}
