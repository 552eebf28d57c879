// The race drawn whole at every window size truck.ini accepts, in software and through the OpenGL
// device: the cab, its gauges and the world scaled from the 640 x 480 layout, played in process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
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

// The value most of a glyph's pixels show: its ground.
int ground_of(const std::vector<int>& values) {
  std::map<int, int> counts;
  for (int v : values) ++counts[v];
  int most = values.empty() ? -1 : values[0];
  for (auto [v, n] : counts) if (n > counts[most]) most = v;
  return most;
}

// A glyph's strokes: the box of its pixels other than the ground, one string of '#' and '.' per row.
std::vector<std::string> strokes_of(const std::vector<int>& values, int w, int h, int ground) {
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (values[size_t(y * w + x)] != ground) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  std::vector<std::string> rows;
  for (int y = y0; y <= y1; ++y) {
    rows.emplace_back();
    for (int x = x0; x <= x1; ++x) rows.back() += values[size_t(y * w + x)] != ground ? '#' : '.';
  }
  return rows;
}

// Every glyph of the software cab's gauges (the speed's and the odometer's digits, the gears R, N
// and 1-9, the lamps) reads as its character at every windowed race size and stays unlike every
// other glyph of its set: its strokes are the picture's own one pixel for one (rows drawn twice may
// be taken once), or, where the cell is too small for them, the character's 3 x 5 pattern; with
// ground beside them, so that glyphs in a row stay apart; and the frame shows the odometer and the
// gear so, side by side without overlapping. Scaled, the one-pixel strokes dropped out at 640 x 360
// ("00000" read "AAA??", N "-1", R "?"), and at 320 x 200 and 400 x 225 a digit was a 3 x 5 blot.
TEST_P(WindowSizes, TheGaugesGlyphsKeepTheirStrokesAtTheWindowedSizes) {
  if (GetParam()) GTEST_SKIP() << "the device's gauges are nodes of its cab model";
  // The 3 x 5 patterns are each character's own.
  const std::string chars = "0123456789NRAP";
  for (char a : chars)
    for (char b : chars) {
      if (a >= b) continue;
      int differ = 0;
      for (int r = 0; r < 5; ++r) differ += __builtin_popcount(small_glyph(a)[r] ^ small_glyph(b)[r]);
      EXPECT_GT(differ, 0) << a << " and " << b;
    }
  for (Size size : {Size{320, 200}, Size{400, 225}, Size{640, 360}, Size{800, 450}, Size{640, 480}, Size{800, 600},
                    Size{1024, 768}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    run_at(size);
    _Viewer* v = current_viewer();
    ASSERT_NE(v, nullptr);
    const double k = panel_scale(size.width, size.height);
    const PanelPictures& p = v->pictures;
    struct Glyph {
      ibMask* mask;
      char c;
      int set;  // 0 big, 1 small, 2 small red, 3 gears, 4 lamps
    };
    std::vector<Glyph> glyphs;
    for (int d = 0; d < 10; ++d)
      for (int set = 0; set < 3; ++set) glyphs.push_back({(set == 0 ? p.big : set == 1 ? p.small : p.smallRed)[d], char('0' + d), set});
    glyphs.push_back({p.gear[0], 'R', 3});
    glyphs.push_back({p.gear[1], 'N', 3});
    for (int g = 1; g < 10; ++g) glyphs.push_back({p.gear[g + 1], char('0' + g), 3});
    glyphs.push_back({p.autoLamp, 'A', 4});
    glyphs.push_back({p.parkLamp, 'P', 4});
    std::map<int, std::vector<std::vector<int>>> sets;
    for (const Glyph& g : glyphs) {
      ASSERT_NE(g.mask, nullptr);
      SCOPED_TRACE(std::string(g.mask->name.c_str()) + " as " + g.c);
      ibMask* m = v->scaledGlyphs.get(g.mask, k, small_glyph(g.c));
      ASSERT_NE(m, nullptr);
      // The shrunk glyph stands on its picture's ground (a 3 x 5 pattern may cover half its cell).
      const int ground = ground_of(mask_values(*g.mask));
      const std::vector<std::string> drawn = strokes_of(mask_values(*m), m->width, m->height, ground);
      for (const std::vector<int>& other : sets[g.set]) EXPECT_NE(mask_values(*m), other);
      sets[g.set].push_back(mask_values(*m));
      if (k >= 1) continue;  // drawn at its size or larger, pixel for pixel its picture's
      std::vector<std::string> own = strokes_of(mask_values(*g.mask), g.mask->width, g.mask->height, ground), once, small;
      for (size_t r = 0; r < own.size(); r += 2) once.push_back(own[r]);
      for (int r = 0; r < 5; ++r) {
        const uint8_t row = small_glyph(g.c)[r];
        small.push_back({row & 4 ? '#' : '.', row & 2 ? '#' : '.', row & 1 ? '#' : '.'});
      }
      EXPECT_TRUE(drawn == own || drawn == once || drawn == small) << [&] {
        std::string out;
        for (const std::string& row : drawn) out += row + "\n";
        return out;
      }();
      // The right column and the foot row are ground.
      const std::vector<int> values = mask_values(*m);
      for (int y = 0; y < m->height; ++y) EXPECT_EQ(values[size_t(y * m->width + m->width - 1)], ground) << y;
      for (int x = 0; x < m->width; ++x) EXPECT_EQ(values[size_t((m->height - 1) * m->width + x)], ground) << x;
    }
    // The odometer's digits and the gear in the frame are those glyphs, the digits side by side.
    ibSurface* s = app->rootWindow->surface->surface();
    ASSERT_EQ(s->bytesPerPixel, 1);
    auto shown_at = [&](ibMask* glyph, int x0, int y0) {
      const std::vector<int> want = mask_values(*glyph);
      int differ = 0;
      for (int y = 0; y < glyph->height; ++y)
        for (int x = 0; x < glyph->width; ++x)
          differ += want[size_t(y * glyph->width + x)] != s->page()[(y0 + y) * s->pitch + x0 + x];
      return differ;
    };
    const GaugeDigits& d = v->shownDigits;
    int right = 0;
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("odometer digit " + std::to_string(i));
      ibMask* glyph = v->scaledGlyphs.get((i < 3 ? p.small : p.smallRed)[d.odometer[i]], k, small_glyph(char('0' + d.odometer[i])));
      // Found where its scaled place is, or a glyph's width after the one before.
      int x0 = v->gaugeX + int(k * (8 * i + (i < 3 ? 0 : 2)));
      x0 = std::max(x0, v->gaugeX + i * glyph->width + (i < 3 ? 0 : 1));
      EXPECT_GE(x0, right);
      right = x0 + glyph->width;
      EXPECT_EQ(shown_at(glyph, x0, v->gaugeY + int(std::ceil(k * 15))), 0);
    }
    // The speed's digits above keep every stroke: the odometer's glyphs drawn after them cover
    // none (a speed digit as tall as its picture ran into the odometer's row).
    for (int i = d.firstSpeed; i < 3; ++i) {
      SCOPED_TRACE("speed digit " + std::to_string(i));
      ibMask* glyph = v->scaledGlyphs.get(p.big[d.speed[i]], k, small_glyph(char('0' + d.speed[i])));
      const int x0 = v->gaugeX + std::max(int(k * 10 * i), i * glyph->width), y0 = v->gaugeY;
      const std::vector<int> want = mask_values(*glyph);
      const int ground = ground_of(mask_values(*p.big[d.speed[i]]));
      int lost = 0;
      for (int y = 0; y < glyph->height; ++y)
        for (int x = 0; x < glyph->width; ++x)
          lost += want[size_t(y * glyph->width + x)] != ground && want[size_t(y * glyph->width + x)] != s->page()[(y0 + y) * s->pitch + x0 + x];
      EXPECT_EQ(lost, 0);
    }
    ASSERT_EQ(v->gauge_readings().gear, 1);
    EXPECT_EQ(shown_at(v->scaledGlyphs.get(p.gear[1], k, small_glyph('N')), v->gaugeX + int(k * 65), v->gaugeY + int(k * 5)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, WindowSizes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Device" : "Software"; });

}  // namespace
