// Each route raced with the computer driving the player's truck and recorded by the game, then
// watched as a new player watches it, from a fresh program each time: through the main menu's DEMO
// at the normal speed and at the panel's fastest, and through the town's REPLAY. A picture every
// few seconds of the replay: beside the watched truck each shows the route's land, never the flat
// plane of one colour that stands where no world part is drawn. A copy of the truck that stays in
// the room it was made in keeps the view there: past that room's world part the picture is the
// plane and the sky alone (the mountain from 0:17, the night city from 0:25, the country from 0:57,
// the circuit from 5:40).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "game_folder.h"
#include "picture/tga_picture.h"
#include "replay_script.h"
#include "sanitized_build.h"

namespace fs = std::filesystem;

namespace {

struct Route {
  const char* folder;
  int frames;     // recorded: past the world part the replay starts in, into the next ones
  bool long_run;  // left to the plain build: under the sanitizers it would take many minutes
};

// How a player comes to watch the recording.
struct Way {
  const char* name;
  bool town;  // the town's REPLAY (tr.tr), else the main menu's DEMO (demo.tr)
  int faster; // clicks of the panel's "+", a tenth faster each
};

// The share of the band's pixels the band's commonest colour covers.
double commonest_share(const Picture& p, double x0, double x1) {
  std::map<int, int> seen;
  int total = 0, most = 0;
  for (int y = int(0.55 * p.height); y < int(0.8 * p.height); ++y)
    for (int x = int(x0 * p.width); x < int(x1 * p.width); ++x) {
      const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
      most = std::max(most, ++seen[c[0] << 16 | c[1] << 8 | c[2]]);
      ++total;
    }
  return total ? double(most) / total : 1.0;
}

// A picture taken while the screen fades out or in (the replay at its end, starting again): the whole
// screen dimmed, not a lamp, star or panel letter bright. What it shows is not told apart.
bool fading(const Picture& p) { return *std::max_element(p.rgb.begin(), p.rgb.end()) < 100; }

// The land below the horizon on both sides of the watched truck (left of it and right of it,
// above the panel) is textured: many colours. The plane where no world part stands is one.
bool shows_land(const Picture& p) {
  return fading(p) || commonest_share(p, 0.0, 0.35) < 0.9 || commonest_share(p, 0.65, 1.0) < 0.9;
}

class ReplayWorld : public ::testing::TestWithParam<Route> {};

TEST_P(ReplayWorld, EveryPictureOfTheReplayShowsTheLand) {
  const Route route = GetParam();
  if (route.long_run && kSanitizedBuild) GTEST_SKIP() << "a long recording: the plain build plays it";
  const test_world::GameFolder folder(std::string("replay_world_") + route.folder);
  ASSERT_EQ(folder.run(std::string("HAULWAY_START=race:") + route.folder +
                       " HAULWAY_RECORD=tr.tr HAULWAY_DRIVER=computer HAULWAY_FRAMES=" + std::to_string(route.frames)),
            0)
      << folder.read("out.txt");
  ASSERT_TRUE(fs::exists(folder / "tr.tr"));
  fs::remove(folder / "demo.tr");
  fs::copy_file(folder / "tr.tr", folder / "demo.tr");

  for (const Way way : {Way{"DEMO", false, 0}, Way{"DEMO at the fastest", false, 30}, Way{"the town's REPLAY", true, 0}}) {
    SCOPED_TRACE(way.name);
    // A new player each time, with F5 taking pictures in the scenes.
    for (const auto& e : fs::directory_iterator(folder.path()))
      if (e.path().extension() == ".pl") fs::remove(e.path());
    folder.restore("truck.ini");
    folder.set_ini_keys({"f5f6f7=on"});
    fs::remove_all(folder / "F5DIR");
    ReplayScript s;
    s.driver();
    if (way.town) s.town().town_replay();
    else s.demo();
    s.faster(way.faster);
    // The whole recording in twenty pictures, the last of them at its end.
    const int played = route.frames * 10 / (10 + way.faster), every = played / 20;
    s.pictures(every, played);
    for (const char* log : {"error.log", "out.txt"}) fs::remove(folder / log);
    folder.write("keys.txt", s.text);
    ASSERT_EQ(folder.run(s.frame + 10, test_world::GameFolder::Start::front_end, "keys.txt"), 0)
        << folder.read("out.txt");
    EXPECT_FALSE(fs::exists(folder / "error.log")) << folder.read("error.log");
    int pictures = 0;
    std::string flat;
    for (;; ++pictures) {
      char name[32];
      std::snprintf(name, sizeof name, "F5DIR/photo%03d.tga", pictures);
      Picture p;
      if (!p.read(folder.read(name))) break;
      if (!shows_land(p)) flat += " " + std::to_string((pictures + 1) * every);
    }
    EXPECT_EQ(pictures, played / every);
    EXPECT_EQ(flat, "") << "the replay's frames (from its start) whose picture is a flat plane and the sky";
  }
}

// The trial's world parts hold the whole of it: its replay stands for the routes that never lost it.
INSTANTIATE_TEST_SUITE_P(Routes, ReplayWorld,
                         ::testing::Values(Route{"mount", 900, false}, Route{"night", 900, false},
                                           Route{"trial", 900, false}, Route{"count", 2000, true},
                                           Route{"circuit", 10600, true}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
