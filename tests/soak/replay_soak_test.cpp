// Replays played whole by the game program, headless, each from a fresh program on a copy of the
// default world: the default demonstration through the main menu's DEMO as the first act, after a
// quick race and after the town, on into its restart; and a recording the game makes of each route
// (the computer driving, through many world parts) through DEMO and through the town's REPLAY.
// Each run must reach its last frame: exit 0, no sanitizer report, nothing in error.log.
//
// Long runs only: they play with HAULWAY_SOAK_FRAMES set (tools/soak.sh, the recordings' length;
// the demonstration plays its whole lap whatever it says). The short form, DEMO as the first act
// past the first world part a recorded truck stands in, is the front end's test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_folder.h"
#include "replay_script.h"

namespace fs = std::filesystem;

namespace {

int soak_frames() {
  const char* env = std::getenv("HAULWAY_SOAK_FRAMES");
  return env && *env ? std::atoi(env) : 0;
}

// The default demonstration is a lap of 6,900 frames: past its restart.
constexpr int kDemonstrationFrames = 7800;

int play(const test_world::GameFolder& folder, const ReplayScript& s, int frames) {
  for (const char* log : {"error.log", "out.txt"}) fs::remove(folder / log);
  folder.write("keys.txt", s.text);
  return folder.run(s.frame + frames, test_world::GameFolder::Start::front_end, "keys.txt");
}

struct LeadIn {
  const char* name;
  void (*before)(ReplayScript&);
};

class DemonstrationSoak : public ::testing::TestWithParam<LeadIn> {};

TEST_P(DemonstrationSoak, PlaysOnIntoItsRestart) {
  if (soak_frames() <= 0) GTEST_SKIP() << "a case of the long soak (tools/soak.sh)";
  const LeadIn c = GetParam();
  const test_world::GameFolder folder(std::string("soak_demo_") + c.name);
  if (!fs::exists(folder / "demo.tr")) GTEST_SKIP() << "no world from the generator's program";
  ReplayScript s;
  s.driver();
  c.before(s);
  s.demo();
  EXPECT_EQ(play(folder, s, kDemonstrationFrames), 0) << folder.read("out.txt");
  EXPECT_FALSE(fs::exists(folder / "error.log")) << folder.read("error.log");
}

INSTANTIATE_TEST_SUITE_P(
    LeadIns, DemonstrationSoak,
    ::testing::Values(LeadIn{"first", [](ReplayScript&) {}},
                      LeadIn{"after_a_quick_race", [](ReplayScript& s) { s.quick_race().race_to_main_menu(); }},
                      LeadIn{"after_the_town", [](ReplayScript& s) { s.town().town_to_main_menu(); }}),
    [](const auto& info) { return std::string(info.param.name); });

class RecordedRouteSoak : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordedRouteSoak, ReplaysWholeThroughDemoAndThroughTheTownsReplay) {
  const int frames = soak_frames();
  if (frames <= 0) GTEST_SKIP() << "a case of the long soak (tools/soak.sh)";
  const std::string route = GetParam();
  const test_world::GameFolder folder("soak_replay_" + route);
  // The game records the route's race with the computer driving the player's truck.
  ASSERT_EQ(folder.run("HAULWAY_START=race:" + route + " HAULWAY_RECORD=tr.tr HAULWAY_DRIVER=computer HAULWAY_FRAMES=" +
                       std::to_string(frames)),
            0)
      << folder.read("out.txt");
  ASSERT_TRUE(fs::exists(folder / "tr.tr"));
  const std::string recording = folder.read("tr.tr");
  fs::remove(folder / "demo.tr");
  fs::copy_file(folder / "tr.tr", folder / "demo.tr");
  // Played whole and a little into its restart, from a fresh program each time.
  const int played = frames + 600;
  {
    SCOPED_TRACE("DEMO");
    ReplayScript s;
    s.driver().demo();
    EXPECT_EQ(play(folder, s, played), 0) << folder.read("out.txt");
    EXPECT_FALSE(fs::exists(folder / "error.log")) << folder.read("error.log");
  }
  {
    SCOPED_TRACE("the town's REPLAY");
    // A new player again: no driver, the world's own settings.
    for (const auto& e : fs::directory_iterator(folder.path()))
      if (e.path().extension() == ".pl") fs::remove(e.path());
    folder.restore("truck.ini");
    ReplayScript s;
    s.driver().town().town_replay();
    EXPECT_EQ(play(folder, s, played), 0) << folder.read("out.txt");
    EXPECT_FALSE(fs::exists(folder / "error.log")) << folder.read("error.log");
    EXPECT_EQ(folder.read("tr.tr"), recording) << "the replay left the recording as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, RecordedRouteSoak, ::testing::Values("circuit", "night", "count", "trial", "mount"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
