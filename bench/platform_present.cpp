// Presenting software frames: the hand-over of every frame, and the palette and pixel-format
// conversion when the frame is read back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/window.h"

static void present(benchmark::State& state, int format, int bytes, bool read_back = true) {
  platform::set_backend(platform::Backend::headless);
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(bytes));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010203u;
  for (auto _ : state) {
    platform::present_frame(pixels.data(), w, h, w * bytes, format, palette);
    if (read_back) benchmark::DoNotOptimize(platform::last_frame().rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

static void BM_Present8(benchmark::State& s) { present(s, platform::frame_8bit, 1); }
static void BM_Present565(benchmark::State& s) { present(s, platform::frame_565, 2); }
BENCHMARK(BM_Present8)->Args({320, 200})->Args({640, 480})->Args({800, 600});
BENCHMARK(BM_Present565)->Args({640, 480});
// The hand-over alone, as in a headless run whose frames nobody reads back.
static void BM_Handover8(benchmark::State& s) { present(s, platform::frame_8bit, 1, false); }
BENCHMARK(BM_Handover8)->Args({640, 480})->Args({1024, 768});

// What an 8-bit window pays each frame: the page turned into 32-bit pixels through the palette's
// table straight into the locked texture memory (here a plain buffer of the texture's pitch). 16-bit
// windows take the page as it is; the 565 case shows what such a conversion would cost.
static void window_convert(benchmark::State& state, int format, int bytes) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(bytes));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x010203u & 0xFFFFFF;
  std::vector<uint32_t> texture(size_t(w) * size_t(h));
  const platform::detail::PageView page{pixels.data(), w, h, w * bytes, format, colours};
  for (auto _ : state) {
    platform::detail::convert_page(page, reinterpret_cast<uint8_t*>(texture.data()), w * 4);
    benchmark::DoNotOptimize(texture.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

static void BM_WindowConvert8(benchmark::State& s) { window_convert(s, platform::frame_8bit, 1); }
static void BM_WindowConvert565(benchmark::State& s) { window_convert(s, platform::frame_565, 2); }
BENCHMARK(BM_WindowConvert8)->Args({640, 480})->Args({1024, 768});
BENCHMARK(BM_WindowConvert565)->Args({640, 480})->Args({1024, 768});

// One frame presented through the window's own path (an SDL window, the software renderer): the
// page converted into the window's texture and shown. Needs a display (DISPLAY, e.g. Xvfb); the
// window is `range(2)` x `range(3)` and the frame is scaled into it with its aspect kept. Two
// pages take turns, since a frame equal to the one on screen is not presented again.
static void BM_WindowPresent8(benchmark::State& state) {
  platform::set_backend(platform::Backend::sdl);
  const int w = int(state.range(0)), h = int(state.range(1));
  platform::WindowConfig config;
  config.title = "bench";
  config.client_width = int(state.range(2));
  config.client_height = int(state.range(3));
  config.opengl = false;
  if (!platform::create_window(config)) {
    platform::set_backend(platform::Backend::headless);
    return state.SkipWithError(("no window: " + platform::window_error()).c_str());
  }
  platform::show_window();
  std::vector<uint8_t> pages[2];
  for (int p = 0; p < 2; ++p) {
    pages[p].resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pages[p].size(); ++i) pages[p][i] = uint8_t(i * 7 + size_t(p) * 13);
  }
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010203u & 0xFFFFFF;
  const long shown = platform::window_frames_shown();
  int turn = 0;
  for (auto _ : state) {
    platform::present_frame(pages[turn].data(), w, h, w, platform::frame_8bit, palette);
    turn ^= 1;
  }
  state.counters["shown"] = double(platform::window_frames_shown() - shown) / double(state.iterations());
  platform::destroy_window();
  platform::set_backend(platform::Backend::headless);
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_WindowPresent8)->Args({640, 480, 640, 480})->Args({640, 480, 1024, 768})->Unit(benchmark::kMicrosecond);
