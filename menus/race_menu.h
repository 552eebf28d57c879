// The race scene's in-scene menu (EFFECTS, AUDIO, CONTROLS, RESTART, MAIN MENU, TO DEPOT, RECOVER
// TRUCK) and its commands.
#pragma once

#include <cstdint>

class _ViewAppl;

enum RaceMenuId : int {
  race_menu_effects = 118,
  race_menu_audio = 119,
  race_menu_controls = 120,
  race_menu_restart = 3,
  race_menu_main = 2,
  race_menu_depot = 4,
  race_menu_recover = 99,
  race_menu_escape = 27,
};

constexpr int kRecoveryPrice = 500;

void open_race_menu(_ViewAppl* scene);
int race_menu_command(_ViewAppl* scene, int code);
// Hides the scene's menu and gives the focus back to the scene.
void close_scene_menu(_ViewAppl* scene);
// Pays for a recovery: false (nothing taken) below the price.
bool pay_recovery(int32_t& money);
