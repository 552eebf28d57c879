// The reels screen: three movies to choose and the way back to the main menu.
#pragma once

#include "menus/menu_screen.h"

class FlcMenu : public MenuScreen {
 public:
  FlcMenu();
  void on_event(int code) override;
};
