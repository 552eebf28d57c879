// The loading pictures over the root window's surface.
#include "menus/loading_pictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/draw2d.h"
#include "display/mask_blit.h"
#include "display/surface.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_item.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_screen.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/game_settings.h"
#include "race/cockpit/overlay.h"
#include "scene/scene_appl.h"

namespace {

constexpr double kRaceStepMs = 500.0;

// A picture of the root surface's page, taken once and drawn back at every step.
struct Snapshot {
  std::vector<uint8_t> bytes;
  void take(const ibSurface* s) { bytes.assign(s->page(), s->page() + size_t(s->pitch) * size_t(s->height)); }
  void draw(ibSurface* s) const {
    if (bytes.size() == size_t(s->pitch) * size_t(s->height)) std::memcpy(s->page(), bytes.data(), bytes.size());
  }
};

struct Loading {
  int call = 0;
  Snapshot picture;  // the main menu as it was left
};
Loading g_loading;

struct RaceLoading {
  bool active = false;
  int step = 0;
  Snapshot picture;  // the race's last picture with the empty frame
};
RaceLoading g_race;

vrWindowSurface* root_window_surface() {
  vrSysAppl* app = sys_appl();
  return app && app->rootWindow ? app->rootWindow->surface.get() : nullptr;
}

// The bar in palette entry 7 at 8 bits, else in the pixel of 225, 195, 255 written as it stands:
// the race's palette has gone with its scene, so nothing can translate an entry there.
void fill_bar(ibSurface* s, const LoadingBarRects& r) {
  if (s->bytesPerPixel == 1) {
    fill_rect(s, ibRect{r.barX0, r.barY0, r.barX1, r.barY1}, 7, 0);
    return;
  }
  const uint32_t pixel = hud_colour(s, 225, 195, 255);
  const int x0 = std::max(r.barX0, 0), x1 = std::min(r.barX1, s->width - 1);
  for (int y = std::max(r.barY0, 0); y <= std::min(r.barY1, s->height - 1); ++y) {
    uint8_t* row = s->page() + size_t(y) * size_t(s->pitch);
    for (int x = x0; x <= x1; ++x) {
      if (s->bytesPerPixel == 2) {
        const uint16_t p16 = uint16_t(pixel);
        std::memcpy(row + 2 * size_t(x), &p16, 2);
      } else if (s->bytesPerPixel == 4) {
        std::memcpy(row + 4 * size_t(x), &pixel, 4);
      }
    }
  }
}

}  // namespace

int menu_loading_indicator(int call) { return std::clamp(call, 0, 9) + 1; }

void install_menu_loading(vrSceneAppl* scene) {
  g_loading.call = 0;
  if (scene) scene->progressCallback = game_settings().hardware ? nullptr : menu_loading_progress;
}

void menu_loading_progress() {
  vrWindowSurface* root = root_window_surface();
  ibSurface* s = root ? root->surface() : nullptr;
  if (!s || !s->page()) return;
  if (g_loading.call == 0) g_loading.picture.take(s);
  else g_loading.picture.draw(s);
  MainMenu* menu = menu_screens().mainMenu;
  if (ibMask* indicator = menu ? menu->indicators[menu_loading_indicator(g_loading.call)] : nullptr) {
    int bw = 0, bh = 0;
    platform::window_border_size(bw, bh);
    blit_mask(s, 482 - bw / 2 - 2, 377 - bh / 2 - 1, indicator, 0);
  }
  ++g_loading.call;
  root->present();
}

LoadingBarRects race_loading_bar(int w, int h, int step) {
  LoadingBarRects r{};
  r.frameX0 = w / 4;
  r.frameX1 = 3 * w / 4;
  r.frameY0 = h - 20;
  r.frameY1 = h - 10;
  r.barX0 = r.frameX0 + 2;
  r.barY0 = r.frameY0 + 2;
  r.barY1 = r.frameY1 - 2;
  const int tenths = std::clamp(step, 0, 9) + 1;
  const int inner = (r.frameX1 - 2) - r.barX0 + 1;
  r.barX1 = r.barX0 + inner * tenths / 10 - 1;
  return r;
}

void begin_loading_picture() {
  vrWindowSurface* root = root_window_surface();
  ibSurface* s = root ? root->surface() : nullptr;
  g_race.step = 0;
  g_race.active = s && s->page();
  if (!g_race.active) return;
  const LoadingBarRects r = race_loading_bar(s->width, s->height, 0);
  draw_visual_box(s, itRect{r.frameX0, r.frameY0, r.frameX1, r.frameY1}, kStyleFillTranslucent | kStyleBevel,
                  menu_resources().looks[7]);
  g_race.picture.take(s);
}

void end_loading_picture() { g_race.active = false; }

void install_race_loading(vrSceneAppl* scene) {
  if (scene) scene->progressCallback = race_loading_progress;
}

void race_loading_progress() {
  // A resource loaded in play (a cluster on demand) is no loading step.
  if (!g_race.active) return;
  vrWindowSurface* root = root_window_surface();
  ibSurface* s = root ? root->surface() : nullptr;
  if (!s || !s->page()) return;
  g_race.picture.draw(s);
  platform::sleep_ms(kRaceStepMs);
  const LoadingBarRects r = race_loading_bar(s->width, s->height, g_race.step++);
  if (r.barX1 >= r.barX0) fill_bar(s, r);
  root->present();
}
