// The driver-profile screen.
#include "menus/player_menu.h"

#include <cstring>

#include "engine/diagnostics.h"
#include "engine/widgets/widget_edit.h"
#include "engine/widgets/widget_list.h"
#include "engine/widgets/widget_paint.h"
#include "menus/bindings.h"
#include "menus/driver_names.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "menus/net_menus.h"
#include "platform/file.h"
#include "race/game_settings.h"

namespace {

void copy_name(char* buffer, const std::string& name) {
  std::strncpy(buffer, name.substr(0, 8).c_str(), 9);
  buffer[8] = 0;
}

}  // namespace

bool write_new_profile(const std::string& path, std::string& error) {
  return create_profile(path, menu_bindings().codes, error);
}

PlayerMenu::PlayerMenu() {
  set_cursor();
  set_background("d\\back_dri.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  screenPanel = outer;
  entryPanel = inner;
  inner->add(place_picture_button("d\\cancel_", player_cancel, 327, 362));
  inner->add(place_picture_button("d\\ok_", player_ok, 327, 148));

  list = make_list_box(160, 240, 150, 100);
  list->id = player_chosen;
  inner->add(list);

  entry = new itEdText("", kStyleFill | kStyleBevel);
  entry->buffer = entryBuffer;
  entry->capacity = 10;
  const int cell = menu_resources().menuFont ? it_paint().font_cell_width(menu_resources().menuFont) : 8;
  entry->x0 = 160;
  entry->y0 = 170;
  entry->x1 = 160 + 8 * cell + 4;
  entry->y1 = 170 + std::max(10, it_font_height(menu_resources().menuFont) + 2);
  entry->looks[0] = entry->looks[2] = menu_resources().looks[1];
  entry->looks[1] = entry->looks[3] = menu_resources().looks[0];
  inner->add(entry);

  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
  copy_name(entryBuffer, current_driver_name());
}

void PlayerMenu::open() {
  list->clear();
  for (const std::string& file : platform::find_files("*.pl")) {
    if (platform::is_directory(file.c_str())) continue;
    // The whole name before ".pl": a profile whose name holds a full stop (typed before the
    // field refused one, or named by hand) is listed as itself and opens, rather than a shorter
    // name that would make a new, empty profile.
    list->addItem(file.substr(0, file.size() - 3).c_str());
  }
  copy_name(entryBuffer, current_driver_name());
  // The caret at the start, and the first letter typed replaces the offered name whole: a new
  // driver types a name at once, or moves the caret first to keep and edit the offered one.
  entry->cursor = 0;
  entry->style |= kStyleReplaceText;
  MenuScreen::open();
  // The focus runs down the panels to the entry, which then draws its caret.
  entryPanel->setFocus(entry);
  screenPanel->setFocus(entryPanel);
  setFocus(screenPanel);
}

void PlayerMenu::leave() {
  close();
  MenuScreens& screens = menu_screens();
  if (MenuScreen* next = returnToNetwork ? static_cast<MenuScreen*>(screens.netMenu) : screens.mainMenu) next->open();
  returnToNetwork = false;
}

void PlayerMenu::on_event(int code) {
  switch (code) {
    case player_chosen:
      if (const char* text = list->selectedText()) copy_name(entryBuffer, text);
      break;
    case player_ok:
    case 13: {  // Enter in the name entry
      const std::string word = driver_file_word(entryBuffer);
      if (word.empty()) break;  // none, a blank or a name no file may carry
      const std::string path = word + ".pl";
      if (platform::file_exists(path.c_str())) {
        current_driver_name() = word;
        load_key_bindings();
      } else {
        // A profile that cannot be made is told and not made: the screen stays for another name
        // or another try, the driver chosen before still the current one.
        std::string error;
        if (!write_new_profile(path, error)) {
          std::string text = "Unable create file for new player.";
          const std::string why = error.empty() ? "" : "\n" + path + ": " + error;
          warn_log_line((text + why).c_str());
          // In code page 1251: "Не удаётся создать файл нового водителя."
          if (!is_english())
            text = "\315\345 \363\344\340\270\362\361\377 \361\356\347\344\340\362\374 \364\340\351\353 "
                   "\355\356\342\356\343\356 \342\356\344\350\362\345\353\377.";
          message_box((text + why).c_str());
          break;
        }
        current_driver_name() = word;
        save_key_bindings();
      }
      copy_name(entryBuffer, word);
      put_effects_word("lastp", word.c_str());
      leave();
      break;
    }
    case player_cancel:
    case 27:
      if (current_profile_exists()) leave();
      break;
    default:
      break;
  }
}
