// The race drawn whole at every window size truck.ini accepts, in software and through the OpenGL
// device: the cab, its gauges and the world scaled from the 640 x 480 layout, played in process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/gl_device.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/surface.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "scene/module.h"
#include "sized_race.h"

namespace {

using Size = WindowSize;

// The frame as 16 x 12 blocks of mean colour.
struct Blocks {
  static constexpr int columns = 16, rows = 12;
  int r[rows][columns] = {}, g[rows][columns] = {}, b[rows][columns] = {};
};

Blocks blocks_of(const platform::FrameCopy& f) {
  Blocks out;
  long sum[Blocks::rows][Blocks::columns][4] = {};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint32_t p = f.rgb[size_t(y) * size_t(f.width) + size_t(x)];
      long* s = sum[y * Blocks::rows / f.height][x * Blocks::columns / f.width];
      s[0] += p >> 16 & 0xFF, s[1] += p >> 8 & 0xFF, s[2] += p & 0xFF, ++s[3];
    }
  for (int j = 0; j < Blocks::rows; ++j)
    for (int i = 0; i < Blocks::columns; ++i) {
      const long n = std::max(sum[j][i][3], 1L);
      out.r[j][i] = int(sum[j][i][0] / n), out.g[j][i] = int(sum[j][i][1] / n), out.b[j][i] = int(sum[j][i][2] / n);
    }
  return out;
}

// The blocks from row `first` down whose colours differ by more than the tolerance in a channel.
int blocks_apart(const Blocks& a, const Blocks& b, int tolerance, int first) {
  int apart = 0;
  for (int j = first; j < Blocks::rows; ++j)
    for (int i = 0; i < Blocks::columns; ++i)
      apart += std::abs(a.r[j][i] - b.r[j][i]) > tolerance || std::abs(a.g[j][i] - b.g[j][i]) > tolerance ||
               std::abs(a.b[j][i] - b.b[j][i]) > tolerance;
  return apart;
}

class WindowSizes : public SizedRace {
 protected:
  // Starts the race at the size (16 bits through the device, 8 in software) and runs it a second.
  void run_at(Size size) {
    start_at(size);
    for (int i = 0; i < 30; ++i) frame();
  }
};

// Each size's race frame against the 640 x 480 one scaled to it: the land, the road, the trucks,
// the cab's pillars, dashboard, gauges and wheel in the same places. In software 800 x 600 and larger drew
// the cab unscaled in the top-left corner, the world beside and below it; 1600 x 1200 ran in 640 x 480.
TEST_P(WindowSizes, TheRaceIsTheSamePictureAtEverySize) {
  run_at({640, 480});
  ASSERT_EQ(app->rootWindow->surface->surface()->is_hardware(), GetParam());
  const Blocks reference = blocks_of(platform::last_frame());
  for (Size size : {Size{800, 600}, Size{1024, 768}, Size{1600, 1200}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    run_at(size);
    const platform::FrameCopy& f = platform::last_frame();
    // Software frames reach 2048 pixels a side (1600 x 1200 fell back to 640 x 480 at 1300).
    EXPECT_EQ(f.width, size.width);
    EXPECT_EQ(f.height, size.height);
    // The sky's clouds are drawn at the frame's own pixel size, so the upper third is left out; the
    // device's textures are filtered to the size, which moves a few more blocks.
    const int apart = blocks_apart(blocks_of(f), reference, 24, 4);
    EXPECT_LE(apart, GetParam() ? 16 : 6) << apart << " of " << (Blocks::rows - 4) * Blocks::columns;
  }
}

// Above 1024 x 768 the sky picture, drawn at its own pixel size, ends below the cab's roof, and the
// rows between are filled with the picture's top colour. The device keeps the picture in 555 on its
// 565 screen, and that word read as 565 drew a teal band across the sky.
TEST_P(WindowSizes, TheSkyAboveThePictureHasThePicturesTopColour) {
  if (!GetParam()) GTEST_SKIP() << "the software frame is 8-bit, its picture in the frame's own pixels";
  for (Size size : {Size{1280, 960}, Size{1600, 1200}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    run_at(size);
    const platform::FrameCopy& f = platform::last_frame();
    ASSERT_EQ(f.width, size.width);
    const vrModule* module = app->raceScene->module;
    const int background = app->raceScene->env.background;
    ASSERT_TRUE(module && background >= 0 && size_t(background) < module->backgrounds.size());
    const ibImage& picture = *module->backgrounds[size_t(background)];
    ASSERT_EQ(picture.bytesPerPixel, 2);
    const uint32_t top = picture.pixel_at(0, 0);
    const bool is565 = picture.format == kFormat565;
    const int sky[3] = {int(top >> (is565 ? 11 : 10) & 0x1F) << 3, int(top >> 5 & (is565 ? 0x3F : 0x1F)) << (is565 ? 2 : 3),
                        int(top & 0x1F) << 3};
    // Down each column of the windscreen the first pixel past the roof is the sky's fill.
    auto rgb = [&](int x, int y, int channel) { return int(f.rgb[size_t(y) * size_t(f.width) + size_t(x)] >> (16 - 8 * channel) & 0xFF); };
    for (int x = f.width * 3 / 10; x < f.width * 19 / 20; x += f.width / 10) {
      int y = 0;
      while (y < f.height / 3 && std::abs(rgb(x, y, 0) - rgb(x, 0, 0)) + std::abs(rgb(x, y, 1) - rgb(x, 0, 1)) +
                                         std::abs(rgb(x, y, 2) - rgb(x, 0, 2)) < 24)
        ++y;
      ASSERT_LT(y, f.height / 3) << "the roof reaches down a third at column " << x;
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb(x, y, c), sky[c], 8) << "column " << x << " row " << y << " channel " << c;
    }
  }
}

// A window wider than 4:3 has the cab at its height: at 320 x 200 the panel, its gauges and the
// wheel stand whole at the foot of the window (the gauges were below it).
TEST_P(WindowSizes, TheCabAndItsGaugesStandWholeInASmallWindow) {
  run_at({320, 200});
  const platform::FrameCopy& f = platform::last_frame();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  // The cab covers the foot of the window from side to side.
  for (int x = 0; x < f.width; x += 8) EXPECT_NE(f.rgb[size_t(f.height - 1) * 320 + size_t(x)] & 0xFFFFFF, 0u) << x;
  if (GetParam()) return;  // the device's cab is a model; its gauges are nodes of it
  _Viewer* v = current_viewer();
  ASSERT_NE(v, nullptr);
  const double k = panel_scale(320, 200);
  ibMask* digit = v->scaledGlyphs.get(v->pictures.big[0], k);
  ASSERT_NE(digit, nullptr);
  EXPECT_GE(v->gaugeX, 0);
  EXPECT_LE(v->gaugeX + int(k * 130), 320);
  EXPECT_LE(v->gaugeY + int(k * 30), 200);
  // The units digit, scaled, is on the screen where the gauges were drawn.
  ibSurface* s = app->rootWindow->surface->surface();
  ibSurface copy(s->width, s->height, s->bytesPerPixel, 0);
  copy.palette = s->palette;
  for (int row = 0; row < s->height; ++row)
    std::memcpy(copy.page() + row * copy.pitch, s->page() + row * s->pitch, size_t(s->width * s->bytesPerPixel));
  blit_mask(&copy, v->gaugeX + int(k * 20), v->gaugeY, digit, 0);
  const int below = v->gaugeY + int(k * 15);  // the odometer's row overlaps the digit
  for (int row = 0; row < below; ++row)
    EXPECT_EQ(std::memcmp(copy.page() + row * copy.pitch, s->page() + row * s->pitch, size_t(s->width)), 0) << row;
}

// A mask's pixels row by row: its value, or -1 where it is transparent.
std::vector<int> mask_values(ibMask& m) {
  std::vector<int> out(size_t(m.width) * size_t(m.height), -1);
  const uint8_t* p = m.pixels;
  for (int row = 0; row < m.height; ++row)
    for (int x = 0; x < m.width;) {
      const uint8_t b = *p++;
      const int n = b & 0x7F;
      for (int i = 0; !(b & 0x80) && i < n; ++i, p += m.pixelFormat)
        out[size_t(row) * size_t(m.width) + size_t(x + i)] = m.pixelFormat == 1 ? p[0] : p[0] | p[1] << 8;
      x += n;
    }
  return out;
}

// Every glyph of the software cab's gauges (the speed's and the odometer's digits, the gears R, N
// and 1-9) shrunk to the windowed race sizes keeps every row and column of its strokes and stays
// unlike every other glyph of its set, and the odometer in the frame is those glyphs. At 640 x 360,
// the default, the one-pixel strokes dropped out: "00000" read "AAA??", N read "-1" and R "?".
TEST_P(WindowSizes, TheGaugesGlyphsKeepTheirStrokesAtTheWindowedSizes) {
  if (GetParam()) GTEST_SKIP() << "the device's gauges are nodes of its cab model";
  for (Size size : {Size{640, 360}, Size{800, 450}, Size{640, 480}, Size{800, 600}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    run_at(size);
    _Viewer* v = current_viewer();
    ASSERT_NE(v, nullptr);
    const double k = panel_scale(size.width, size.height);
    const PanelPictures& p = v->pictures;
    struct Set {
      const char* what;
      ibMask* const* glyphs;
      int count;
    };
    for (const Set& set : {Set{"big", p.big, 10}, Set{"small", p.small, 10}, Set{"small red", p.smallRed, 10},
                           Set{"gears", p.gear, 11}}) {
      std::vector<std::vector<int>> shrunk;
      for (int g = 0; g < set.count; ++g) {
        SCOPED_TRACE(std::string(set.what) + " " + std::to_string(g));
        ASSERT_NE(set.glyphs[g], nullptr);
        ibMask* m = v->scaledGlyphs.get(set.glyphs[g], k);
        ASSERT_NE(m, nullptr);
        const std::vector<int> from = mask_values(*set.glyphs[g]), to = mask_values(*m);
        const int ground = from[0];  // the glyphs stand on a plain ground from their corner
        const int w = set.glyphs[g]->width, h = set.glyphs[g]->height;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            if (from[size_t(y) * size_t(w) + size_t(x)] == ground) continue;
            // The stroke's pixel is in the shrunk pixel that covers it or one touching that.
            const int sy = y * m->height / h, sx = x * m->width / w;
            bool kept = false;
            for (int j = std::max(sy - 1, 0); j <= std::min(sy + 1, m->height - 1); ++j)
              for (int i = std::max(sx - 1, 0); i <= std::min(sx + 1, m->width - 1); ++i)
                kept = kept || to[size_t(j) * size_t(m->width) + size_t(i)] != ground;
            EXPECT_TRUE(kept) << "stroke at " << x << "," << y;
          }
        for (size_t other = 0; other < shrunk.size(); ++other) EXPECT_NE(to, shrunk[other]) << "like " << other;
        shrunk.push_back(to);
      }
    }
    // The odometer's digits in the frame are the shrunk glyphs of the reading.
    ibSurface* s = app->rootWindow->surface->surface();
    ASSERT_EQ(s->bytesPerPixel, 1);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("odometer digit " + std::to_string(i));
      ibMask* glyph = v->scaledGlyphs.get((i < 3 ? p.small : p.smallRed)[v->shownDigits.odometer[i]], k);
      ASSERT_NE(glyph, nullptr);
      const std::vector<int> want = mask_values(*glyph);
      const int x0 = v->gaugeX + int(k * (8 * i + (i < 3 ? 0 : 2))), y0 = v->gaugeY + int(k * 15);
      int differ = 0;
      for (int y = 0; y < glyph->height; ++y)
        for (int x = 0; x < glyph->width; ++x)
          differ += want[size_t(y) * size_t(glyph->width) + size_t(x)] != s->page()[(y0 + y) * s->pitch + x0 + x];
      EXPECT_EQ(differ, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, WindowSizes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Device" : "Software"; });

}  // namespace
