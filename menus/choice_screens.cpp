// The summary and choice screens.
#include "menus/choice_screens.h"

#include "display/mask_blit.h"
#include "engine/widgets/widget_controls.h"
#include "engine/widgets/widget_parent.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/race_start.h"
#include "race/game_appl.h"
#include "race/game_settings.h"

// Each screen turns the code of a pressed widget into a screen change, a close or a race start. A
// client leaving the summary goes to the truck choice, the others to the race choice, and quitting
// also stops a running network. The picture screens let the base class paint first, so their mask
// covers the widgets, which still send the codes.
FinishMenu::FinishMenu() {
  for (int i = 0; i < 4; ++i) looks[i] = menu_resources().looks[6];
  auto* panel = new itMenu("MENU");
  panel->add(make_text_button(" SAVE GAME & QUIT ", finish_save_and_quit));
  panel->add(make_text_button("QUIT", finish_quit));
  panel->layoutColumn(20);
  add(panel);
  picture = find_menu_mask("summary.msk");
}

void FinishMenu::on_event(int code) {
  MenuScreens& s = menu_screens();
  if (code == finish_quit) {
    switch_screen(this, game_settings().gameKind == game_client ? s.chcMenu : s.chtMenu);
    __CarvSysAppl* app = game_application();
    if (app && app->netOn) app->net_stop();
  } else if (code == finish_save_and_quit)
    close();
}

PictureScreen::PictureScreen(const char* pictureName) { picture = find_menu_mask(pictureName); }

void PictureScreen::redraw(ibSurface* surface) {
  MenuScreen::redraw(surface);
  if (picture) blit_mask(surface, 0, 0, picture, 0);
}

void ChcMenu::on_event(int code) {
  GameSettings& s = game_settings();
  // Codes 500..507 store trucks 0..7, so 503 stores 3.
  if (code >= choice_first_truck && code < choice_first_truck + 8) {
    s.truckChoice = code - choice_first_truck;
  } else if (code == choice_start) {
    close();
    start_race();
  } else if (code == choice_races) {
    // A client gets no way back to the race choice; its press is ignored.
    if (s.gameKind != game_client) switch_screen(this, menu_screens().chtMenu);
  } else if (code == choice_main_menu) {
    switch_screen(this, menu_screens().mainMenu);
  }
}
