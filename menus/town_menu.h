// The town between races as the menus lead through it: a new or loaded game enters the town, a
// gate leaves it for the race it chose, a race ends to it (TO DEPOT, the depot, the race-over and
// save screens), and its in-scene menu (RECORD, EFFECTS, AUDIO, CONTROLS, REPLAY, RESTART, MAIN
// MENU, and in a network game RECOVER TRUCK) records the next race, replays the last one, restarts
// the town (puts an overturned truck back) or leaves for the main menu.
#pragma once

#include <cstdint>

class MenuAppl;

enum TownMenuId : int {
  town_menu_record_on = 124,
  town_menu_record_off = 125,
  town_menu_effects = 118,
  town_menu_audio = 119,
  town_menu_controls = 120,
  town_menu_replay = 101,
  town_menu_restart = 3,
  town_menu_main = 4,
  town_menu_recover = 99,  // network games, whose town cannot be restarted
  town_menu_escape = 27,
};

void open_town_menu(MenuAppl* town);
int town_menu_command(MenuAppl* town, int code);

// A new or loaded game begins in the town (network games would meet in their session screens
// first).
void start_game();
// Shows the town with the current game: its scene loaded, its truck, its gates and shops.
void enter_menu_scene();
// Back to the town after a race or a replay started from it, the loading bar under the last
// picture (the way after a race ends here too).
void replay_to_menu_scene();
// The town's MAIN MENU: the town goes, and the game with it.
void menu_scene_to_main_menu();
// After the frame in which a gate chose a race: the town goes and the race starts.
void town_to_race();
