// The race-over screen over the race's frozen last picture, and the fade to black, played in
// process in each colour depth and through the OpenGL device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../race/race_fixture.h"
#include "display/device.h"
#include "display/font.h"
#include "display/gl_device.h"
#include "display/surface.h"
#include "engine/widgets/dialog.h"
#include "engine/widgets/widget_edit.h"
#include "platform/clock.h"
#include "menus/game_display.h"
#include "menus/menu_looks.h"
#include "menus/race_menu.h"
#include "menus/race_screens.h"
#include "race/career/career.h"
#include "race/front_end.h"
#include "race/race_scene.h"
#include "scene/scene_services.h"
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
    set_ini_keys({"d3d=on"});
  }
  void TearDown() override {
    app.reset();
    // The device stays registered otherwise, for the next test's display.
    close_display();
    display_device() = DisplayDevice{};
    RaceFixture::TearDown();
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
  set_ini_keys({"cres=" + std::to_string(GetParam().cres)});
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

// Leaving the race display fades its last picture to black over half a second: at 8 bits through
// the palette, which carries the picture there (a palette a step), deeper through the pixels; the
// wait goes by on the platform's clock, so the headless run comes out of it.
TEST_P(RaceOver, LeavingTheRaceDisplayFadesThePaletteAt8BitsAndThePixelsDeeper) {
  set_ini_keys({"cres=" + std::to_string(GetParam().cres)});
  start();
  for (int i = 0; i < 30; ++i) frame();
  const long steps = palette_fade_steps();
  const double clock = platform::clock_ms();
  const long presents = platform::last_frame().presents;
  leave_game_display();
  EXPECT_GE(platform::clock_ms() - clock, 500.0);
  EXPECT_LT(platform::clock_ms() - clock, 1000.0);
  EXPECT_GT(platform::last_frame().presents - presents, 10) << "the fade shows its steps";
  if (GetParam().cres == 1 && !GetParam().device) EXPECT_GE(palette_fade_steps() - steps, 20);
  else EXPECT_EQ(palette_fade_steps(), steps);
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
  frame();
  EXPECT_FALSE(app->raceScene->flags & window_visible);
  key(27, true);
  key(27, false);
  frame();
  EXPECT_TRUE(app->raceScene->flags & window_visible);
  EXPECT_EQ(app->focusShell, app->raceScene);
}

// The save screen opened from the race's menu (MAIN MENU after the finish) stands over the race as
// the race is drawn without that menu: the copy behind it was taken before the race drew again, and
// the menu's buttons (ЭВАКУАТОР among them) stayed visible round the save screen.
TEST_F(RaceOverScreens, TheSaveScreenOpenedFromTheRaceMenuStandsOverTheRaceWithoutThatMenu) {
  // The race's own menu, as the front end gives it.
  struct Hooks {
    Hooks() {
      front_end_hooks().open_race_menu = open_race_menu;
      front_end_hooks().race_menu_command = race_menu_command;
    }
    ~Hooks() { front_end_hooks() = FrontEndHooks{}; }
  } hooks;
  start();
  create_game_menus();
  CareerPlayer* own = own_career_player();
  ASSERT_NE(own, nullptr);
  own->flags |= player_finished;
  ibSurface* s = app->rootWindow->surface->surface();
  auto page = [&] {
    const size_t row = size_t(s->width) * size_t(s->bytesPerPixel);
    std::vector<uint8_t> out(row * size_t(s->height));
    for (int y = 0; y < s->height; ++y) std::memcpy(&out[row * size_t(y)], s->page() + size_t(y) * size_t(s->pitch), row);
    return out;
  };
  for (int i = 0; i < 20; ++i) frame();
  const std::vector<uint8_t> race = page();
  key(27, true);
  key(27, false);
  frame();
  frame();
  vrDialogBox* menu = app->raceScene->sceneMenu.menuShell;
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->flags & window_visible);
  const std::vector<uint8_t> withMenu = page();
  race_menu_command(app->raceScene, race_menu_main);
  frame();
  frame();
  auto* screen = dynamic_cast<itParent*>(app->focusShell);
  ASSERT_NE(screen, nullptr);
  ASSERT_FALSE(app->raceScene->flags & window_visible);
  // Where the save screen's widgets stand.
  itRect covered{1 << 20, 1 << 20, -1, -1};
  auto walk = [&](auto& self, itParent* parent, int dx, int dy) -> void {
    for (itItem* c = parent->children; c; c = c->next()) {
      if (c->is_container()) {
        self(self, static_cast<itParent*>(c), dx + c->x0, dy + c->y0);
        continue;
      }
      covered = itRect{std::min(covered.x0, dx + c->x0), std::min(covered.y0, dy + c->y0),
                       std::max(covered.x1, dx + c->x1), std::max(covered.y1, dy + c->y1)};
    }
  };
  walk(walk, screen, 0, 0);
  const std::vector<uint8_t> after = page();
  // The menu's pixels outside the save screen show the race again, not the menu.
  const int bpp = s->bytesPerPixel;
  int menuPixels = 0, stale = 0;
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x) {
      if (x >= covered.x0 && x <= covered.x1 && y >= covered.y0 && y <= covered.y1) continue;
      const size_t at = (size_t(y) * size_t(s->width) + size_t(x)) * size_t(bpp);
      if (std::memcmp(&withMenu[at], &race[at], size_t(bpp)) == 0) continue;
      ++menuPixels;
      if (std::memcmp(&after[at], &withMenu[at], size_t(bpp)) == 0) ++stale;
    }
  ASSERT_GT(menuPixels, 2000) << "the race's menu drew nothing outside the save screen";
  EXPECT_LT(stale, menuPixels / 10) << stale << " of the menu's " << menuPixels << " pixels still show";
}

// The screens over the race stand whole on the screen as they were laid out: the save screen's
// ten name entries in a column with its two buttons beside them, the race-over screen's buttons
// one under another four pixels apart. Centring them once laid them out again, as a column of
// columns: the save screen's buttons ran off the top and its entries off the bottom, the race-over
// screen's gaps grew.
TEST_F(RaceOverScreens, TheScreensOverTheRaceStandWholeOnTheScreen) {
  start();
  create_game_menus();
  for (int i = 0; i < 20; ++i) frame();
  struct Placed {
    itItem* item;
    itRect at;
  };
  // The leaves of the shown screen's widget tree, where they are drawn.
  auto leaves = [&] {
    std::vector<Placed> out;
    auto* shell = dynamic_cast<itParent*>(app->focusShell);
    EXPECT_NE(shell, nullptr);
    if (!shell) return out;
    auto walk = [&](auto& self, itParent* parent, int dx, int dy) -> void {
      for (itItem* c = parent->children; c; c = c->next()) {
        if (c->is_container())
          self(self, static_cast<itParent*>(c), dx + c->x0, dy + c->y0);
        else
          out.push_back({c, {dx + c->x0, dy + c->y0, dx + c->x1, dy + c->y1}});
      }
    };
    walk(walk, shell, 0, 0);
    return out;
  };
  const int W = app->xres, H = app->yres;
  auto on_screen = [&](const std::vector<Placed>& all) {
    for (const Placed& p : all) {
      EXPECT_GE(p.at.x0, 0) << p.item->text;
      EXPECT_GE(p.at.y0, 0) << p.item->text;
      EXPECT_LE(p.at.x1, W) << p.item->text;
      EXPECT_LE(p.at.y1, H) << p.item->text;
    }
  };

  open_save_screen(0, false, false);
  std::vector<Placed> all = leaves();
  std::vector<Placed> entries, buttons;
  for (const Placed& p : all) (dynamic_cast<itEdText*>(p.item) ? entries : buttons).push_back(p);
  ASSERT_EQ(entries.size(), 10u);
  ASSERT_EQ(buttons.size(), 2u);
  on_screen(all);
  // Beside one another, level at the top.
  const int columnLeft = entries[0].at.x0, columnRight = entries[0].at.x1;
  int columnTop = H;
  for (const Placed& e : entries) {
    EXPECT_EQ(e.at.x0, columnLeft);
    columnTop = std::min(columnTop, e.at.y0);
  }
  int buttonsTop = H;
  for (const Placed& b : buttons) {
    EXPECT_TRUE(b.at.x1 <= columnLeft || b.at.x0 >= columnRight) << b.item->text;
    buttonsTop = std::min(buttonsTop, b.at.y0);
  }
  EXPECT_EQ(buttonsTop, columnTop);
  key(27, true);
  key(27, false);
  frame();

  show_race_over();
  all = leaves();
  ASSERT_EQ(all.size(), 3u);
  on_screen(all);
  std::sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) { return a.at.y0 < b.at.y0; });
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].at.y0, all[i - 1].at.y1 + 4) << all[i].item->text;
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
