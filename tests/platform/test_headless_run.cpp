// The game program end to end under the headless back-end, in a folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of the same test from other build folders apart.
    dir = fs::temp_directory_path() /
          ("haulway_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program in `dir` with the environment settings; returns its exit status.
  int run(const std::string& env) {
    std::string cmd = "cd '" + dir.string() + "' && env HAULWAY_PLATFORM=headless " + env + " '" +
                      HAULWAY_BINARY_DIR + "/haulway' >out.txt 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const char* name) {
    std::ifstream f(dir / name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }

  fs::path dir;
};

TEST_F(HeadlessRun, RunsTheFramesAndExitsWithoutConfiguration) {
  EXPECT_EQ(run("HAULWAY_FRAMES=200"), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / "error.log"));
}

TEST_F(HeadlessRun, RunsTheFramesAndExitsWithConfiguration) {
  write("truck.ini", "[ENV]\nxres=640\nyres=480\nmouse=on\n[RENDER]\nclear=3\nstatistic=on\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=200"), 0) << read("out.txt");
  EXPECT_FALSE(fs::exists(dir / "error.log"));
}

TEST_F(HeadlessRun, EndsEvenWhenTheJoystickDrivesThePointer) {
  // The ring is never drained then, so Alt+F4 cannot end it: the window is closed instead.
  write("truck.ini", "[ENV]\nmouse=joystick\n");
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

TEST_F(HeadlessRun, ImpossibleWindowSizesFallBackOrStopByName) {
  // A mode the driver cannot have falls back to the default mode silently.
  write("truck.ini", "[ENV]\nxres=0\nyres=-4\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=5"), 0) << read("out.txt");
  // A stretch that no screen holds stops the program naming the configuration file.
  write("truck.ini", "[ENV]\nxstretch=2000000000\n");
  EXPECT_EQ(run("HAULWAY_FRAMES=5"), 1);
  EXPECT_NE(read("error.log").find("truck.ini"), std::string::npos) << read("out.txt");
}
