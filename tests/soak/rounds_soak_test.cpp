// Rounds of the game's ways in and out of its scenes, played in process on the default world: a
// quick race left for the main menu, a race left for the town and the town left through a gate,
// the demonstration left for the main menu. What a race, the town and a replay leave behind when
// they end would pile up round by round: the heap after the last round stays within a little of
// the heap after the second (the first loads what every later round finds loaded).
//
// Four rounds of each in every Release test run; twenty under the long soak (HAULWAY_SOAK_FRAMES
// set, tools/soak.sh), the only place a sanitized build runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../menus/town_hooks.h"
#include "../race/race_fixture.h"
#include "heap_in_use.h"
#include "menus/game_start.h"
#include "menus/race_start.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "menus/town_menu.h"
#include "race/game_settings.h"
#include "race/recording.h"
#include "race/race_scene.h"
#include "race/replay_scene.h"
#include "race/scene_apps.h"

namespace {

int rounds() {
  if (const char* env = std::getenv("HAULWAY_SOAK_FRAMES"); env && *env) return 20;
  return kSanitizedBuild ? 0 : 4;
}

class SceneRounds : public RaceFixture {
 protected:
  void SetUp() override {
    if (!rounds()) GTEST_SKIP() << "the long soak's";
    one_heap_arena();  // the world-part loader's blocks counted with the rest
    RaceFixture::SetUp();
    hook_the_town();
    install_recording();
    saved = game_settings();
  }
  void TearDown() override {
    if (!rounds()) return;  // skipped before the fixture was set up
    set_recording_player(nullptr);
    front_end_hooks() = FrontEndHooks{};
    game_settings() = saved;
    RaceFixture::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Plays `round` again and again; the heap after the last round against the heap after the second.
  void rounds_hold_their_memory(const char* what, const std::function<void()>& round) {
    const int n = rounds();
    size_t second = 0;
    for (int r = 1; r <= n; ++r) {
      round();
      if (HasFatalFailure()) return;
      if (r == 2) second = heap_in_use();
    }
    const size_t last = heap_in_use();
    const long long grown = (long long)last - (long long)second;
    RecordProperty(std::string(what) + " KB grown", std::to_string(grown / 1024));
    EXPECT_LT(grown, 2 << 20) << what << ": " << grown / 1024 << " KB more after " << n << " rounds than after 2";
  }
  GameSettings saved;
};

TEST_F(SceneRounds, QuickRaceToTheMainMenu) {
  start();
  frames(3);
  race_to_main_menu();
  rounds_hold_their_memory("quick race", [&] {
    quick_race();
    frames(60);
    ASSERT_EQ(app->currentApp, app->raceScene);
    race_to_main_menu();
    frames(3);
  });
}

TEST_F(SceneRounds, RaceToTheTownAndThroughAGate) {
  start();
  frames(3);
  race_to_menu_scene();
  frames(3);
  int gate = 0;
  rounds_hold_their_memory("race and town", [&] {
    // The gates in turn, each route's parts loaded and dropped, in either weather.
    constexpr int kZones[] = {10, 20, 30, 40, 50};
    constexpr int32_t kModes[] = {race_circuit, race_trial, race_night_city, race_country, race_mountain};
    app->menuScene->set_mode_setting(kModes[gate % 5], gate % 2);
    app->menuScene->on_zone(666, kZones[gate % 5]);
    ++gate;
    frames(60);
    ASSERT_EQ(app->currentApp, app->raceScene);
    race_to_menu_scene();
    frames(10);
    ASSERT_EQ(app->currentApp, app->menuScene);
  });
}

TEST_F(SceneRounds, DemonstrationToTheMainMenu) {
  start();
  if (!std::filesystem::exists("demo.tr")) {
    // A world generated inside the test program has none: the game's own recording of a race.
    game_settings().recording = 1;
    frames(120);
    app->raceScene->history_close();
    std::filesystem::copy_file("tr.tr", "demo.tr");
  }
  race_to_main_menu();
  set_recording_player(play_recording_with_panel);
  rounds_hold_their_memory("demonstration", [&] {
    start_demonstration();
    frames(60);
    ASSERT_NE(replay_panel(), nullptr);
    ASSERT_TRUE(app->replayScene->replaying());
    replay_panel_command(replay_off);
    frames(3);
  });
}

}  // namespace
