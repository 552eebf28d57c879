// The front end's root screen: its nine buttons lead to every other screen; building it builds
// the shared looks and every other front-end screen, and starts the intro.
#pragma once

#include "menus/menu_screen.h"

struct ibMask;

// Main-menu button ids.
enum MainMenuId : int {
  main_new_game = 102,
  main_network = 112,
  main_quick_race = 126,
  main_drivers = 114,
  main_options = 103,
  main_demo = 115,
  main_reels = 131,
  main_help = 104,
  main_exit = 4,
};

class MainMenu : public MenuScreen {
 public:
  MainMenu();
  ~MainMenu() override;
  void on_event(int code) override;

  ibMask* indicators[11] = {};
  bool reduced = false;
  int buttonCount = 0;
};

// The nine shared looks as the main menu fills them.
void fill_menu_looks();
// Builds the main menu and every front-end screen, then starts the intro.
void build_front_end();
