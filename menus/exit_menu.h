// The closing screen (leave the game or go back, with the version and credit lines) and the key
// card, a reference of the driving and camera keys.
#pragma once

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

// The closing screen's lines, bottom line first (the version line, then the credits).
int exit_menu_lines(bool english, const char* lines[12]);
