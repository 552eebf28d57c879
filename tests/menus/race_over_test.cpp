// The race-over screen over the race's frozen last picture, and the fade to black, played in
// process in each colour depth and through the OpenGL device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../race/race_fixture.h"
#include "display/device.h"
#include "display/font.h"
#include "display/gl_device.h"
#include "display/surface.h"
#include "platform/clock.h"
#include "menus/game_display.h"
#include "menus/menu_looks.h"
#include "menus/race_screens.h"
#include "race/front_end.h"
#include "race/race_scene.h"
#include "world/race_environment.h"

namespace {

// A colour depth ([ENV] cres) and whether the race draws through the device (d3d).
struct Drawing {
  int cres;
  bool device;
};

class RaceOver : public RaceFixture, public ::testing::WithParamInterface<Drawing> {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    if (!GetParam().device) return;
    // Mesa's software rasterizer whatever the machine has.
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    install_gl_device();
    set_ini("d3d=", "d3d=on");
  }
  void TearDown() override {
    app.reset();
    // The device stays registered otherwise, for the next test's display.
    close_display();
    display_device() = DisplayDevice{};
    RaceFixture::TearDown();
  }
  // Replaces the line of truck.ini that starts with the key.
  static void set_ini(const std::string& key, const std::string& line) {
    std::ifstream in("truck.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    const size_t at = ini.find(key);
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, ini.find('\n', at) - at, line);
    std::ofstream("truck.ini") << ini;
  }
  ibSurface* root() { return app->rootWindow->surface->surface(); }
  // The window's picture above and below its middle half, where the screen's buttons stand (the
  // device's frame read back).
  std::vector<uint8_t> outside_middle() {
    ibSurface* s = root();
    int pitch = s->pitch;
    const uint8_t* page = s->is_hardware() ? lock_back_surface(&pitch) : s->page();
    std::vector<uint8_t> out;
    for (int y = 0; page && y < s->height; ++y) {
      if (y >= s->height / 4 && y < 3 * s->height / 4) continue;
      const uint8_t* p = page + size_t(y) * size_t(pitch);
      out.insert(out.end(), p, p + size_t(s->width) * size_t(s->bytesPerPixel));
    }
    if (s->is_hardware()) unlock_back_surface();
    return out;
  }
};

TEST_P(RaceOver, TheRaceOverScreenStandsOverTheFrozenPictureAndTheFadeEndsBlack) {
  set_ini("cres=", "cres=" + std::to_string(GetParam().cres));
  start();
  ASSERT_EQ(root()->is_hardware(), GetParam().device);
  create_game_menus();
  for (int i = 0; i < 60; ++i) frame();
  // A picture to freeze: the race's, not the cleared window that every frame starts from.
  const std::vector<uint8_t> live = outside_middle();
  ASSERT_FALSE(live.empty());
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

INSTANTIATE_TEST_SUITE_P(Drawings, RaceOver,
                         ::testing::Values(Drawing{1, false}, Drawing{2, false}, Drawing{4, false}, Drawing{2, true}),
                         [](const ::testing::TestParamInfo<Drawing>& info) {
                           return "cres" + std::to_string(info.param.cres) + (info.param.device ? "Device" : "");
                         });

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

// The race comes up from a black screen: no time to the fade makes the loading picture black at
// once, the 8-bit palette back over the cleared page.
TEST_F(RaceOverScreens, NoTimeToTheFadeMakesThePictureBlackAtOnce) {
  start();
  for (int i = 0; i < 20; ++i) frame();
  uint8_t colours[256][3];
  std::memcpy(colours, display_device().palette, sizeof colours);
  const double clock = platform::clock_ms();
  fade_screen_to_black(0);
  EXPECT_EQ(platform::clock_ms(), clock) << "nothing to wait for";
  const platform::FrameCopy& last = platform::last_frame();
  ASSERT_FALSE(last.rgb.empty());
  for (uint32_t p : last.rgb) ASSERT_EQ(p, last.rgb[0]);
  EXPECT_EQ(0, std::memcmp(colours, display_device().palette, sizeof colours));
  const ibSurface* s = app->rootWindow->surface->surface();
  for (int i = 0; i < s->pitch * s->height; ++i) ASSERT_EQ(s->page()[i], 0) << i;
}

// Driving off the land (into a zone with code 3264) ends the race for the race-over screen: the
// race hidden behind it, the screen with the focus; its RESTART gives the race back.
TEST_F(RaceOverScreens, LeavingTheWorldOpensTheRaceOverScreen) {
  start();
  create_game_menus();
  front_end_hooks().race_over = show_race_over;
  for (int i = 0; i < 20; ++i) frame();
  // The zone's event comes inside the race's frame, as the viewer hands it on.
  struct LeaveWorldZone : Task {
    void run() override { set_sky_visibility_for_view(event_leave_world, 0); }
  };
  auto* zone = new LeaveWorldZone;
  app->raceScene->tasks.add(zone);
  zone->post(0);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(app->raceScene->flags & window_visible);
  ASSERT_NE(app->focusShell, app->raceScene);
  auto* screen = dynamic_cast<vrShell*>(app->focusShell);
  ASSERT_NE(screen, nullptr);
  screen->on_event(3);
  frame();
  EXPECT_TRUE(app->raceScene->flags & window_visible);
  EXPECT_EQ(app->focusShell, app->raceScene);
  front_end_hooks() = FrontEndHooks{};
}

// The race display draws with a fresh copy of the menu font at the same address; the front end's
// font, with whatever it held, comes back when the display is left.
TEST_F(RaceOverScreens, TheRaceDisplayHasItsOwnCopyOfTheMenuFont) {
  start();
  load_menu_fonts();
  ibFont* font = menu_resources().menuFont;
  ASSERT_NE(font, nullptr);
  ASSERT_FALSE(font->widths.empty());
  const std::vector<uint8_t> fromFile = font->widths;
  font->widths.assign(fromFile.size(), 99);  // marks the front end's copy
  enter_game_display(2);
  EXPECT_EQ(menu_resources().menuFont, font);
  EXPECT_EQ(font->widths, fromFile);
  leave_game_display();
  EXPECT_EQ(menu_resources().menuFont, font);
  EXPECT_EQ(font->widths, std::vector<uint8_t>(fromFile.size(), 99));
  free_menu_fonts();
}

// A fatal error while the race display draws with its own copy of the menu font ends the program
// through the exit handlers, after which the closing shells free the fonts: once each, with the
// front end's copy back in place, whatever order the handlers run in.
TEST_F(RaceOverScreens, AnExitDuringTheRaceDisplayFreesTheMenuFontsOnce) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct Shells {
          ~Shells() { free_menu_fonts(); }
        };
        static Shells shells;  // made before the race display's copy, as the program's shells are
        start();
        load_menu_fonts();
        enter_game_display(2);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  GTEST_FLAG_SET(death_test_style, style);  // the program's later death tests run as they would alone
}
