// Back-end dispatch of the window calls, frame conversion and the kept last frame.
#include "platform/window.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/backend_impl.h"

namespace platform {
namespace detail {
bool quit_flag = false;
int quit_code = 0;
long frame_count = 0;
}  // namespace detail

namespace {
bool window_open = false;
std::string error_text;
FrameCopy kept;
Bitmap title;
bool title_open = false;

detail::WindowBackend& impl() {
  return headless() ? detail::headless_backend() : detail::sdl_backend();
}

// Set while the last frame was drawn by the OpenGL device and not read back yet.
detail::FrameSource stale_source = nullptr;

uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t expand6(uint32_t v) { return (v << 2) | (v >> 4); }
uint32_t from565(uint32_t p) { return expand5(p >> 11) << 16 | expand6((p >> 5) & 63) << 8 | expand5(p & 31); }
uint32_t from555(uint32_t p) {
  return expand5((p >> 10) & 31) << 16 | expand5((p >> 5) & 31) << 8 | expand5(p & 31);
}

// One row of 16-bit pixels to RGB, in blocks of eight that the compiler turns into vector code.
template <uint32_t (*Convert)(uint32_t)>
void convert_row16(const uint8_t* __restrict row, uint32_t* __restrict out, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint16_t p[8];
    std::memcpy(p, row + 2 * x, sizeof p);
    for (int k = 0; k < 8; ++k) out[x + k] = Convert(p[k]);
  }
  for (; x < width; ++x) out[x] = Convert(row[2 * x] | (row[2 * x + 1] << 8));
}
}  // namespace

bool create_window(const WindowConfig& config) {
  error_text.clear();
  detail::quit_flag = false;
  detail::frame_count = 0;  // scripted frames count from the window's creation
  window_open = impl().create_window(config, error_text);
  return window_open;
}

const std::string& window_error() { return error_text; }
bool window_exists() { return window_open; }

void show_window() {
  if (window_open) impl().show_window();
}

void destroy_window() {
  if (!window_open) return;
  impl().destroy_window();
  window_open = false;
}

void show_title_window(const Bitmap* picture) {
  close_title_window();
  // Without a picture the window keeps the size it was made with and shows nothing.
  title = picture ? *picture : Bitmap{100, 200, {}};
  title_open = true;
  impl().show_title(title, picture != nullptr);
}

void refresh_title_window() {
  if (title_open) impl().refresh_title();
}

void close_title_window() {
  if (!title_open) return;
  impl().close_title();
  title_open = false;
}

bool title_window_open() { return title_open; }
const Bitmap& title_picture() { return title; }

void set_window_mode(int w, int h, bool fullscreen) {
  if (window_open) impl().set_window_mode(w, h, fullscreen);
}

void screen_size(int& w, int& h) { impl().screen_size(w, h); }

void set_window_resizable(bool on) {
  if (window_open) impl().set_window_resizable(on);
}

void window_border_size(int& extra_width, int& extra_height) {
  // SDL sizes the client area itself and the window manager draws its frame outside it.
  extra_width = 0;
  extra_height = 0;
}

int run_message_loop(const EventHandler& handler) { return impl().run_message_loop(handler); }

void post_quit(int code) {
  detail::quit_flag = true;
  detail::quit_code = code;
}

bool quit_posted() { return detail::quit_flag; }

void frame_finished() {
  ++detail::frame_count;
  impl().frame_finished();
}

long frames_finished() { return detail::frame_count; }

void set_cursor_pos(int x, int y) {
  if (window_open) impl().set_cursor_pos(x, y);
}
void capture_mouse(bool on) {
  if (window_open) impl().capture_mouse(on);
}
void show_system_cursor(bool on) {
  if (window_open) impl().show_system_cursor(on);
}

void present_frame(const void* pixels, int width, int height, int pitch, int format,
                   const uint32_t* palette_rgb) {
  if (!pixels || width <= 0 || height <= 0) return;
  stale_source = nullptr;
  if (format != frame_8bit && format != frame_565 && format != frame_555 && format != frame_24bit &&
      format != frame_32bit)
    return;  // a format the window cannot show leaves the last frame as it was
  kept.width = width;
  kept.height = height;
  kept.rgb.resize(size_t(width) * size_t(height));
  // 8-bit frames: the palette's colours, masked once per frame instead of once per pixel.
  uint32_t colours[256] = {};
  if (format == frame_8bit && palette_rgb)
    for (int i = 0; i < 256; ++i) colours[i] = palette_rgb[i] & 0xFFFFFF;
  const auto* base = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = base + ptrdiff_t(y) * pitch;
    uint32_t* out = kept.rgb.data() + size_t(y) * size_t(width);
    switch (format) {
      case frame_8bit:
        for (int x = 0; x < width; ++x) out[x] = colours[row[x]];
        break;
      case frame_565:
        convert_row16<from565>(row, out, width);
        break;
      case frame_555:
        convert_row16<from555>(row, out, width);
        break;
      case frame_24bit:
        for (int x = 0; x < width; ++x)
          out[x] = uint32_t(row[3 * x]) | row[3 * x + 1] << 8 | uint32_t(row[3 * x + 2]) << 16;
        break;
      case frame_32bit:
        for (int x = 0; x < width; ++x)
          out[x] = (uint32_t(row[4 * x]) | row[4 * x + 1] << 8 | uint32_t(row[4 * x + 2]) << 16);
        break;
      default:
        break;
    }
  }
  ++kept.presents;
  if (window_open) impl().show_frame(kept);
}

namespace detail {
WindowBackend& window_backend() { return impl(); }

void device_frame_presented(FrameSource source) {
  stale_source = source;
  ++kept.presents;
}
}  // namespace detail

const FrameCopy& last_frame() {
  if (stale_source) {
    const long presents = kept.presents;
    stale_source(kept);
    kept.presents = presents;
    stale_source = nullptr;
  }
  return kept;
}

bool save_last_frame(const char* path) {
  last_frame();
  if (kept.rgb.empty()) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kept.width, kept.height);
  std::vector<uint8_t> row(size_t(kept.width) * 3);
  bool ok = true;
  for (int y = 0; y < kept.height && ok; ++y) {
    for (int x = 0; x < kept.width; ++x) {
      uint32_t p = kept.rgb[size_t(y) * size_t(kept.width) + size_t(x)];
      row[3 * size_t(x)] = uint8_t(p >> 16);
      row[3 * size_t(x) + 1] = uint8_t(p >> 8);
      row[3 * size_t(x) + 2] = uint8_t(p);
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace platform
