// The menu loading callback over the root window's surface.
#include "menus/loading_pictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/mask_blit.h"
#include "display/surface.h"
#include "engine/sys_appl.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "platform/window.h"
#include "race/game_settings.h"
#include "scene/scene_appl.h"

namespace {

struct Loading {
  int call = 0;
  std::vector<uint8_t> picture;  // the root surface's page at the first call
};
Loading g_loading;

}  // namespace

int menu_loading_indicator(int call) { return std::clamp(call, 0, 9) + 1; }

void install_menu_loading(vrSceneAppl* scene) {
  g_loading.call = 0;
  if (scene) scene->progressCallback = game_settings().hardware ? nullptr : menu_loading_progress;
}

void menu_loading_progress() {
  vrSysAppl* app = sys_appl();
  vrWindowSurface* root = app && app->rootWindow ? app->rootWindow->surface.get() : nullptr;
  ibSurface* s = root ? root->surface() : nullptr;
  if (!s || !s->page()) return;
  const size_t bytes = size_t(s->pitch) * size_t(s->height);
  if (g_loading.call == 0) g_loading.picture.assign(s->page(), s->page() + bytes);
  else if (g_loading.picture.size() == bytes) std::memcpy(s->page(), g_loading.picture.data(), bytes);
  MainMenu* menu = menu_screens().mainMenu;
  if (ibMask* indicator = menu ? menu->indicators[menu_loading_indicator(g_loading.call)] : nullptr) {
    int bw = 0, bh = 0;
    platform::window_border_size(bw, bh);
    blit_mask(s, 482 - bw / 2 - 2, 377 - bh / 2 - 1, indicator, 0);
  }
  ++g_loading.call;
  root->present();
}
