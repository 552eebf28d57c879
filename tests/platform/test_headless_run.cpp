// The game program end to end under the headless back-end, in a copy of the generated world.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <thread>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "game_folder.h"
#include "net/history_file.h"
#include "tests/sanitized_build.h"

namespace fs = std::filesystem;

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<test_world::GameFolder>(
        std::string("run_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir = folder->path();
  }
  void TearDown() override { folder.reset(); }

  // Runs the program in the race (no front end) with the environment settings; its exit status.
  int run(const std::string& env) { return folder->run("HAULWAY_START=race " + env); }
  std::string read(const std::string& name) { return folder->read(name); }
  void write(const char* name, const std::string& text) { folder->write(name, text); }
  // Sets keys of the world's truck.ini ("key=value" lines; a key the file lacks is left out).
  void set_keys(const std::string& lines) {
    std::vector<std::string> keys;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) keys.push_back(line);
    folder->set_ini_keys(keys);
  }
  int count(const std::string& name, const std::string& text) { return folder->count(name, text); }

  std::unique_ptr<test_world::GameFolder> folder;
  fs::path dir;
};

TEST_F(HeadlessRun, WithoutConfigurationOrLoadingPicturesTheGameStopsNamingThem) {
  fs::remove(dir / "truck.ini");
  EXPECT_EQ(run("HAULWAY_FRAMES=200"), 1) << read("out.txt");
  EXPECT_EQ(count("error.log", "\".\\truck.ini\" not found"), 1) << read("out.txt");
  // An empty description reads to its end without a problem, but leaves no palette or pictures:
  // the front end would stay black without a word.
  const struct {
    bool empty;
    const char* error;
  } cases[] = {{false, "LOAD.RES not found"}, {true, "LOAD.RES holds no palette or loading pictures"}};
  for (const auto& c : cases) {
    folder->reset();
    if (c.empty)
      std::ofstream(dir / "load.res", std::ios::binary | std::ios::trunc);
    else
      fs::remove(dir / "load.res");
    EXPECT_EQ(run("HAULWAY_FRAMES=200"), 1) << read("out.txt");
    EXPECT_EQ(count("error.log", c.error), 1) << "empty " << c.empty << "\n" << read("out.txt");
  }
}

TEST_F(HeadlessRun, RunsTheFramesAndExitsWithConfiguration) {
  set_keys("xres=640\nyres=480\nmouse=on\nclear=3\nstatistic=on\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=200"), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / "error.log"));
}

TEST_F(HeadlessRun, EndsEvenWhenTheJoystickDrivesThePointer) {
  // The ring is never drained then, so Alt+F4 cannot end it: the window is closed instead.
  set_keys("mouse=joystick\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=20"), 0) << read("out.txt");
}

TEST_F(HeadlessRun, ScriptedQuitAndPauseEndTheRun) {
  write("keys.txt", "0 key PAUSE down\n0 key PAUSE up\n3 key pause down\n5 char a\n9 quit\n");
  EXPECT_EQ(run("HAULWAY_INPUT=keys.txt"), 0) << read("out.txt");
}

TEST_F(HeadlessRun, AMalformedScriptLineStopsWithItsFileAndLine) {
  write("keys.txt", "0 key A down\n1 key A sideways\n");
  EXPECT_NE(run("HAULWAY_INPUT=keys.txt HAULWAY_FRAMES=10"), 0);
  std::string log = read("error.log") + read("out.txt");
  EXPECT_NE(log.find("keys.txt, line 2"), std::string::npos) << log;
}

TEST_F(HeadlessRun, AFrameCountThatIsNoWholeNumberStopsAtStart) {
  for (const char* frames : {"abc", "-1", "5x", "99999999999999999999", "2147483648", " 5", "+5", "1e3"}) {
    fs::remove(dir / "error.log");
    EXPECT_EQ(run(std::string("HAULWAY_FRAMES='") + frames + "'"), 1) << frames;
    EXPECT_EQ(count("error.log", std::string("HAULWAY_FRAMES=") + frames + " is not a whole number"), 1)
        << frames << "\n" << read("out.txt");
  }
  EXPECT_EQ(run("HAULWAY_FRAMES=0"), 0) << read("out.txt");
}

TEST_F(HeadlessRun, ImpossibleWindowSizesFallBackWithAWarningOrStopByName) {
  // A mode the display cannot take falls back to the default mode and says so.
  for (const char* mode : {"xres=0\nyres=-4", "yres=-5", "xres=-320", "xres=32767\nyres=32767", "xres=4097",
                           "xres=1024\nyres=2100"}) {  // more lines than the rasterizer draws
    fs::remove(dir / "warn.log");
    folder->restore("truck.ini");
    set_keys(std::string(mode) + "\nf5f6f7=on\n");  // F5 reaches the engine from the race
    write("keys.txt", "3 key F5 down\n3 key F5 up\n");
    EXPECT_EQ(run("HAULWAY_FRAMES=5 HAULWAY_INPUT=keys.txt"), 0) << mode << "\n" << read("out.txt");
    EXPECT_EQ(count("warn.log", "is not offered; 640 x 480"), 1) << mode << "\n" << read("warn.log");
    // The screenshot is of the race's window in the default mode: 640 x 480.
    const std::string shot = read("F5DIR/photo000.tga");
    ASSERT_GE(shot.size(), 18u) << mode;
    EXPECT_EQ(uint8_t(shot[12]) | uint8_t(shot[13]) << 8, 640) << mode;
    EXPECT_EQ(uint8_t(shot[14]) | uint8_t(shot[15]) << 8, 480) << mode;
    fs::remove_all(dir / "F5DIR");
  }
  // A stretch that no screen holds stops the program naming the configuration file.
  folder->restore("truck.ini");
  set_keys("xstretch=2000000000\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=5"), 1);
  EXPECT_NE(read("error.log").find("truck.ini"), std::string::npos) << read("out.txt");
}

TEST_F(HeadlessRun, TheLeastFramesRunARaceInEveryDepth) {
  // The least window the settings take, a quarter of the 640 x 480 layout: the race is drawn into
  // it with no warning and ends normally. (Frames one line high, which once showed what a polygon
  // that reaches none of their lines fills, are the rasterizer's tests now: the settings refuse them.)
  for (int cres : {1, 2, 4}) {
    const std::string mode = "160x120 cres " + std::to_string(cres);
    folder->restore("truck.ini");
    fs::remove(dir / "warn.log");
    set_keys("xres=160\nyres=120\ncres=" + std::to_string(cres) + "\n");
    EXPECT_EQ(run("HAULWAY_FRAMES=10"), 0) << mode << "\n" << read("out.txt");
    EXPECT_FALSE(fs::exists(dir / "error.log")) << mode << "\n" << read("error.log");
    EXPECT_FALSE(fs::exists(dir / "warn.log")) << mode << "\n" << read("warn.log");
  }
}

// A window side that is no whole number (read as its leading digits: "1e308" as 1), one past 32
// bits or one too small to draw the game in is refused with a line naming the key and the value as
// written; the race runs whole in the default mode. Sides the display cannot take (0, -1) fall
// back with the mode check's own line.
TEST_F(HeadlessRun, AWindowSideThatIsNoSizeIsRefusedByName) {
  const struct {
    const char* keys;
    std::vector<const char*> warned;
  } cases[] = {
      {"xres=1\nyres=480", {"[ENV] xres \"1\" is too small to draw the game in; the mode 640 x 480 is used instead"}},
      {"xres=640\nyres=1", {"[ENV] yres \"1\" is too small to draw the game in"}},
      {"xres=-1\nyres=0", {"the mode xres -1, yres 0, cres 1 is not offered; 640 x 480"}},
      {"xres=1e308\nyres=99999999999",
       {"[ENV] xres \"1e308\" is no whole number", "[ENV] yres \"99999999999\" is past what a window can have"}},
      {"xres=wide\nyres=480abc", {"[ENV] xres \"wide\" is no whole number", "[ENV] yres \"480abc\" is no whole number"}},
      // Written with no value: no side at all, not the 320 of a key left out.
      {"xres=\nyres=480", {"[ENV] xres \"\" is no whole number; the mode 640 x 480 is used instead"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove(dir / "warn.log");
    folder->restore("truck.ini");
    set_keys(std::string(c.keys) + "\ncres=1\nf5f6f7=on\n");  // F5 reaches the engine from the race
    write("keys.txt", "3 key F5 down\n3 key F5 up\n");
    EXPECT_EQ(run("HAULWAY_FRAMES=5 HAULWAY_INPUT=keys.txt"), 0) << read("out.txt");
    for (const char* line : c.warned) EXPECT_EQ(count("warn.log", line), 1) << line << "\n" << read("warn.log");
    const std::string shot = read("F5DIR/photo000.tga");
    ASSERT_GE(shot.size(), 18u);
    EXPECT_EQ(uint8_t(shot[12]) | uint8_t(shot[13]) << 8, 640);
    EXPECT_EQ(uint8_t(shot[14]) | uint8_t(shot[15]) << 8, 480);
    fs::remove_all(dir / "F5DIR");
  }
}

// The session's port as truck.ini writes it: one that is no whole number or outside 1..65535 keeps
// the default port, with a line naming the value as written; a port that is one says nothing.
TEST_F(HeadlessRun, ANetworkPortThatIsNoPortIsRefusedByName) {
  const struct {
    const char* value;
    bool refused;
  } cases[] = {{"0", true}, {"65536", true}, {"-1", true}, {"99999999999", true}, {"port", true},
               {"28960x", true}, {"", true}, {"28961", false}, {"65535", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fs::remove(dir / "warn.log");
    folder->restore("truck.ini");
    // The generated settings leave the key out: it goes in at the top of [ENV].
    std::string ini = read("truck.ini");
    const size_t env = ini.find("[ENV]");
    ASSERT_NE(env, std::string::npos);
    ini.insert(ini.find('\n', env) + 1, std::string("netport=") + c.value + "\n");
    write("truck.ini", ini);
    EXPECT_EQ(run("HAULWAY_FRAMES=3"), 0) << read("out.txt");
    const std::string line = std::string("[ENV] netport \"") + c.value + "\" is no port (1..65535); 28960 is used instead";
    EXPECT_EQ(count("warn.log", line.c_str()), c.refused ? 1 : 0) << read("warn.log");
  }
}

TEST_F(HeadlessRun, TheWindowedGameWithoutADisplaySaysSoAndStops) {
  // SDL would otherwise draw into its offscreen driver, unseen, until killed.
  const std::string cmd = "cd '" + dir.string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HAULWAY_PLATFORM=sdl '" +
                          HAULWAY_BINARY_DIR + "/haulway' >out.txt 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << read("out.txt");
  EXPECT_EQ(count("error.log", "HAULWAY_PLATFORM=headless runs the game without a window"), 1) << read("out.txt");
}

// SDL's library (and the window systems' and sound servers' it brings) is opened with the first
// window, sound device or joystick: a headless run never loads it, and a windowed start whose
// library cannot be opened stops naming it, as a start without a display does.
TEST_F(HeadlessRun, OnlyTheWindowedGameLoadsSdlAndABrokenLibraryStopsNamingIt) {
  const fs::path loads = dir / "loads.txt";
  EXPECT_EQ(run("HAULWAY_FRAMES=2 LD_DEBUG=libs LD_DEBUG_OUTPUT='" + loads.string() + "'"), 0) << read("out.txt");
  std::string loaded;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("loads.txt", 0) == 0) loaded += read(entry.path().filename().string());
  ASSERT_NE(loaded.find("libstdc++"), std::string::npos) << "the loader's record is missing";
  EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
  EXPECT_EQ(loaded.find("libX11"), std::string::npos);
  EXPECT_EQ(loaded.find("libpulse"), std::string::npos);

  // An empty file in the library's place: the loader finds it and cannot open it.
  fs::create_directories(dir / "broken");
  write("broken/libSDL2-2.0.so.0", "");
  const std::string cmd = "cd '" + dir.string() + "' && env DISPLAY=:99 LD_LIBRARY_PATH='" + (dir / "broken").string() +
                          "' HAULWAY_PLATFORM=sdl '" + HAULWAY_BINARY_DIR + "/haulway' >out.txt 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << read("out.txt");
  EXPECT_EQ(count("error.log", "SDL's library libSDL2-2.0.so.0 could not be opened"), 1) << read("out.txt");
}

TEST_F(HeadlessRun, AMissingRouteStopsNamingItsFile) {
  fs::remove(dir / "circuit" / "circ.b3d");
  EXPECT_EQ(run("HAULWAY_FRAMES=5"), 1);
  EXPECT_EQ(count("error.log", "\"circuit\\circ.b3d\" is not found"), 1) << read("out.txt");
  // Started outside the world's folder: the configuration is the first thing missed.
  fs::remove_all(dir);
  fs::create_directories(dir);
  EXPECT_EQ(run("HAULWAY_FRAMES=5"), 1);
  EXPECT_EQ(count("error.log", "\".\\truck.ini\" not found"), 1) << read("out.txt");
}

TEST_F(HeadlessRun, ADamagedWorldPartEndsTheGameOnceWithStatusOne) {
  // The loader thread reads the first part ahead while the frames go on; its failure is the
  // program's fatal error, shown and logged once, and the process ends with status 1. Every part
  // of the 8-bit route is emptied, so whichever the route asks for first is a damaged one.
  int parts = 0;
  for (const auto& entry : fs::directory_iterator(dir / "circuit")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("circ_", 0) == 0 && entry.path().extension() == ".b3d") {
      std::ofstream(entry.path(), std::ios::trunc);
      ++parts;
    }
  }
  ASSERT_GT(parts, 0);
  EXPECT_EQ(run("HAULWAY_FRAMES=400"), 1) << read("out.txt");
  EXPECT_EQ(count("error.log", "Fatal error"), 1) << read("error.log");
  EXPECT_EQ(count("out.txt", "Error:"), 1) << read("out.txt");
  EXPECT_EQ(read("out.txt").find("Illegal free"), std::string::npos) << read("out.txt");
}

TEST_F(HeadlessRun, ADamagedWorldPartIsNamedInTheFatalErrorAndItsBox) {
  // The first part of the circuit that the loader reads ahead, cut short or with eight bytes of
  // its header's counts flipped, the computer driving: the fatal error names the file, in
  // error.log and in the box (headless, the box's text goes to the program's error output).
  const std::string part = "circuit/circ_05.b3d";
  const std::string whole = read(part);
  ASSERT_GT(whole.size(), 16u);
  std::string flipped = whole;
  for (size_t i = 8; i < 16; ++i) flipped[i] = char(~flipped[i]);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut", whole.substr(0, whole.size() / 2)}, {"flipped", flipped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "error.log");
    write(part.c_str(), c.bytes);
    EXPECT_EQ(run("HAULWAY_DRIVER=computer HAULWAY_FRAMES=300"), 1) << read("out.txt");
    EXPECT_EQ(count("error.log", "The scene file \"circuit\\circ_05.b3d\" is bad"), 1) << read("error.log");
    EXPECT_EQ(count("out.txt", "circ_05.b3d\" is bad"), 1) << read("out.txt");
  }
}

TEST_F(HeadlessRun, UnwritableScreenshotsAreWarnedAboutOnce) {
  set_keys("f5f6f7=on\n");  // F5 and F7 reach the engine from the race; F8 does not
  // Names taken by what cannot be written to (this runs as any user, root included): the picture
  // folder is a file, so the pictures go to the game's folder, where their names are folders.
  write("F5DIR", "");
  write("F7DIR", "");
  for (int i = 0; i < 10; ++i) fs::create_directories(dir / ("photo00" + std::to_string(i) + ".tga"));
  write("keys.txt", "3 key F5 down\n3 key F5 up\n5 key F7 down\n5 key F7 up\n8 key F7 down\n8 key F7 up\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=12 HAULWAY_INPUT=keys.txt"), 0) << read("out.txt");
  // F5 and the F7 series that followed it (one failure after another): one warning.
  EXPECT_EQ(count("warn.log", "cannot write the screenshot"), 1) << read("warn.log");
  EXPECT_EQ(count("warn.log", "cannot write the screenshot .\\F5DIR\\photo000.tga"), 0) << read("warn.log");
}

// A link planted where the game writes a picture or a log, pointing at another driver's profile, is
// not written through: the profile stays as it was, the link stays a link, and the refusal is told in
// warn.log (for the logs themselves, on stderr, where their lines then go). The game goes on: the
// next picture of the series is taken, a fatal error still ends the game with its status.
TEST_F(HeadlessRun, ALinkPlantedAtAPictureOrALogIsNotWrittenThrough) {
  const std::string profile = "ANN's career, saved";
  const struct {
    const char* what;
    std::vector<const char*> links;  // each pointing at ANN.pl
    const char* keys;
    int status;
    std::vector<std::pair<const char*, const char*>> told;  // file, text
    std::vector<const char*> taken;                         // pictures written beside the link
  } cases[] = {
      {"F5's picture", {"F5DIR/photo000.tga"}, "3 key F5 down\n3 key F5 up\n5 key F5 down\n5 key F5 up\n", 0,
       {{"warn.log", "cannot write the screenshot .\\F5DIR\\photo000.tga: a link stands at its name"}},
       {"F5DIR/photo001.tga"}},
      {"a picture of F7's series", {"F7DIR/photo001.tga"}, "3 key F7 down\n3 key F7 up\n7 key F7 down\n7 key F7 up\n", 0,
       {{"warn.log", "cannot write the screenshot .\\F7DIR\\photo001.tga: a link stands at its name"}},
       {"F7DIR/photo000.tga", "F7DIR/photo002.tga"}},
      {"warn.log", {"warn.log", "F5DIR/photo000.tga"}, "3 key F5 down\n3 key F5 up\n", 0,
       {{"out.txt", "warn.log cannot be written (a link stands at its name"},
        {"out.txt", "cannot write the screenshot .\\F5DIR\\photo000.tga"}},
       {}},
      // A fatal error at the start: the configuration file is missing.
      {"error.log", {"error.log"}, "", 1,
       {{"out.txt", "error.log cannot be written (a link stands at its name"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder->reset();
    set_keys("f5f6f7=on\n");
    write("ANN.pl", profile);
    for (const char* link : c.links) {
      fs::create_directories((dir / link).parent_path());
      fs::create_symlink(dir / "ANN.pl", dir / link);
    }
    if (c.status) fs::remove(dir / "truck.ini");
    write("keys.txt", c.keys);
    EXPECT_EQ(run("HAULWAY_FRAMES=10 HAULWAY_INPUT=keys.txt"), c.status) << read("out.txt");
    EXPECT_TRUE(read("ANN.pl") == profile) << "the profile was written through the link";
    for (const char* link : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    for (const auto& [file, text] : c.told) EXPECT_EQ(count(file, text), 1) << file << ": " << text << "\n" << read(file);
    for (const char* picture : c.taken) {
      EXPECT_EQ(fs::symlink_status(dir / picture).type(), fs::file_type::regular) << picture;
      EXPECT_GT(fs::file_size(dir / picture), 18u) << picture;
    }
  }
  // The picture folder itself a link, to a folder outside the game's: nothing lands there; the
  // picture goes to the game's own folder, as when a file stands at the folder's name.
  folder->reset();
  set_keys("f5f6f7=on\n");
  const fs::path outside = dir.string() + "_outside";
  fs::create_directories(outside);
  fs::create_symlink(outside, dir / "F5DIR");
  write("keys.txt", "3 key F5 down\n3 key F5 up\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=10 HAULWAY_INPUT=keys.txt"), 0) << read("out.txt");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(fs::symlink_status(dir / "photo000.tga").type(), fs::file_type::regular);
  EXPECT_EQ(count("warn.log", "the picture folder .\\F5DIR is no folder of the game's"), 1) << read("warn.log");
  fs::remove_all(outside);
}

// HAULWAY_START=race:<route> starts on the route of that folder: each route's scene is the one
// loaded (without it the game stops naming it) and its race runs; a name of no route stops the game
// naming it, rather than starting on the circuit or in the front end.
TEST_F(HeadlessRun, AFirstRaceStartsOnTheRouteNamed) {
  const struct {
    const char* route;
    const char* scene;  // the 8-bit renderer's scene of the generated world
  } routes[] = {{"trial", "trial/trial.b3d"}, {"night", "night/night.b3d"}, {"count", "count/count.b3d"},
                {"mount", "mount/mount.b3d"}, {"circuit", "circuit/circ.b3d"}};
  for (const auto& r : routes) {
    folder->reset();
    const std::string start = std::string("HAULWAY_START=race:") + r.route + " HAULWAY_FRAMES=3";
    EXPECT_EQ(folder->run(start), 0) << r.route << "\n" << read("out.txt");
    EXPECT_FALSE(fs::exists(dir / "error.log")) << r.route << "\n" << read("error.log");
    folder->reset();
    fs::remove(dir / r.scene);
    EXPECT_EQ(folder->run(start), 1) << r.route << "\n" << read("out.txt");
    std::string named = r.scene;
    named[named.find('/')] = '\\';
    EXPECT_EQ(count("error.log", named), 1) << r.route << "\n" << read("error.log");
  }
  folder->reset();
  EXPECT_EQ(folder->run("HAULWAY_START=race:harbour HAULWAY_FRAMES=3"), 1) << read("out.txt");
  EXPECT_EQ(count("error.log", "No route \"harbour\""), 1) << read("error.log");
}

// Two games in one folder recording their races at once: the first's recording is whole, the
// second records nothing and says so in warn.log (both writing the one file damaged it).
TEST_F(HeadlessRun, OfTwoGamesRecordingInOneFolderOnlyTheFirstRecords) {
  const std::string game = "env HAULWAY_PLATFORM=headless HAULWAY_START=race HAULWAY_RECORD=rec.tr HAULWAY_FRAMES=";
  const std::string program = " '" + std::string(HAULWAY_BINARY_DIR) + "/haulway'";
  // The first in the background; the second once the first's recording is open, and done while
  // the first still records: the first is stopped while the second runs, so that however slowly
  // the machine runs the second, the first has not ended before it.
  // (1500 frames, a few seconds; the shell returns at once, pid1.txt names the first's process and
  // rc1.txt tells when it has ended.)
  const std::string first = "cd '" + dir.string() + "' && (" + game + "1500" + program +
                            " >out1.txt 2>&1 & echo $! >pid1.txt; wait $!; echo $? >rc1.txt) &";
  ASSERT_EQ(std::system(first.c_str()), 0);
  for (int i = 0; i < 1200 && !fs::exists(dir / "rec.tr.part") && !fs::exists(dir / "rc1.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(dir / "rec.tr.part")) << read("out1.txt");
  for (int i = 0; i < 1200 && read("pid1.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const pid_t firstPid = pid_t(std::atol(read("pid1.txt").c_str()));
  ASSERT_GT(firstPid, 0);
  const bool firstRunning = ::kill(firstPid, SIGSTOP) == 0 && !fs::exists(dir / "rc1.txt");
  const std::string second = "cd '" + dir.string() + "' && " + game + "40" + program + " >out2.txt 2>&1";
  const int status = std::system(second.c_str());
  ::kill(firstPid, SIGCONT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read("out2.txt");
  for (int i = 0; i < 2400 && !fs::exists(dir / "rc1.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(dir / "rc1.txt"));
  EXPECT_EQ(read("rc1.txt"), "0\n") << read("out1.txt");
  ASSERT_TRUE(firstRunning) << "the first game ended before the second had raced: no overlap";
  EXPECT_EQ(count("warn.log", "the recording file cannot be made"), 1) << read("warn.log");
  EXPECT_FALSE(fs::exists(dir / "rec.tr.part"));
  // Its header word, then the records the replay reads.
  const std::string bytes = read("rec.tr");
  ASSERT_GT(bytes.size(), 4u);
  history::Reader reader;
  reader.load(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
  EXPECT_EQ(reader.damage(), std::string(""));
  EXPECT_FALSE(reader.damaged());
  EXPECT_TRUE(reader.has_end());
  // The first's 1500 frames, each marked, not the second's 40.
  EXPECT_GT(reader.count(), 1500u);
}

// Started straight into a race, the driving device chosen in [EFFECTS] (control 1 the mouse, 2 the
// joystick) drives as it does in a race the menus start: held to the right with the accelerator
// on, the truck is elsewhere by frame 400 than with the device centred.
TEST_F(HeadlessRun, AFirstRaceIsDrivenByTheChosenDevice) {
  const struct {
    const char* control;
    const char* right;
    const char* centred;
  } devices[] = {
      {"control=1", "10 mouse 639 240 1\n", "10 mouse 320 240 1\n"},
      {"control=2", "10 joy 65535 0 32767 0\n", "10 joy 32767 0 32767 0\n"},
  };
  for (const auto& d : devices) {
    std::string shots[2];
    for (int k = 0; k < 2; ++k) {
      folder->reset();
      set_keys("f5f6f7=on\njoystick=on\n");
      std::string ini = read("truck.ini");
      ini.replace(ini.find("[EFFECTS]\n"), 10, std::string("[EFFECTS]\n") + d.control + "\n");
      write("truck.ini", ini);
      write("keys.txt", std::string("5 mouse 320 240 0\n") + (k ? d.centred : d.right) + "400 key F5 down\n401 key F5 up\n");
      ASSERT_EQ(run("HAULWAY_FRAMES=403 HAULWAY_INPUT=keys.txt"), 0) << d.control << "\n" << read("out.txt");
      shots[k] = read("F5DIR/photo000.tga");
      ASSERT_FALSE(shots[k].empty()) << d.control;
    }
    EXPECT_NE(shots[0], shots[1]) << d.control << ": the device held to the right changed nothing";
  }
}

// The generator records the demonstration with the scene undrawn (HAULWAY_DRAW=off): the race and
// its recording are byte for byte the ones drawn, on a day's and a night's route, where the drawing
// walks lamps, glare and test nodes that the race must not depend on.
TEST_F(HeadlessRun, ARaceRecordsTheSameBytesUndrawn) {
  // One folder for all four runs, each recording into a file of its own.
  for (const char* route : {"race", "race:night"}) {
    std::string recorded[2];
    for (int drawn = 0; drawn < 2; ++drawn) {
      const std::string file = std::string(route[4] ? "night" : "day") + std::to_string(drawn) + ".tr";
      const std::string env = std::string("HAULWAY_START=") + route +
                              " HAULWAY_DRIVER=computer HAULWAY_RECORD=" + file +
                              (kSanitizedBuild ? " HAULWAY_FRAMES=200" : " HAULWAY_FRAMES=400") +
                              (drawn ? "" : " HAULWAY_DRAW=off");
      ASSERT_EQ(folder->run(env), 0) << route << "\n" << read("out.txt");
      recorded[drawn] = read(file);
    }
    EXPECT_GT(recorded[1].size(), 50000u) << route;
    EXPECT_TRUE(recorded[0] == recorded[1]) << route << ": the undrawn race recorded other bytes";
  }
}

// A pipe (FIFO) named like a log in the game's folder blocks no one: the log is written only into
// a regular file, and the game runs on, its warning on stderr instead, and ends as it would. The
// run is bounded (timeout) so that a game held by the pipe fails the case rather than the suite.
TEST_F(HeadlessRun, ALogNamedByAPipeNeitherBlocksNorEndsTheGame) {
  const struct {
    const char* log;
    const char* keys;   // truck.ini lines that make the game write that log
    int status;         // the game's own ending
    const char* said;   // on stderr
  } cases[] = {
      {"warn.log", "maskYtile=430 430 430 430 430\n", 0, "maskYtile entry 1 (430) is shorter than the cab's picture"},
      {"error.log", "tch_file=missing.tch\n", 1, "missing.tch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    folder->reset();
    set_keys(c.keys);
    ASSERT_EQ(::mkfifo((dir / c.log).c_str(), 0644), 0);
    EXPECT_EQ(run("HAULWAY_FRAMES=30 HAULWAY_PLATFORM=headless timeout -s KILL 300 env"), c.status) << read("out.txt");
    EXPECT_TRUE(fs::is_fifo(dir / c.log));
    fs::remove(dir / c.log);
    EXPECT_NE(read("out.txt").find(c.said), std::string::npos) << read("out.txt");
  }
}

// A scene file whose coordinates are no numbers (NaN as the first coordinate of every point of
// the count route's sharp rails) is damaged: the game stops at its loading naming the file, as
// for any damaged scene file, rather than racing on into a black picture.
TEST_F(HeadlessRun, ASceneFileWithANonFiniteCoordinateStopsTheGameNamingIt) {
  std::string b3d = read("count/count.b3d");
  ASSERT_FALSE(b3d.empty());
  const auto word = [&](size_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b3d.data() + at, 4);
    return w;
  };
  const float nan = std::nanf("");
  int rails = 0;
  for (size_t at = b3d.find("sharp_rail"); at != std::string::npos; at = b3d.find("sharp_rail", at + 1)) {
    // The rail's block: its name (32 bytes), type 20, the bounding sphere, a word, the event's two
    // words and its values, then the fence: a count and its points (x, y, z).
    if (at + 72 > b3d.size() || word(at + 32) != 20) continue;
    const size_t values = word(at + 64), fence = at + 68 + 4 * values;
    if (fence + 4 > b3d.size()) continue;
    const size_t points = word(fence);
    if (fence + 4 + 12 * points > b3d.size()) continue;
    for (size_t i = 0; i < points; ++i) std::memcpy(b3d.data() + fence + 4 + 12 * i, &nan, 4);
    ++rails;
  }
  ASSERT_GT(rails, 0);
  write("count/count.b3d", b3d);
  EXPECT_EQ(run("HAULWAY_START=race:count HAULWAY_FRAMES=30"), 1) << read("out.txt");
  EXPECT_EQ(count("error.log", "count.b3d\" is bad"), 1) << read("error.log") << read("out.txt");
}

// Any other number of the scene file that is no number (NaN, an infinity) damages it as much: a
// road face's texture coordinate would draw the road untextured, the fog's end would fog every
// picture. Each is patched alone into the count route's file, in the first unnamed block of its
// kind; the game stops at the loading naming the file.
TEST_F(HeadlessRun, ASceneFileWithAnyNumberThatIsNoNumberStopsTheGameNamingIt) {
  const std::string original = read("count/count.b3d");
  ASSERT_GT(original.size(), 24u);
  const auto word = [&](size_t at) {
    uint32_t w = 0;
    std::memcpy(&w, original.data() + at, 4);
    return w;
  };
  // The payload of the first block of a type whose name is empty: after its open mark, 32 zero
  // bytes of name and the type. The data section starts at the header's fourth word, in words.
  const auto payload = [&](uint32_t type) {
    for (size_t at = size_t(word(16)) * 4; at + 40 <= original.size(); at += 4) {
      if (word(at) == 333 && word(at + 36) == type &&
          original.compare(at + 4, 32, std::string(32, '\0')) == 0)
        return at + 40;
    }
    return std::string::npos;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    uint32_t type;
    size_t offset;  // in the payload
    float value;
  } cases[] = {
      // A segment: its sphere, the face count, then the first face: flags, brightness, detail
      // level, material, vertex count, and for each vertex its index, u and v.
      {"a segment's bounding radius", 8, 12, std::nanf("")},
      {"a face's texture coordinate", 8, 44, inf},
      // Detail levels: the sphere, the level count, the flags, the reference sphere, the thresholds.
      {"a detail threshold", 29, 40, -inf},
      // An environment: the sphere, the ambient light, a word, the fog's start and end.
      {"the ambient light", 39, 16, std::nanf("")},
      {"the fog's end", 39, 28, inf},
      // A lamp: the sphere, three words, position, direction, then the light's nine numbers (red seventh).
      {"a lamp's colour", 33, 76, -inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t at = payload(c.type);
    ASSERT_NE(at, std::string::npos);
    ASSERT_LE(at + c.offset + 4, original.size());
    float was;
    std::memcpy(&was, original.data() + at + c.offset, 4);
    ASSERT_TRUE(std::isfinite(was));
    if (c.type == 8) {
      ASSERT_EQ(word(at + 20) & 2, 2u) << "a face with its own texture coordinates";
      ASSERT_EQ(word(at + 28), 255u) << "the face's detail level";
    }
    std::string b3d = original;
    std::memcpy(b3d.data() + at + c.offset, &c.value, 4);
    write("count/count.b3d", b3d);
    fs::remove(dir / "error.log");
    EXPECT_EQ(run("HAULWAY_START=race:count HAULWAY_FRAMES=30"), 1) << read("out.txt");
    EXPECT_EQ(count("error.log", "count.b3d\" is bad"), 1) << read("error.log") << read("out.txt");
  }
}

// A number no truck can have in the technical data (the player's wheel 1e30 m across) stops the
// game as it loads, naming the file, the section and the key, rather than a second into the race
// with the angle reduction's error that names none of them, or a race run with a truck that cannot
// be (an engine read as 1 horse from "1e30", no forward gear, the view 99 m off the truck) or one
// that never leaves the start (no driven wheel, no torque, a lone gear of 1e-30, a centre of mass
// that stood it nose up). A plausible hand-edited truck still races.
TEST_F(HeadlessRun, ATruckFigureNoTruckCanHaveStopsTheGameAtLoadNamingIt) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* error;  // nullptr: the race runs
    const char* also = nullptr;  // another key=value of the section, with it
  } cases[] = {
      {"TECH1", "rwheel", "1e30", ".\\truck.tch-[TECH1]:\n rwheel must be between"},
      {"TECH1", "horse_power", "1e30", ".\\truck.tch-[TECH1]:\n horse_power must be between"},
      {"TECH1", "driving_wheels", "0 0 1 99999999999", ".\\truck.tch-[TECH1]:\n driving_wheels must be between"},
      {"TECH1", "gear_trans_coeff1", "-1e30", ".\\truck.tch-[TECH1]:\n gear_trans_coeff1 is absent or below -99"},
      {"TECH1", "CenterMassInB3D", "0 99 0.25", ".\\truck.tch-[TECH1]:\n CenterMassInB3D must be between"},
      {"TECH1", "OV", "-0.55 2.6 99", ".\\truck.tch-[TECH1]:\n OV must be between"},
      {"TECH1", "driving_wheels", "0 0 0 0", ".\\truck.tch-[TECH1]:\n driving_wheels are all 0"},
      {"TECH1", "maxrotmomentum", "0", ".\\truck.tch-[TECH1]:\n maxrotmomentum must be between 50 and"},
      {"TECH1", "rear_axle_coeff", "0", ".\\truck.tch-[TECH1]:\n rear_axle_coeff must be between 1 and"},
      {"TECH1", "gear_trans_coeff1", "1e-30", ".\\truck.tch-[TECH1]:\n gear_trans_coeff1 is below 1",
       "gear_trans_coeff2=-100"},
      {"TECH1", "CenterMassInB3D", "-1 -2 1.5", ".\\truck.tch-[TECH1]:\n CenterMassInB3D must be between"},
      {"TECH1", "CenterMassInB3D", "1 -2 1.5", ".\\truck.tch-[TECH1]:\n CenterMassInB3D must be between"},
      {"TECH1", "horse_power", "400", nullptr},
      {"TECH1", "price", "120000", nullptr},
      {"TECH1", "CenterMassInB3D", "0.3 0.645 0.25", nullptr},
      // Corners of the centre of mass's box (TruckFigures.AtEveryCornerOfTheCentreOfMassBoxTheTruckRaces
      // drives each), and a weak engine with a single gear that still drives.
      {"TECH1", "CenterMassInB3D", "0.3 -1.25 1", nullptr},
      {"TECH1", "CenterMassInB3D", "-0.3 1.25 -0.5", nullptr},
      {"TECH1", "maxrotmomentum", "50", nullptr, "gear_trans_coeff2=-100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value + (c.also ? std::string(", ") + c.also : ""));
    folder->reset();
    std::string tch = read("truck.tch");
    const size_t section = tch.find(std::string("[") + c.section + "]\n");
    ASSERT_NE(section, std::string::npos);
    for (const std::string edit : {std::string(c.key) + "=" + c.value, std::string(c.also ? c.also : "")}) {
      if (edit.empty()) continue;
      const size_t line = tch.find("\n" + edit.substr(0, edit.find('=') + 1), section);
      ASSERT_NE(line, std::string::npos) << edit;
      tch.replace(line + 1, tch.find('\n', line + 1) - (line + 1), edit);
    }
    write("truck.tch", tch);
    if (!c.error) {
      EXPECT_EQ(run("HAULWAY_FRAMES=300"), 0) << read("out.txt");
      EXPECT_FALSE(fs::exists(dir / "error.log")) << read("error.log");
      continue;
    }
    EXPECT_EQ(run("HAULWAY_FRAMES=300"), 1) << read("out.txt");
    EXPECT_EQ(count("error.log", c.error), 1) << read("error.log");
    EXPECT_EQ(count("error.log", "f2pi"), 0) << read("error.log");
  }
}

// A route's world file that is a pipe (FIFO) is refused at once, named as a file that is not there:
// the game ends with its error instead of waiting for good for a writer. The scene file, its
// description, and a world part that the loader thread reads ahead. The runs are bounded (timeout)
// so that a game held by the pipe fails the case rather than the suite.
TEST_F(HeadlessRun, AWorldFileNamedByAPipeStopsTheGameNamingIt) {
  const struct {
    const char* file;
    const char* env;
    const char* error;
  } cases[] = {
      {"circuit/circ.b3d", "HAULWAY_FRAMES=30", "circuit\\circ.b3d is not found"},
      {"circuit/circ.res", "HAULWAY_FRAMES=30", "*.pro/*.res file is absent (circuit\\circ.res)"},
      {"circuit/circ_05.b3d", "HAULWAY_DRIVER=computer HAULWAY_FRAMES=300", "circuit\\circ_05.b3d is not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    folder->reset();
    fs::remove(dir / c.file);
    ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0644), 0);
    EXPECT_EQ(run(std::string(c.env) + " HAULWAY_PLATFORM=headless timeout -s KILL 300 env"), 1) << read("out.txt");
    EXPECT_EQ(count("error.log", c.error), 1) << read("error.log") << read("out.txt");
  }
}
