// The in-game text table: every text the game itself shows, by index, in English or Russian as
// the language setting chooses.
#pragma once

#include "race/game_settings.h"

constexpr int kGameTexts = 184;

// Indexes the race names.
enum GameTextIndex : int {
  text_first_goods = 0,
  text_first_upgrade_name = 28,
  text_first_upgrade_code = 35,
  text_first_make = 42,
  text_checkpoint = 54,
  text_route_not_found = 148,
  text_default_driver = 174,
  text_first_computer_driver = 175,
};

// The text of an index in the chosen language; "" outside the table.
const char* game_text(int index);
