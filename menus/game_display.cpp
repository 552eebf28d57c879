// The game's display modes, the fade to black and the frozen race picture.
#include "menus/game_display.h"

#include <algorithm>
#include <cstring>

#include "display/device.h"
#include "display/draw2d.h"
#include "display/image.h"
#include "display/palette.h"
#include "display/surface.h"
#include "engine/application.h"
#include "engine/sys_appl.h"
#include "menus/menu_looks.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/replay_scene.h"
#include "race/town_scene.h"
#include "scene/module.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"

namespace {

struct DisplayState {
  unsigned long long owner = 0;  // the application the state below belongs to (its generation)
  bool inGame = false;
  uint32_t frontEndFlags = 0;  // the front end's display flags, put back when the game display ends
  bool kept = false;
  VideoSetting keptSetting;
};
// What a former application (one that ended inside a race) left here is not this one's.
DisplayState& state() {
  static DisplayState s;
  if (s.owner != sys_appl_generation()) {
    s = DisplayState{};
    s.owner = sys_appl_generation();
  }
  return s;
}

ibSurface* root_surface() {
  vrSysAppl* app = sys_appl();
  return app && app->rootWindow && app->rootWindow->surface ? app->rootWindow->surface->surface() : nullptr;
}

ibSurface* root_page_surface() {
  ibSurface* s = root_surface();
  return s && s->page() && !s->is_hardware() ? s : nullptr;
}

void present_root() {
  vrSysAppl* app = sys_appl();
  if (app && app->rootWindow && app->rootWindow->surface) app->rootWindow->surface->present();
}

// The device's finished frame read back into a picture in the screen's 16-bit layout; null when
// the window does not draw through the device or it has no frame.
std::unique_ptr<ibImage> read_device_frame(ibSurface* s) {
  if (!s || !s->is_hardware() || s->width <= 0 || s->height <= 0) return nullptr;
  int pitch = 0;
  const uint8_t* frame = lock_back_surface(&pitch);
  if (!frame || pitch < s->width * 2) {
    unlock_back_surface();
    return nullptr;
  }
  auto picture = std::make_unique<ibImage>(s->width, s->height, 2);
  picture->format = screen_image_format();
  picture->maxLevel = 0;  // a picture for 2D blits, not a texture with levels
  const size_t row = size_t(s->width) * 2;
  for (int y = 0; y < s->height; ++y)
    std::memcpy(picture->pixels + row * size_t(y), frame + size_t(y) * size_t(pitch), row);
  unlock_back_surface();
  return picture;
}

// Draws a picture over the whole device frame and shows it.
void show_on_device(ibSurface* s, ibImage& picture) {
  device_begin_scene();
  draw_image(s, 0, 0, &picture);
  device_end_scene();
  present_root();
}

// Runs the fade's steps from level 0 to 255 over the seconds, one step each 20 ms, blocking.
template <class Step>
void fade_steps(double seconds, Step step) {
  const double start = platform::clock_ms();
  for (;;) {
    const double elapsed = (platform::clock_ms() - start) / 1000.0;
    const int level = elapsed >= seconds ? 255 : int(elapsed / seconds * 255.0);
    step(level);
    if (level >= 255) break;
    platform::sleep_ms(20.0);
  }
}

void fade_device_to_black(ibSurface* s, double seconds) {
  if (seconds <= 0) {
    // No steps to show: the frame goes black without being read back.
    if (!s || !s->is_hardware()) return;
    device_begin_scene();
    fill_rect(s, ibRect{0, 0, s->width - 1, s->height - 1}, 0, 1);
    device_end_scene();
    present_root();
    return;
  }
  std::unique_ptr<ibImage> frame = read_device_frame(s);
  if (!frame) return;
  const size_t count = size_t(frame->width) * size_t(frame->height);
  const std::vector<uint8_t> picture(frame->pixels, frame->pixels + count * 2);
  const bool layout565 = frame->format != kFormat555;
  fade_steps(seconds, [&](int level) {
    fade_pixels(picture.data(), frame->pixels, int(count), 2, layout565, level);
    restore_texture(*frame);  // the faded pixels go to the device again
    show_on_device(s, *frame);
  });
}

// The scene whose picture the game display showed last: the application made current last.
const vrSceneAppl* last_shown_scene() {
  vrSysAppl* app = sys_appl();
  return app ? dynamic_cast<const vrSceneAppl*>(app->currentApp) : nullptr;
}

void set_scene_zbuffer(vrApplication* scene, bool on) {
  if (!scene) return;
  if (on) scene->renderOptions |= appl_zbuffer;
  else scene->renderOptions &= ~uint32_t(appl_zbuffer);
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

uint32_t game_display_flags(uint32_t running, bool zbuffer, bool fullFrame) {
  constexpr uint32_t kFullScreen = display_directdraw | display_full_screen | display_blits;
  uint32_t flags = running & ~uint32_t(display_zbuffer);
  // The device stays as the program was started; the rest follows the picture's shape.
  if (fullFrame) flags |= kFullScreen;
  else flags &= ~(flags & display_direct3d ? uint32_t(display_full_screen) : kFullScreen);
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
  // The race's screens draw with their own copy of the menu font.
  use_race_menu_font();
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
    const uint32_t flags = game_display_flags(app->displayFlags, zbuffer, mode.fullFrame);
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
    enter_menu_display(flags);
  }
  if (app) platform::capture_mouse((app->displayFlags & display_full_screen) != 0);
  st.inGame = false;
  current_game().reset();
  if (app) app->show_loading_palette();
  restore_front_end_menu_font();
}

void enter_menu_display(uint32_t flags) {
  vrSysAppl* app = sys_appl();
  if (app && (app->xres != 640 || app->yres != 480 || app->displayFlags != flags))
    app->set_screen_mode(640, 480, -1, int(flags));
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
  if (!s) {
    fade_device_to_black(root_surface(), seconds);
    return;
  }
  DisplayDevice& d = display_device();
  const bool paletted = s->bytesPerPixel == 1;
  uint8_t colours[256][3];
  std::memcpy(colours, d.palette, sizeof colours);
  if (paletted) {
    // At 8 bits the palette carries the picture: its 256 entries go to black, each step shown at
    // once. They are the colours of the scene last shown when it is still there (a menu over it
    // may have put its own in the display), else the display's own.
    ibPalette from;
    std::memcpy(from.colours, colours, sizeof colours);
    if (const vrSceneAppl* scene = last_shown_scene(); scene && scene->module) from.copy_colours(scene->palette);
    if (seconds > 0) fade_palette(from, 0, 255, 0, 0, 0, float(seconds), 1);
  } else {
    // Deeper pixels carry their own colours: the picture itself is faded.
    std::vector<uint8_t> picture(s->page(), s->page() + size_t(s->pitch) * size_t(s->height));
    fade_steps(seconds, [&](int level) {
      for (int y = 0; y < s->height; ++y)
        fade_pixels(picture.data() + size_t(y) * size_t(s->pitch), s->page() + size_t(y) * size_t(s->pitch), s->width,
                    s->bytesPerPixel, d.screen565 != 0, level);
      present_root();
    });
  }
  if (paletted) {
    // The black picture stays: the palette comes back over a cleared page.
    std::memset(s->page(), 0, size_t(s->pitch) * size_t(s->height));
    present_root();
    set_palette_entries(colours, 0, 256);
  }
}

FrozenPicture::FrozenPicture() = default;
FrozenPicture::~FrozenPicture() = default;

void FrozenPicture::clear() {
  bytes.clear();
  picture.reset();
}

bool FrozenPicture::take() {
  clear();
  ibSurface* s = root_page_surface();
  if (!s) {
    picture = read_device_frame(root_surface());
    return picture != nullptr;
  }
  width = s->width;
  height = s->height;
  bytesPerPixel = s->bytesPerPixel;
  const size_t row = size_t(width) * size_t(bytesPerPixel);
  bytes.resize(row * size_t(height));
  for (int y = 0; y < height; ++y) std::memcpy(&bytes[row * size_t(y)], s->page() + size_t(y) * size_t(s->pitch), row);
  return true;
}

void FrozenPicture::draw() const {
  if (picture) {
    // The device keeps the picture's texture until the picture goes; a mode change remakes it.
    if (ibSurface* s = root_surface(); s && s->is_hardware()) draw_image(s, 0, 0, picture.get());
    return;
  }
  ibSurface* surface = root_page_surface();
  if (bytes.empty() || !surface || !surface->page() || surface->bytesPerPixel != bytesPerPixel) return;
  const int w = std::min(width, surface->width), h = std::min(height, surface->height);
  const size_t row = size_t(width) * size_t(bytesPerPixel);
  for (int y = 0; y < h; ++y)
    std::memcpy(surface->page() + size_t(y) * size_t(surface->pitch), &bytes[row * size_t(y)],
                size_t(w) * size_t(bytesPerPixel));
}
