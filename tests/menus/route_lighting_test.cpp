// What a race's and a replay's set-up switch on for their route, played in process: the lamps'
// light ("intensity") and the low light level on the night route only, the near distance of the
// view, the monitor's night picture; and a replay shows the watched truck's cockpit panel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>
#include "scene/formats/readers.h"
#include "display/surface.h"
#include "platform/window.h"
#include "display/palette.h"
#include "scene/module.h"
#include "world/effects/flashes.h"
#include <algorithm>

#include "../race/race_fixture.h"
#include "new_game_race.h"
#include "town_hooks.h"
#include "engine/application.h"
#include "menus/race_start.h"
#include "menus/replay_panel.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "race/town_scene.h"

namespace {

class RouteLighting : public RaceFixture {
 protected:
  void enter_race(int32_t mode) {
    enter_new_game_race(mode);
    for (int i = 0; i < 3; ++i) frame();
  }
};

TEST_F(RouteLighting, TheNightRouteSwitchesOnItsLampsLightInTheRaceAndItsReplay) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  start();
  struct Case {
    int32_t mode;
    bool night;
  };
  for (const Case& c : {Case{race_night_city, true}, Case{race_circuit, false}, Case{race_trial, false}}) {
    SCOPED_TRACE(c.mode);
    enter_race(c.mode);
    _ViewAppl* race = app->raceScene;
    EXPECT_EQ((race->renderOptions & appl_intensity) != 0, c.night);
    EXPECT_EQ((*render_options_word() & appl_intensity) != 0, c.night);
    if (c.night) {
      EXPECT_DOUBLE_EQ(race->env.ambient, 0.1);
    }
    EXPECT_DOUBLE_EQ(race->env.nearDist, 0.2);
    EXPECT_EQ(tv_camera().nightPicture, c.night);
    for (int i = 0; i < 30; ++i) frame();
    race->history_close();
    race_to_main_menu();
    ASSERT_TRUE(play_recording_with_panel("tr.tr", c.mode, 0, false));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ((app->replayScene->renderOptions & appl_intensity) != 0, c.night);
    EXPECT_EQ(tv_camera().nightPicture, c.night);
    // The watched truck's gauges are drawn over the replay's picture (the chase view's: the
    // television drives the view), in the window's lower left corner; the replay held still.
    _Viewer* viewer = current_viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->scene, app->replayScene);
    app->replayScene->replaySpeed = 0.0;
    frame();
    const auto corner = [&] {
      const ibSurface* w = app->rootWindow->surface->surface();
      std::vector<uint8_t> out;
      for (int y = w->height - 50; y < w->height - 8; ++y) {
        const uint8_t* row = w->page() + size_t(y) * size_t(w->pitch);
        out.insert(out.end(), row + 4 * w->bytesPerPixel, row + 120 * w->bytesPerPixel);
      }
      return out;
    };
    frame();
    const std::vector<uint8_t> shown = corner();
    frame();
    EXPECT_EQ(corner(), shown);  // still
    viewer->flags &= uint8_t(~viewer_gauges);
    frame();
    EXPECT_NE(corner(), shown);
    viewer->flags |= viewer_gauges;
    replay_panel_command(replay_off);
    frame();
  }
  s = saved;
}

// The night city's land and road lie in the night's low light, not at the day's brightness,
// whichever way the race is entered: as the game's first race (HAULWAY_START=race:night), from a
// new game, and from the town's gate. Read in the band of the frame below the horizon ahead
// (road, kerbs, grass) against the circuit's by day; the first race and the town's gate drew
// the night ground at midday's brightness.
TEST_F(RouteLighting, TheNightRoutesGroundAndRoadAreDarkWhicheverWayTheRaceIsEntered) {
  const auto ground = [] {
    const platform::FrameCopy& f = platform::last_frame();
    long sum = 0, n = 0;
    for (int y = f.height * 45 / 100; y < f.height * 58 / 100; ++y)
      for (int x = f.width * 3 / 10; x < f.width * 7 / 10; ++x) {
        const uint32_t p = f.rgb[size_t(y) * size_t(f.width) + size_t(x)];
        sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
        ++n;
      }
    return double(sum) / double(std::max(n, 1L)) / 3.0;
  };
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) frame();
  };
  const auto first_race = [&](const char* route) {
    app.reset();
    start(route);
    frames(40);
  };
  first_race("circuit");
  const double day = ground();
  EXPECT_GT(day, 60.0);
  hook_the_town();
  race_to_menu_scene();
  frames(5);
  ASSERT_EQ(app->currentApp, app->menuScene);
  app->menuScene->on_zone(666, 30);
  frames(40);
  ASSERT_EQ(app->currentApp, app->raceScene);
  ASSERT_EQ(game_settings().raceMode, race_night_city);
  EXPECT_NE(app->raceScene->renderOptions & appl_intensity, 0u);
  EXPECT_LT(ground(), day * 0.5) << "from the town's gate";
  front_end_hooks() = FrontEndHooks{};
  // A new game's race is entered from a dry town, whatever the gate's race before it drew: the
  // light is what is read here, not the fog of the gate race's rain.
  game_settings().weather = 0;
  enter_race(race_night_city);
  frames(40);
  EXPECT_LT(ground(), day * 0.5) << "from a new game";
  first_race("night");
  EXPECT_NE(app->raceScene->renderOptions & appl_intensity, 0u);
  EXPECT_LT(ground(), day * 0.5) << "the first race";
}
// Lightning in a 16-bit race whitens the fog for the bolt's first frame, but not on the night
// route, whose scene is lit by its lamps: there the fog is left alone.
TEST_F(RouteLighting, LightningWhitensTheFogExceptUnderTheNightsLamps) {
  set_ini_keys({"cres=2", "d3d=off"});
  start();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.eff |= eff_lightning;
  for (const int32_t mode : {race_circuit, race_night_city}) {
    SCOPED_TRACE(mode);
    s.weather = 1;
    enter_race(mode);
    vrSceneAppl* race = app->raceScene;
    ASSERT_EQ(race->surface->depth(), 2);
    _Thunders* thunders = nullptr;
    for (Element* e = race->tasks.tasks; e; e = e->next)
      if (auto* t = dynamic_cast<_Thunders*>(e)) thunders = t;
    ASSERT_NE(thunders, nullptr);
    ibPalette& palette = *race->module->palettes[0];
    const uint8_t* fog = palette.colours[palette.fogColourIndex & 0xFF];
    const uint8_t before[3] = {fog[0], fog[1], fog[2]};
    thunders->interval = 0.0;
    frame();
    frame();
    const bool whitened = fog[0] == 235 && fog[1] == 235 && fog[2] == 255;
    EXPECT_EQ(whitened, mode != race_night_city) << int(before[0]) << " " << int(before[1]) << " " << int(before[2]);
    EXPECT_EQ(lit_bolts() > 0, mode != race_night_city);
    thunders->interval = 1e9;
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(lit_bolts(), 0);
    EXPECT_TRUE(std::equal(before, before + 3, fog)) << "the fog colour is put back";
  }
  s = saved;
}

}  // namespace
