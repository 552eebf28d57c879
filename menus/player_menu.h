// The driver-profile screen: lists the drivers' profiles, takes a typed or chosen name, and
// makes a new profile for a new name.
#pragma once

#include <string>

#include "menus/menu_screen.h"

class itListBox;
class itEdText;

enum PlayerMenuId : int { player_chosen = 130, player_ok = 113, player_cancel = 2 };

class PlayerMenu : public MenuScreen {
 public:
  PlayerMenu();
  void open() override;
  void on_event(int code) override;

  itListBox* list = nullptr;
  itEdText* entry = nullptr;
  char entryBuffer[12] = {};
  bool returnToNetwork = false;
  itParent* screenPanel = nullptr;
  itParent* entryPanel = nullptr;

 private:
  void leave();
};

// Makes a new profile for the driver: twenty empty games and the bindings; false with the error
// (the file is never half written and an existing one is never replaced).
bool write_new_profile(const std::string& path, std::string& error);
