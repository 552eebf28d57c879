// Long races of the game program, headless, on the circuit (the route whose world parts load and
// drop, in both its sets: 8-bit pages and the others): 0, 1, 3 and 7 rivals, the player driving a
// scripted line or standing on the grid. Each run must reach its last frame: exit 0, no sanitizer
// report, nothing in error.log.
//
// HAULWAY_SOAK_FRAMES sets the frames of every run; tools/soak.sh runs them long, under the
// sanitizers. Without it the runs are as long as every test run can afford (frames_for).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "tests/sanitized_build.h"

namespace fs = std::filesystem;

namespace {

// Runs the game in the race in a linked copy of the default world (the game writes none of its
// files; a run's logs are new files) with these truck.ini keys and this key script; its exit
// status, -1 when it did not exit.
int run_race(const test_world::GameFolder& world, const std::vector<std::string>& keys, const std::string& script,
             int frames)
{
    for (const char* log : {"error.log", "warn.log", "out.txt"}) fs::remove(world / log);
    world.restore("truck.ini");
    world.set_ini_keys(keys);
    world.write("keys.txt", script);
    return world.run(frames, test_world::GameFolder::Start::race, "keys.txt");
}

// Full throttle from the start, a left bend, a right one, and on until the end: the truck meets the
// barriers, the loose cargo and the world parts' doors on its way.
const char* const kDrivenLine =
    "5 key UP down\n"
    "600 key LEFT down\n660 key LEFT up\n"
    "1400 key RIGHT down\n1440 key RIGHT up\n"
    "2600 key LEFT down\n2630 key LEFT up\n";
const char* const kStanding = "# the player stands on the grid\n";

struct SoakCase {
    int rivals;
    bool driving;
    int cres;  // 1: the 8-bit scene and its world parts; 2: the other scene and its parts
};

std::string describe(const SoakCase& c)
{
    return std::to_string(c.rivals) + (c.rivals == 1 ? " rival, " : " rivals, ") +
           (c.driving ? "driving" : "standing") + ", cres " + std::to_string(c.cres);
}

// The frames of a run; 0 leaves the case to the long soak.
int frames_for(const SoakCase& c)
{
    if (const char* env = std::getenv("HAULWAY_SOAK_FRAMES"); env && *env) return std::atoi(env);
    // The short soak: with one rival in 8-bit pages past where the rival parks by a door (the two
    // faults these runs found stopped the game there, at frames 3515-3531); the others through the
    // start and the first seconds of the race; the other pages' scene only in the long soak. The
    // sanitizers make a frame several times slower: there every case runs only through the start.
    if (c.cres != 1) return 0;
    if (kSanitizedBuild) return 300;
    return c.rivals == 1 ? 3600 : 500;
}

class RaceSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(RaceSoak, RunsToItsLastFrameWithoutAFaultOrAnError)
{
    const SoakCase c = GetParam();
    const int frames = frames_for(c);
    if (frames <= 0) GTEST_SKIP() << "a case of the long soak (tools/soak.sh)";
    const test_world::GameFolder world("soak_c" + std::to_string(c.rivals) + (c.driving ? "d" : "s") +
                                           std::to_string(c.cres),
                                       test_world::GameFolder::Files::linked);
    const int status = run_race(world, {"aicar=" + std::to_string(c.rivals), "cres=" + std::to_string(c.cres)},
                                c.driving ? kDrivenLine : kStanding, frames);
    const std::string out = world.read("out.txt");
    SCOPED_TRACE(describe(c) + ", " + std::to_string(frames) + " frames");
    EXPECT_EQ(status, 0) << out.substr(0, 6000);
    EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(0, 6000);
    EXPECT_EQ(world.read("error.log"), "");
}

const SoakCase kCases[] = {
    {0, true, 1},  {0, false, 1}, {1, true, 1},  {1, false, 1}, {3, true, 1},  {3, false, 1},
    {7, true, 1},  {7, false, 1}, {0, true, 2},  {0, false, 2}, {1, true, 2},  {1, false, 2},
    {3, true, 2},  {3, false, 2}, {7, true, 2},  {7, false, 2},
};

INSTANTIATE_TEST_SUITE_P(Circuit, RaceSoak, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                             const SoakCase& c = info.param;
                             return "Rivals" + std::to_string(c.rivals) + (c.driving ? "Driving" : "Standing") +
                                    "Cres" + std::to_string(c.cres);
                         });

}  // namespace
