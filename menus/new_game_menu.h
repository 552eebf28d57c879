// The new-game screen (single play mode 0, network mode 1): a new game or a saved one from the
// driver's profile, with the number of computer trucks and the driving model.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "menus/menu_screen.h"

class itListBox;

enum NewGameId : int { new_game_load = 107, new_game_new = 102, new_game_cancel = 2, new_game_first_ai = 129,
                       new_game_arcade = 116, new_game_simulation = 117 };

// The ten slot names of a mode (slot 0 first) as the profile holds them; blank where the profile
// has none.
using SlotNames = std::array<std::string, 10>;
SlotNames read_slot_names(const std::string& profile, int mode);

// A list row of saved games and the slot it loads: the list shows slot 9 first and skips blank
// names, each row keeping its own slot.
struct SavedGameRow {
  std::string name;
  int slot;
};
std::vector<SavedGameRow> saved_game_rows(const SlotNames& names);

class LdMenu : public MenuScreen {
 public:
  explicit LdMenu(int mode);
  void open() override;
  void on_event(int code) override;

  int mode = 0;
  itListBox* list = nullptr;
  itParent* aiGroup = nullptr;
  std::vector<SavedGameRow> rows;
  int rememberedAi = new_game_first_ai;
  int ai = 4;
  bool arcade = false;

 private:
  // The computer-truck button of this id chosen, the others not.
  void choose_ai(int id);
};

// A new game for the current driver (the settings' computer trucks and driving model), started.
void new_game(bool arcade);
// The game saved in a slot of the current driver's profile (network adds 10), started; false when
// the slot holds no game.
bool load_game(int slot, bool network);
