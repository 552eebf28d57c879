// A fatal error raised inside a frame (a world part the loader reads ahead is damaged) ends the
// game program as its error box says, in software and through the OpenGL device, from a race, the
// main menu's DEMO and the town's REPLAY: status 1, the file named, and nothing touched once freed
// on the way out (the sanitizer build reports any such touch). The driver's profile and the
// race's recording are left whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_folder.h"
#include "soak/replay_script.h"
#include "tests/sanitized_build.h"

namespace fs = std::filesystem;

namespace {

enum class Way { race, demo, town_replay };

struct FatalCase {
  const char* name;
  bool opengl;
  Way way;
};

class FatalInAFrame : public ::testing::TestWithParam<FatalCase> {};

// The first world part of the circuit at 16 bits that a truck leaving the grid reaches, cut to
// its first 200 bytes: it loads a few seconds into the race, on the loader thread.
constexpr const char* kPart = "circuit/circ2_005.b3d";

TEST_P(FatalInAFrame, EndsWithTheErrorsStatusNamingTheFileAndLeavesItsFilesWhole) {
  const FatalCase c = GetParam();
  test_world::GameFolder folder(std::string("fatal_frame_") + c.name);
  if (c.way != Way::race && !fs::exists(folder / "demo.tr")) GTEST_SKIP() << "no world from the generator's program";
  folder.write(kPart, folder.read(kPart).substr(0, 200));
  folder.set_ini_keys({"cres=2", c.opengl ? "d3d=on" : "d3d=off"});
  const std::string gl = "GALLIUM_DRIVER=llvmpipe LIBGL_ALWAYS_SOFTWARE=1";
  int status = -1;
  if (c.way == Way::race) {
    status = folder.run("HAULWAY_START=race HAULWAY_DRIVER=computer HAULWAY_RECORD=race.tr HAULWAY_FRAMES=3000 " + gl);
  } else {
    ReplayScript s;
    s.driver();
    if (c.way == Way::demo) {
      s.demo();
    } else {
      // The town's REPLAY plays the last race's recording: the demonstration's circuit lap here.
      folder.write("tr.tr", folder.read("demo.tr"));
      s.town().town_replay();
    }
    folder.write("keys.txt", s.text);
    status = folder.run(s.frame + 3000, test_world::GameFolder::Start::front_end, "keys.txt", gl);
  }
  const std::string out = folder.read("out.txt");
  EXPECT_EQ(status, 1) << out.substr(0, 6000);
  EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(sanitizer_report_at(out), 6000);
  EXPECT_EQ(folder.count("error.log", "The scene file \"circuit\\circ2_005.b3d\" is bad"), 1) << folder.read("error.log");
  if (c.way == Way::race) {
    // Closed as a quit closes it: renamed from its scratch name, with its end.
    EXPECT_FALSE(fs::exists(folder / "race.tr.part"));
    EXPECT_GT(fs::exists(folder / "race.tr") ? fs::file_size(folder / "race.tr") : 0u, 1000u);
  } else {
    EXPECT_EQ(fs::exists(folder / "TOM.pl") ? fs::file_size(folder / "TOM.pl") : 0u, 40300u);
    EXPECT_NE(folder.read("truck.ini").find("lastp=TOM"), std::string::npos) << folder.read("truck.ini");
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, FatalInAFrame,
                         ::testing::Values(FatalCase{"software_race", false, Way::race},
                                           FatalCase{"opengl_race", true, Way::race},
                                           FatalCase{"software_demo", false, Way::demo},
                                           FatalCase{"opengl_demo", true, Way::demo},
                                           FatalCase{"software_town_replay", false, Way::town_replay},
                                           FatalCase{"opengl_town_replay", true, Way::town_replay}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
