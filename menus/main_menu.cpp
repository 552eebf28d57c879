// The main menu: the shared looks, the button column and the front end's other screens.
#include "menus/main_menu.h"

#include <cstdlib>

#include "engine/diagnostics.h"
#include "engine/sys_appl.h"
#include "menus/cd_music.h"
#include "menus/driver_names.h"
#include "menus/game_start.h"
#include "menus/menu_settings.h"
#include "menus/menu_looks.h"
#include "menus/movie_task.h"
#include "menus/net_menus.h"
#include "menus/player_menu.h"
#include "menus/race_start.h"
#include "platform/clock.h"
#include "race/game_settings.h"
#include "race/game_text.h"

namespace {

// Builds the front end's root screen and sends each button's id on to a screen, a race or the
// demonstration. The constructor finds the masks and textures and fills the shared looks before it
// makes the buttons, because the button factory copies those looks at that moment. Presses then
// arrive in on_event, which mostly closes this menu and opens another through the shared screen
// table. The destructor clears that table and frees the fonts.
struct ColumnButton {
  const char* prefix;
  int id;
};
// Added in this order, each at the head of the panel: the column shows them reversed.
constexpr ColumnButton kColumn[] = {
    {"m\\exit_", main_exit},     {"m\\help_", main_help},   {"m\\reels_", main_reels},
    {"m\\demo_", main_demo},     {"m\\option_", main_options}, {"m\\driver_", main_drivers},
    {"m\\quick_", main_quick_race}, {"m\\connec_", main_network}, {"m\\game_", main_new_game},
};

itVisuals words(uint32_t colour, uint32_t text, uint32_t light, uint32_t dark) {
  itVisuals v;
  v.colour = colour;
  v.textColour = text;
  v.light = light;
  v.dark = dark;
  return v;
}

}  // namespace

// Entries are built by copying an earlier one and changing a field, so the order of the lines
// matters. As colour, text, light, dark: looks[0] is 2, 7, 4, 0; looks[2] swaps the edges to 2, 7,
// 0, 4; looks[3] is 2, 6, 0, 4 and looks[5] is 2, 3, 0, 4. Entries 4 and 6 are left alone, as they
// hold the background images set by the constructor.
void fill_menu_looks() {
  itVisuals* looks = menu_resources().looks;
  looks[1] = words(2, 6, 4, 0);
  looks[0] = looks[1];
  looks[0].textColour = 7;
  looks[2] = looks[0];
  looks[2].light = 0;
  looks[2].dark = 4;
  looks[3] = looks[2];
  looks[3].textColour = 6;
  looks[5] = looks[3];
  looks[5].textColour = 3;
  looks[7] = words(0, 4, 3, 0);
  looks[8] = words(0, 4, 0, 3);
}

MainMenu::MainMenu() {
  // The game's text table carries no end marker: its last texts must be there instead.
  if (!*game_text(text_default_driver) || !*game_text(kGameTexts - 1))
    internal_error("problem in localisation subsystem", "");
  reduced = effects_word("reduced", "off") == "on";
  std::srand(unsigned(platform::clock_ms()));
  for (int i = 0; i < 11; ++i) {
    // The names run from i\ind00.msk to i\ind10.msk, 11 characters and the end marker, so 16 bytes
    // are enough.
    char name[16];
    std::snprintf(name, sizeof name, "i\\ind%02d.msk", i);
    indicators[i] = find_menu_mask(name);
  }
  MenuResources& r = menu_resources();
  r.frontEndPause = find_menu_mask(is_english() ? "em\\pause.msk" : "m\\pause.msk");
  r.pause = r.frontEndPause;
  r.looks[4].image = find_menu_texture(is_english() ? "em\\back_mai.txr" : "m\\back_mai.txr");
  r.looks[6].image = find_menu_texture("screen2.txr");
  fill_menu_looks();
  // The base constructor copied looks[4] before its image was set above, so the copies are made
  // again here.
  for (int i = 0; i < 4; ++i) itShell::looks[i] = r.looks[4];
  itShell::style = kStyleTile;
  set_cursor();

  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  for (const ColumnButton& b : kColumn) {
    // A reduced installation gets eight buttons instead of nine, and buttonCount follows what was
    // really added.
    if (reduced && b.id == main_reels) continue;
    inner->add(make_picture_button(b.prefix, b.id));
    ++buttonCount;
  }
  inner->layoutColumn(15);
  // moveBy takes a distance, so taking away the present corner puts the column at x 0 and y 109,
  // or at y 122 when it is a button shorter.
  inner->moveBy(-inner->x0, (reduced ? 122 : 109) - inner->y0);
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

MainMenu::~MainMenu() {
  cd_music_shut_down();
  // Only the menu that the table names may clear it; another instance going away leaves the
  // pointers as they are.
  if (menu_screens().mainMenu == this) menu_screens() = MenuScreens{};
  free_menu_fonts();
}

void MainMenu::on_event(int code) {
  MenuScreens& screens = menu_screens();
  switch (code) {
    case main_new_game:
      game_settings().gameKind = game_single;
      open_new_game_screen(this);
      break;
    case main_quick_race:
      quick_race();
      break;
    case main_network:
      switch_screen(this, screens.netMenu);
      break;
    case main_drivers:
      // Without a player menu the main menu stays open. The flag is cleared because the same
      // screen is shared with the network path.
      if (screens.playerMenu) {
        screens.playerMenu->returnToNetwork = false;
        switch_screen(this, screens.playerMenu);
      }
      break;
    case main_options:
      open_options_screen(this);
      break;
    case main_demo:
      start_demonstration();
      break;
    case main_reels:
      open_reels_screen(this);
      break;
    case main_help:
      // The player's own bindings stand in for the help file.
      switch_screen(this, screens.helpFileMenu);
      break;
    case main_exit:
      switch_screen(this, screens.exitMenu);
      break;
    default:
      break;
  }
}
