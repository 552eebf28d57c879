// The new-game screen, and the new and loaded games it starts.
#include "menus/new_game_menu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/widgets/widget_list.h"
#include "menus/driver_names.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "menus/net_menus.h"
#include "menus/race_start.h"
#include "menus/town_menu.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/career/profile_file.h"

namespace {

// Lets the driver start a new game or load a saved one, for single play or as a network server.
// LdMenu::open reads the slot names of the current driver's profile, turns them into rows that
// remember their slots, and shows the truck count now in the settings. The buttons write that
// count straight into the shared settings, so CANCEL has to put the old one back. new_game and
// load_game both make their CareerGame the current one and then call start_game, which is given no
// game of its own.
constexpr int kAiX[8] = {0, 95, 125, 155, 185, 215, 245, 275};

bool blank(const std::string& name) {
  // An empty name counts as blank too, since nothing other than a space is found in it.
  return name.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

SlotNames read_slot_names(const std::string& profile, int mode) {
  SlotNames names;
  const std::vector<std::string> stored =
      profile.empty() ? std::vector<std::string>(10, "none") : profile_slot_names(profile, mode ? 10 : 0, 10);
  // A profile keeps the two modes apart: slots 0 to 9 for single play, 10 to 19 for the network.
  // Names are cut to 7 characters.
  for (int i = 0; i < 10; ++i) names[size_t(i)] = stored[size_t(i)].substr(0, 7);
  return names;
}

std::vector<SavedGameRow> saved_game_rows(const SlotNames& names) {
  std::vector<SavedGameRow> rows;
  for (int slot = 9; slot >= 0; --slot) {
    const std::string& name = names[size_t(slot)];
    if (blank(name)) continue;
    // The list shows the name's first word, leading spaces skipped (a name may start with one).
    const size_t first = name.find_first_not_of(' ');
    // The name " Ivan 2" starts at 1 and has its next space at 5, which gives "Ivan". With no
    // further space the length is huge, and substr stops at the end of the string.
    rows.push_back({name.substr(first, name.find(' ', first) - first), slot});
  }
  return rows;
}

LdMenu::LdMenu(int screenMode) : mode(screenMode) {
  set_cursor();
  set_background("n\\back_new.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("n\\cancel_", new_game_cancel, 327, 389));
  inner->add(place_picture_button("n\\new_", new_game_new, 327, 111));
  inner->add(place_picture_button("n\\load_", new_game_load, 327, 239));

  // Text that is not a number reads as 0, and the clamp keeps the count to the eight buttons there
  // are.
  ai = std::clamp(int(std::strtol(effects_word("aicar", "4").c_str(), nullptr, 10)), 0, 7);
  game_settings().aicar = ai;
  aiGroup = new itParent("MENU");  // the items keep their places
  for (int i = 7; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "n\\but%d_", i);
    aiGroup->add(make_radio_button(name, new_game_first_ai + i, kAiX[i], 189, i == ai));
  }
  aiGroup->layout();
  inner->add(aiGroup);
  auto* model = new itParent("MENU");
  model->add(make_radio_button("n\\simul_", new_game_simulation, 0, 143, true));
  model->add(make_radio_button("n\\arcad_", new_game_arcade, 0, 111, false));
  model->layout();
  inner->add(model);

  list = make_list_box(160, 260, 150, 100);
  inner->add(list);
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

void LdMenu::open() {
  // Read at every opening, because the driver or the saved games may have changed since the last.
  const SlotNames names = read_slot_names(driver_profile_path(current_driver_name().c_str()), mode);
  rows = saved_game_rows(names);
  list->clear();
  for (const SavedGameRow& r : rows) list->addItem(shown_slot_name(r.name, is_english()).c_str());
  list->select(0);
  // The count that races now (a loaded game's, or the other new-game screen's choice): shown, and
  // put back by CANCEL.
  ai = std::clamp(int(game_settings().aicar), 0, 7);
  choose_ai(new_game_first_ai + ai);
  rememberedAi = new_game_first_ai + ai;
  MenuScreen::open();
}

void LdMenu::choose_ai(int id) {
  // Only the pressed bit is touched; an item's other state bits stay as they are.
  for (itItem* c = aiGroup->children; c; c = c->next())
    c->state = c->id == id ? c->state | kStatePressed : c->state & ~kStatePressed;
}

void LdMenu::on_event(int code) {
  if (code >= new_game_first_ai && code < new_game_first_ai + 8) {
    ai = code - new_game_first_ai;
    game_settings().aicar = ai;
    return;
  }
  switch (code) {
    case new_game_arcade:
    case new_game_simulation:
      arcade = code == new_game_arcade;
      break;
    case new_game_cancel:
    case 27:
      ai = rememberedAi - new_game_first_ai;
      game_settings().aicar = ai;
      // The buttons show the count that races.
      choose_ai(rememberedAi);
      switch_screen(this, mode ? static_cast<MenuScreen*>(menu_screens().netMenu) : menu_screens().mainMenu);
      break;
    case new_game_load: {
      const int row = list->selectedIndex();
      // The row number is checked before it indexes rows, as nothing may be selected.
      if (row < 0 || row >= int(rows.size()) || slot_text_names_no_game(rows[size_t(row)].name))
        break;
      // A damaged slot loads nothing: the list says so, and the screen stays.
      const std::string path = driver_profile_path(current_driver_name().c_str());
      if (!path.empty() && profile_slot_damaged(path, rows[size_t(row)].slot + (mode ? 10 : 0))) break;
      // Closed before loading, because a load that succeeds starts the game at once; one that
      // fails opens the screen again with a fresh list.
      close();
      if (!load_game(rows[size_t(row)].slot, mode != 0)) open();
      break;
    }
    case new_game_new:
      // The new game races as many computer trucks as the buttons show.
      game_settings().aicar = ai;
      close();
      new_game(arcade);
      break;
    default:
      break;
  }
}

void new_game(bool arcade) {
  auto game = std::unique_ptr<CareerGame>(new (std::nothrow) CareerGame("game"));
  CheckMemory(game.get());
  game->setup_new_game(current_driver_name().c_str());
  // A new game lets network_join add drivers; with 0, as load_game sets it, only drivers already
  // in the game can join.
  game->isNew = 1;
  game->arcade = arcade ? 1 : 0;
  // Made current before start_game, and this frees the game that was current until now.
  current_game() = std::move(game);
  start_game();
}

bool load_game(int slot, bool network) {
  const std::string path = driver_profile_path(current_driver_name().c_str());
  std::unique_ptr<CareerGame> game;
  std::string error;
  // The current game is replaced only after the load succeeds, so a failure leaves it untouched.
  if (path.empty() || !load_profile_slot(path, slot + (network ? 10 : 0), game, error)) {
    if (!error.empty()) warn_log_count(error.c_str(), slot);
    return false;
  }
  game->isNew = 0;
  // One player is the driver, so a saved game of 5 players sets 4 trucks.
  game_settings().aicar = std::max(game->playerCount - 1, 0);
  current_game() = std::move(game);
  start_game();
  return true;
}
