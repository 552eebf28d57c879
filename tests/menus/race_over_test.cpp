// The race-over screen over the race's frozen last picture, and the fade to black, played in
// process in each colour depth.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "../race/race_fixture.h"
#include "display/device.h"
#include "display/surface.h"
#include "menus/game_display.h"
#include "menus/race_screens.h"
#include "race/race_scene.h"

namespace {

class RaceOver : public RaceFixture, public ::testing::WithParamInterface<int> {
 protected:
  // The copied world's colour depth.
  static void set_depth(int cres) {
    std::ifstream in("truck.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    const size_t at = ini.find("cres=");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, ini.find('\n', at) - at, "cres=" + std::to_string(cres));
    std::ofstream("truck.ini") << ini;
  }
  ibSurface* root() { return app->rootWindow->surface->surface(); }
  // The window's picture above and below its middle half, where the screen's buttons stand.
  std::vector<uint8_t> outside_middle() {
    ibSurface* s = root();
    std::vector<uint8_t> out;
    for (int y = 0; y < s->height; ++y) {
      if (y >= s->height / 4 && y < 3 * s->height / 4) continue;
      const uint8_t* p = s->page() + size_t(y) * size_t(s->pitch);
      out.insert(out.end(), p, p + size_t(s->width) * size_t(s->bytesPerPixel));
    }
    return out;
  }
};

TEST_P(RaceOver, TheRaceOverScreenStandsOverTheFrozenPictureAndTheFadeEndsBlack) {
  set_depth(GetParam());
  start();
  create_game_menus();
  for (int i = 0; i < 60; ++i) frame();
  ASSERT_NE(root()->page(), nullptr);
  // A picture to freeze: the race's, not the cleared window that every frame starts from.
  const std::vector<uint8_t> live = outside_middle();
  const size_t pixel = size_t(root()->bytesPerPixel);
  bool uniform = true;
  for (size_t i = pixel; i < live.size() && uniform; ++i) uniform = live[i] == live[i % pixel];
  ASSERT_FALSE(uniform) << "the race drew nothing";

  show_race_over();
  EXPECT_FALSE(app->raceScene->flags & window_visible);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_TRUE(outside_middle() == live);  // each frame clears the window; the race is out of sight

  const long presents = platform::last_frame().presents;
  uint8_t colours[256][3];
  std::memcpy(colours, display_device().palette, sizeof colours);
  fade_screen_to_black(0.5);
  EXPECT_GT(platform::last_frame().presents - presents, 10) << "the fade shows its steps";
  const platform::FrameCopy& last = platform::last_frame();
  ASSERT_FALSE(last.rgb.empty());
  if (root()->bytesPerPixel == 1) {
    // The page is cleared and the palette back for what comes next.
    EXPECT_EQ(0, std::memcmp(colours, display_device().palette, sizeof colours));
    for (uint32_t p : last.rgb) ASSERT_EQ(p, last.rgb[0]);
  } else {
    for (uint32_t p : last.rgb) ASSERT_EQ(p & 0xFFFFFF, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, RaceOver, ::testing::Values(1, 2, 4));

using RaceOverScreens = RaceFixture;

}  // namespace

// The save screen freezes the race's picture too; Escape, when it is not locked, gives the race
// back its window.
TEST_F(RaceOverScreens, TheSaveScreenHidesTheRaceUntilEscape) {
  start();
  create_game_menus();
  for (int i = 0; i < 20; ++i) frame();
  open_save_screen(0, false, false);
  EXPECT_FALSE(app->raceScene->flags & window_visible);
  frame();
  key(27, true);
  key(27, false);
  frame();
  EXPECT_TRUE(app->raceScene->flags & window_visible);
  EXPECT_EQ(app->focusShell, app->raceScene);
}
