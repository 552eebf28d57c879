// The race's screens: made before each race, the driving-controls screen deleted after it.
#include "menus/race_screens.h"

#include "engine/sys_appl.h"
#include "menus/menu_looks.h"
#include "menus/race_start.h"
#include "engine/application.h"
#include "race/game_settings.h"

namespace {

struct RaceScreens {
  vrWindow* screens[6] = {};
};
RaceScreens& race_screens() {
  static RaceScreens s;
  return s;
}

}  // namespace

void create_game_menus() {
  vrSysAppl* app = sys_appl();
  for (vrWindow*& w : race_screens().screens) {
    if (w && app) app->delete_shell(w);
    w = nullptr;
  }
  MenuResources& r = menu_resources();
  r.pause = find_menu_mask(is_english() ? "e_msk\\pause.msk" : "r_msk\\pause.msk");
}

void destroy_race_screens_after_frame() {
  MenuResources& r = menu_resources();
  r.pause = r.frontEndPause;
}

void open_race_screen(int, vrApplication* scene) {
  if (vrSysAppl* app = sys_appl()) app->set_focus(scene);
}

void open_save_screen(int, bool, bool) { race_to_main_menu(); }

void show_race_over() { race_to_main_menu(); }
