// The closing screen (leave the game or go back, with the version and credit lines) and the key
// card, a reference of the driving and camera keys.
#pragma once

#include <string>
#include <vector>

#include "menus/bindings.h"
#include "menus/menu_screen.h"

class ExitMenu : public MenuScreen {
 public:
  ExitMenu();
  void on_event(int code) override;
  void redraw(ibSurface* surface) override;
};

class HelpMenu : public MenuScreen {
 public:
  HelpMenu();
  void on_event(int code) override;
};

// What the main menu's help button shows in place of a help file: every binding row's action in
// the game's language beside the name of the key, button or axis the player bound to it.
class HelpFileMenu : public MenuScreen {
 public:
  HelpFileMenu();
  void on_event(int code) override;
  void redraw(ibSurface* surface) override;
};

struct HelpRow {
  const char* action;  // the game's text
  std::string key;     // the bound input's name
};
// The rows of the help screen for the bindings' chosen device, in the options screen's order.
std::vector<HelpRow> help_rows(const MenuBindings& bindings);

// The closing screen's lines, bottom line first (the version line, then the credits).
int exit_menu_lines(bool english, const char* lines[12]);
