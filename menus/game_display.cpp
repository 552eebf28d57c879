// The game's display modes, the fade to black and the frozen race picture.
#include "menus/game_display.h"

#include <algorithm>
#include <cstring>

#include "display/device.h"
#include "display/surface.h"
#include "engine/application.h"
#include "engine/sys_appl.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/replay_scene.h"
#include "race/town_scene.h"
#include "scene/module.h"

namespace {

struct DisplayState {
  bool inGame = false;
  uint32_t frontEndFlags = 0;  // the front end's display flags, put back when the game display ends
  bool kept = false;
  VideoSetting keptSetting;
};
DisplayState& state() {
  static DisplayState s;
  return s;
}

ibSurface* root_page_surface() {
  vrSysAppl* app = sys_appl();
  ibSurface* s = app && app->rootWindow && app->rootWindow->surface ? app->rootWindow->surface->surface() : nullptr;
  return s && s->page() && !s->is_hardware() ? s : nullptr;
}

void set_scene_zbuffer(vrApplication* scene, bool on) {
  if (!scene) return;
  if (on) scene->renderOptions |= appl_zbuffer;
  else scene->renderOptions &= ~uint32_t(appl_zbuffer);
}

void present_root() {
  vrSysAppl* app = sys_appl();
  if (app && app->rootWindow && app->rootWindow->surface) app->rootWindow->surface->present();
}

}  // namespace

GameDisplayMode game_display_mode(int32_t video) {
  struct Row {
    int32_t code;
    int width, height;
    bool full;
  };
  static constexpr Row kRows[] = {
      {0x010, 400, 225, false}, {0x020, 640, 360, false}, {0x030, 800, 450, false},
      {0x110, 320, 200, true},  {0x120, 640, 480, true},  {0x130, 800, 600, true},
  };
  const int32_t code = video & 0x1F0;
  for (const Row& r : kRows)
    if (r.code == code) return GameDisplayMode{true, r.width, r.height, r.full};
  return GameDisplayMode{};
}

uint32_t game_display_flags(uint32_t running, bool zbuffer) {
  const uint32_t flags = running & ~uint32_t(display_zbuffer);
  return zbuffer ? flags | display_zbuffer : flags;
}

bool game_display_zbuffer(int kind, bool device, int32_t raceMode, bool before) {
  if (device) return before;
  if (kind == 1) return false;
  if (kind == 2 || kind == 3) return raceMode == race_trial;
  return before;
}

bool drawing_with_device() {
  vrSysAppl* app = sys_appl();
  const DisplayState& st = state();
  return app && ((st.inGame ? st.frontEndFlags : app->displayFlags) & display_direct3d) != 0;
}

void enter_game_display(int kind) {
  vrSysAppl* app = sys_appl();
  if (!app) return;
  DisplayState& st = state();
  if (!st.inGame) {
    st.inGame = true;
    st.frontEndFlags = app->displayFlags;
  }
  const GameSettings& s = game_settings();
  // The device is the one the program was started with; the video word's kind follows it.
  const bool device = (st.frontEndFlags & display_direct3d) != 0;
  const bool zbuffer =
      game_display_zbuffer(kind, device, s.raceMode, (app->displayFlags & display_zbuffer) != 0);
  if (__CarvSysAppl* game = game_application()) {
    set_scene_zbuffer(game->raceScene, zbuffer);
    set_scene_zbuffer(game->replayScene, zbuffer);
    set_scene_zbuffer(game->menuScene, zbuffer);
  }
  const GameDisplayMode mode = game_display_mode(s.video);
  if (mode.change) {
    const uint32_t flags = game_display_flags(app->displayFlags, zbuffer);
    if (mode.width != app->xres || mode.height != app->yres || flags != app->displayFlags)
      app->set_screen_mode(mode.width, mode.height, -1, int(flags));
  }
  // The window's grab keeps the pointer inside it: taken on the whole screen only, so that a race
  // in a window leaves the pointer free.
  platform::capture_mouse((app->displayFlags & display_full_screen) != 0);
}

void leave_game_display() {
  // The last picture of the race, the replay or the town goes to black before the mode changes.
  fade_screen_to_black(0.5);
  destroy_race_screens_after_frame();
  __CarvSysAppl* app = game_application();
  DisplayState& st = state();
  if (app && st.inGame) {
    const uint32_t flags = st.frontEndFlags;
    if (app->xres != 640 || app->yres != 480 || app->displayFlags != flags) app->set_screen_mode(640, 480, -1, int(flags));
  }
  if (app) platform::capture_mouse((app->displayFlags & display_full_screen) != 0);
  st.inGame = false;
  current_game().reset();
  if (app) app->show_loading_palette();
}

VideoSetting replay_video_setting(bool drivenWithHardware, VideoSetting now, int32_t hardwareKind) {
  if (drivenWithHardware && !now.hardware) return VideoSetting{0x122, hardwareKind};
  if (!drivenWithHardware && now.hardware) return VideoSetting{0x21, 0};
  return now;
}

void keep_video_setting() {
  DisplayState& st = state();
  const GameSettings& s = game_settings();
  st.kept = true;
  st.keptSetting = VideoSetting{s.video, s.hardware};
}

void restore_video_setting() {
  DisplayState& st = state();
  if (!st.kept) return;
  GameSettings& s = game_settings();
  // The renderer's kind in the low bits follows the display the program runs in.
  s.video = (st.keptSetting.video & ~0xF) | (s.video & 0xF);
  s.hardware = st.keptSetting.hardware;
  st.kept = false;
}

void fade_pixels(const uint8_t* from, uint8_t* to, int count, int bytesPerPixel, bool layout565, int level) {
  const uint32_t keep = uint32_t(255 - std::clamp(level, 0, 255));
  if (bytesPerPixel == 2) {
    const int greenBits = layout565 ? 6 : 5, redShift = layout565 ? 11 : 10;
    const uint32_t greenMask = (1u << greenBits) - 1;
    for (int i = 0; i < count; ++i) {
      uint16_t p;
      std::memcpy(&p, from + 2 * size_t(i), 2);
      const uint32_t r = ((p >> redShift) & 31) * keep / 255, g = ((p >> 5) & greenMask) * keep / 255,
                     b = (p & 31) * keep / 255;
      const uint16_t q = uint16_t(r << redShift | g << 5 | b);
      std::memcpy(to + 2 * size_t(i), &q, 2);
    }
  } else if (bytesPerPixel == 4) {
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = from + 4 * size_t(i);
      uint8_t* q = to + 4 * size_t(i);
      for (int c = 0; c < 3; ++c) q[c] = uint8_t(p[c] * keep / 255);
      q[3] = p[3];
    }
  }
}

void fade_screen_to_black(double seconds) {
  ibSurface* s = root_page_surface();
  if (!s || seconds <= 0) return;
  DisplayDevice& d = display_device();
  const bool paletted = s->bytesPerPixel == 1;
  uint8_t colours[256][3];
  std::memcpy(colours, d.palette, sizeof colours);
  std::vector<uint8_t> picture(s->page(), s->page() + size_t(s->pitch) * size_t(s->height));
  const double start = platform::clock_ms();
  for (;;) {
    const double elapsed = (platform::clock_ms() - start) / 1000.0;
    const int level = elapsed >= seconds ? 255 : int(elapsed / seconds * 255.0);
    if (paletted) {
      uint8_t faded[256][3];
      for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) faded[i][c] = uint8_t(colours[i][c] * (255 - level) / 255);
      set_palette_entries(faded, 0, 256);  // shown at once
    } else {
      for (int y = 0; y < s->height; ++y)
        fade_pixels(picture.data() + size_t(y) * size_t(s->pitch), s->page() + size_t(y) * size_t(s->pitch), s->width,
                    s->bytesPerPixel, d.screen565 != 0, level);
      present_root();
    }
    if (level >= 255) break;
    platform::sleep_ms(20.0);
  }
  if (paletted) {
    // The black picture stays: the palette comes back over a cleared page.
    std::memset(s->page(), 0, size_t(s->pitch) * size_t(s->height));
    present_root();
    set_palette_entries(colours, 0, 256);
  }
}

bool FrozenPicture::take() {
  ibSurface* s = root_page_surface();
  bytes.clear();
  if (!s) return false;
  width = s->width;
  height = s->height;
  bytesPerPixel = s->bytesPerPixel;
  const size_t row = size_t(width) * size_t(bytesPerPixel);
  bytes.resize(row * size_t(height));
  for (int y = 0; y < height; ++y) std::memcpy(&bytes[row * size_t(y)], s->page() + size_t(y) * size_t(s->pitch), row);
  return true;
}

void FrozenPicture::draw() const {
  ibSurface* surface = root_page_surface();
  if (bytes.empty() || !surface || !surface->page() || surface->bytesPerPixel != bytesPerPixel) return;
  const int w = std::min(width, surface->width), h = std::min(height, surface->height);
  const size_t row = size_t(width) * size_t(bytesPerPixel);
  for (int y = 0; y < h; ++y)
    std::memcpy(surface->page() + size_t(y) * size_t(surface->pitch), &bytes[row * size_t(y)],
                size_t(w) * size_t(bytesPerPixel));
}
