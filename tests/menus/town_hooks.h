// The town's menu and its gates into a race, hooked in as the front end's start-up hooks them, for
// tests that play in the town without it; `front_end_hooks() = FrontEndHooks{}` takes them out.
#pragma once

#include "menus/town_menu.h"
#include "race/front_end.h"

inline void hook_the_town() {
  FrontEndHooks& hooks = front_end_hooks();
  hooks.open_town_menu = open_town_menu;
  hooks.town_menu_command = town_menu_command;
  hooks.town_race = town_to_race;
}
