// The road into a race and back: the routes by race mode, loading a route into a scene, the
// quick race, starting the race scene, and the way back to the main menu.
#pragma once

#include <cstdint>

class vrSceneAppl;

// A route: its folder, its scene file for the 8-bit software renderer and for the others, and its
// name in the failure message.
struct RouteFiles {
  const char* folder;
  const char* scene8;
  const char* scene;
  const char* name;
};
// Null for a race mode outside 401..405.
const RouteFiles* route_files(int32_t raceMode);

// Loads the route of the race mode into the scene (nothing for an unknown mode); a missing scene
// file ends the program with the route message.
void load_route(vrSceneAppl* scene, int32_t raceMode);
// Starts the race scene on the chosen race mode with the current game.
void start_race();
// The main menu's quick race: a new game for the current driver on the circuit with truck 0.
void quick_race();
// Ends the race for the main menu, or for the town between races.
void race_to_main_menu();
void race_to_menu_scene();
