// The race scene's in-scene menu (EFFECTS, AUDIO, CONTROLS, RESTART, MAIN MENU, TO DEPOT, RECOVER
// TRUCK) and its commands.
#pragma once

#include <cstdint>

class _ViewAppl;
class vrApplication;

// An item of a scene's in-scene menu: its picture, label and command; a toggle (1 off, 2 on)
// reports its id when switched on and the next id when switched off.
struct SceneMenuEntry {
  const char* picture;
  const char* label;
  int id;
  int toggle = 0;
};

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
// Builds a scene's in-scene menu (hidden until Escape shows it) in place of the one it had.
void build_scene_menu(vrApplication* scene, const SceneMenuEntry* entries, int count);
int race_menu_command(_ViewAppl* scene, int code);
// Hides the scene's menu and gives the focus back to the scene.
void close_scene_menu(vrApplication* scene);
// The own truck put back on the road (paid for), from a scene's menu: the race's or the town's.
void recover_truck(vrApplication* scene);
// Pays for a recovery: false (nothing taken) below the price.
bool pay_recovery(int32_t& money);
