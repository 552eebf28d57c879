// Back-end dispatch of the window calls, frame conversion and the kept last frame.
#include "platform/window.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/movie.h"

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

// The last software frame as it was handed over (its rows packed) with the palette of that
// moment: turned into kept.rgb only when someone asks for it, so that a frame nobody reads back
// costs a copy of its page, not a conversion of every pixel.
struct HeldPage {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, pitch = 0, format = 0;
  uint32_t colours[256] = {};
  bool pending = false;
};
HeldPage held;

// One row of 16-bit pixels to RGB. Each 5- or 6-bit channel is widened by repeating its top
// bits below it, written as masks and shifts of the whole pixel, eight pixels at a time in
// vector registers where the processor has them.
template <bool Is565>
inline uint32_t from16(uint32_t p) {
  if constexpr (Is565)
    return ((p & 0xF800) << 8) | ((p & 0xE000) << 3) | ((p & 0x07E0) << 5) | ((p & 0x0600) >> 1) |
           ((p & 0x001F) << 3) | ((p & 0x001C) >> 2);
  else
    return ((p & 0x7C00) << 9) | ((p & 0x7000) << 4) | ((p & 0x03E0) << 6) | ((p & 0x0380) << 1) |
           ((p & 0x001F) << 3) | ((p & 0x001C) >> 2);
}

#if defined(__SSE2__)
template <bool Is565>
inline __m128i from16x4(__m128i p) {
  auto part = [&](uint32_t mask, int left, int right) {
    const __m128i m = _mm_and_si128(p, _mm_set1_epi32(int(mask)));
    return left ? _mm_slli_epi32(m, left) : _mm_srli_epi32(m, right);
  };
  if constexpr (Is565)
    return _mm_or_si128(_mm_or_si128(_mm_or_si128(part(0xF800, 8, 0), part(0xE000, 3, 0)),
                                     _mm_or_si128(part(0x07E0, 5, 0), part(0x0600, 0, 1))),
                        _mm_or_si128(part(0x001F, 3, 0), part(0x001C, 0, 2)));
  else
    return _mm_or_si128(_mm_or_si128(_mm_or_si128(part(0x7C00, 9, 0), part(0x7000, 4, 0)),
                                     _mm_or_si128(part(0x03E0, 6, 0), part(0x0380, 1, 0))),
                        _mm_or_si128(part(0x001F, 3, 0), part(0x001C, 0, 2)));
}
#endif

template <bool Is565>
void convert_row16(const uint8_t* __restrict row, uint32_t* __restrict out, int width) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 8 <= width; x += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), from16x4<Is565>(_mm_unpacklo_epi16(p, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), from16x4<Is565>(_mm_unpackhi_epi16(p, zero)));
  }
#endif
  for (; x < width; ++x) out[x] = from16<Is565>(row[2 * x] | (row[2 * x + 1] << 8));
}

// One row of palette indexes to RGB, eight at a time from one load.
void convert_row8(const uint8_t* __restrict row, uint32_t* __restrict out, int width,
                  const uint32_t* __restrict colours) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t p;
    std::memcpy(&p, row + x, sizeof p);
    for (int k = 0; k < 8; ++k) out[x + k] = colours[(p >> (8 * k)) & 0xFF];
  }
  for (; x < width; ++x) out[x] = colours[row[x]];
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
  if (!display_lost()) impl().destroy_window();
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

long window_frames_shown() { return window_open ? impl().frames_shown() : 0; }

void set_cursor_pos(int x, int y) {
  if (window_open) impl().set_cursor_pos(x, y);
}
void capture_mouse(bool on) {
  if (window_open) impl().capture_mouse(on);
}
void show_system_cursor(bool on) {
  if (window_open) impl().show_system_cursor(on);
}

namespace detail {
void convert_page(const PageView& page, uint8_t* out_base, int out_pitch) {
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = page.pixels + ptrdiff_t(y) * page.pitch;
    auto* out = reinterpret_cast<uint32_t*>(out_base + ptrdiff_t(y) * out_pitch);
    switch (page.format) {
      case frame_8bit:
        convert_row8(row, out, page.width, page.colours);
        break;
      case frame_565:
        convert_row16<true>(row, out, page.width);
        break;
      case frame_555:
        convert_row16<false>(row, out, page.width);
        break;
      case frame_24bit:
        for (int x = 0; x < page.width; ++x)
          out[x] = uint32_t(row[3 * x]) | row[3 * x + 1] << 8 | uint32_t(row[3 * x + 2]) << 16;
        break;
      case frame_32bit:
        for (int x = 0; x < page.width; ++x)
          out[x] = (uint32_t(row[4 * x]) | row[4 * x + 1] << 8 | uint32_t(row[4 * x + 2]) << 16);
        break;
      default:
        break;
    }
  }
}
}  // namespace detail

FrameArea frame_area(int width, int height, int frameWidth, int frameHeight) {
  int dw = width, dh = height;
  if (frameWidth > 0 && frameHeight > 0 && width > 0 && height > 0) {
    if (int64_t(width) * frameHeight > int64_t(height) * frameWidth)
      dw = int(int64_t(height) * frameWidth / frameHeight);
    else
      dh = int(int64_t(width) * frameHeight / frameWidth);
  }
  return FrameArea{(width - dw) / 2, (height - dh) / 2, dw, dh};
}

void area_point_to_frame(int width, int height, int frameWidth, int frameHeight, int& x, int& y) {
  const FrameArea a = frame_area(width, height, frameWidth, frameHeight);
  if (a.width <= 0 || a.height <= 0 || frameWidth <= 0 || frameHeight <= 0) return;
  // Floor division: a point left of or above the frame stays outside it.
  auto floor_div = [](int64_t n, int64_t d) { return int(n >= 0 ? n / d : -((-n + d - 1) / d)); };
  x = floor_div(int64_t(x - a.x) * frameWidth, a.width);
  y = floor_div(int64_t(y - a.y) * frameHeight, a.height);
}

void present_frame(const void* pixels, int width, int height, int pitch, int format,
                   const uint32_t* palette_rgb) {
  if (!pixels || width <= 0 || height <= 0) return;
  stale_source = nullptr;
  if (format != frame_8bit && format != frame_565 && format != frame_555 && format != frame_24bit &&
      format != frame_32bit)
    return;  // a format the window cannot show leaves the last frame as it was
  if (detail::movies_showing()) {
    // The pictures of the movies that play go over the game's frame, in its pixels.
    media_tick();
    static std::vector<uint32_t> composed;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = palette_rgb ? palette_rgb[i] & 0xFFFFFF : 0;
    composed.resize(size_t(width) * size_t(height));
    detail::convert_page(detail::PageView{static_cast<const uint8_t*>(pixels), width, height, pitch, format, colours},
                         reinterpret_cast<uint8_t*>(composed.data()), width * 4);
    detail::compose_movies(composed.data(), width, height);
    pixels = composed.data();
    pitch = width * 4;
    format = frame_32bit;
  }
  const int bytes = format == frame_8bit ? 1 : format == frame_24bit ? 3 : format == frame_32bit ? 4 : 2;
  // 8-bit frames: the palette's colours of this moment, masked once per frame instead of once per pixel.
  for (int i = 0; i < 256; ++i) held.colours[i] = format == frame_8bit && palette_rgb ? palette_rgb[i] & 0xFFFFFF : 0;
  held.width = width;
  held.height = height;
  held.pitch = width * bytes;
  held.format = format;
  held.pixels.resize(size_t(held.pitch) * size_t(height));
  const auto* base = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y)
    std::memcpy(held.pixels.data() + size_t(y) * size_t(held.pitch), base + ptrdiff_t(y) * pitch, size_t(held.pitch));
  held.pending = true;
  kept.width = width;
  kept.height = height;
  ++kept.presents;
  if (window_open) impl().show_frame(detail::PageView{base, width, height, pitch, format, held.colours});
}

namespace detail {
WindowBackend& window_backend() { return impl(); }

void device_frame_presented(FrameSource source) {
  stale_source = source;
  held.pending = false;
  ++kept.presents;
}
}  // namespace detail

const FrameCopy& last_frame() {
  if (held.pending) {
    held.pending = false;
    kept.rgb.resize(size_t(held.width) * size_t(held.height));
    detail::convert_page(detail::PageView{held.pixels.data(), held.width, held.height, held.pitch, held.format, held.colours},
                         reinterpret_cast<uint8_t*>(kept.rgb.data()), held.width * 4);
  }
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
