// The windowed game (the SDL back-end) on an X server of the test's own, which then goes away as
// at a logout, or its window destroyed by another program, or a termination asked for: the game ends
// at once, as its quit ends it, leaving what a quit leaves (the race's recording written whole, the
// player's settings and profile whole).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.h"
#include "tests/sanitized_build.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An X server that picks a free display itself, its screen kept in a file.
class LosableDisplay {
public:
    ~LosableDisplay() { end(); }
    bool start(const fs::path& fbdir)
    {
        fbdir_ = fbdir;
        fs::create_directories(fbdir);
        int pipe[2];
        if (::pipe(pipe) != 0) return false;
        const std::string fd = std::to_string(pipe[1]), fb = fbdir.string();
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-fbdir", fb.c_str(),
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawnp(&pid_, "Xvfb", &quiet, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        ::close(pipe[1]);
        char c;
        while (spawned && ::read(pipe[0], &c, 1) == 1 && c != '\n') number_ += c;
        ::close(pipe[0]);
        if (!spawned) pid_ = 0;
        return !number_.empty();
    }
    std::string name() const { return ":" + number_; }
    // Whether anything but black is on the screen (the game's window drawn).
    bool shows_something() const
    {
        std::ifstream in(fbdir_ / "Xvfb_screen0", std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t i = 4096; i < b.size(); ++i)
            if (b[i] != 0) return true;
        return false;
    }
    void end()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string number_;
    fs::path fbdir_;
};

// The game in `dir`, windowed on `display`, with the environment settings given ("NAME=value"). An
// alarm ends it after `limit` seconds, whatever holds it: a game that never ends fails the case.
pid_t start_game(const fs::path& dir, const std::string& display, const std::vector<std::string>& settings,
                 unsigned limit)
{
    const std::string binary = std::string(HAULWAY_BINARY_DIR) + "/haulway";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string name = std::string(*e).substr(0, std::string(*e).find('='));
        if (name.rfind("HAULWAY_", 0) != 0 && name != "DISPLAY" && name != "WAYLAND_DISPLAY") env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + display);
    // The OpenGL device draws through the software rasterizer the X server offers.
    env.push_back("GALLIUM_DRIVER=llvmpipe");
    env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = (dir / "out.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::alarm(limit);  // kept across the exec
        const char* argv[] = {binary.c_str(), nullptr};
        ::execve(binary.c_str(), const_cast<char* const*>(argv), envp.data());
        ::_exit(127);
    }
    return pid;
}

// The game's exit status, or -1 when something else ended it (the alarm, a signal).
int finish(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Far past the time a case takes, also under the sanitizers: only a held game reaches it.
constexpr unsigned kLimit = 240;

// A player at the window: keys and clicks through the X server's test extension, and the game's
// own F5 picture as the sign that it has taken what came before (the key is read only once the
// game's frames run again, after a load).
class WindowPlayer {
public:
    WindowPlayer(std::string display, fs::path folder) : display_(std::move(display)), folder_(std::move(folder)) {}
    static bool available() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }
    void keys(const std::string& names) { xdotool("key --delay 150 " + names); }
    void type(const std::string& text) { xdotool("type --delay 150 " + text); }
    // A click at a point of the game's 640 x 480 frame.
    void click(int x, int y)
    {
        xdotool("search --name Haulway mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
    }
    // Another program destroys the game's window (the connection stays).
    void destroy_window() { xdotool("search --name Haulway windowclose %@"); }
    // F5 until a new picture shows a scene (a load's own frames are black through the device);
    // false when none came within the time. F5s sent while the game loads are all taken once it
    // runs again: their pictures are let in before the next step.
    bool picture(std::chrono::seconds within)
    {
        size_t before = pictures();
        const auto until = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < until) {
            keys("F5");
            for (int i = 0; i < 10 && pictures() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (pictures() == before) continue;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (last_picture_shows_something()) return true;
            before = pictures();
        }
        return false;
    }

private:
    // Whether the newest picture shows a scene rather than one flat colour.
    bool last_picture_shows_something() const
    {
        std::error_code none;
        fs::path newest;
        for (fs::directory_iterator it(folder_ / "F5DIR", none), end; !none && it != end; it.increment(none))
            if (newest.empty() || it->path().filename() > newest.filename()) newest = it->path();
        std::ifstream in(newest, std::ios::binary);
        const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool seen[256] = {};
        int kinds = 0;
        for (size_t i = 18; i < b.size(); ++i)
            if (!seen[uint8_t(b[i])]) seen[uint8_t(b[i])] = true, ++kinds;
        return kinds > 16;
    }

    void xdotool(const std::string& args)
    {
        const std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(cmd.c_str());
    }
    size_t pictures() const
    {
        std::error_code none;
        size_t n = 0;
        for (fs::directory_iterator it(folder_ / "F5DIR", none), end; !none && it != end; it.increment(none)) ++n;
        return n;
    }
    std::string display_;
    fs::path folder_;
};

// How the game is made to end.
enum class Ending { displayGoes, windowDestroyed, terminated };

// Where the player is when the display goes: straight in a race, or through the front end.
struct Place {
    const char* name;
    bool opengl;
    Ending ending;
    bool straightRace;
    void (*way)(WindowPlayer&);  // from the main menu (none for a straight race)
    const char* route = "circuit";  // a straight race's, with its rivals
    int rivals = 4;
    int depth = 0;  // the software frame's colour depth (cres), else the world's own
};

class DisplayLoss : public ::testing::TestWithParam<Place> {};

// Each step of the way waits for the game (a route's load, the sanitizer build's pace).
constexpr std::chrono::seconds kStep{90};

}  // namespace

// The window is lost with the player in a race, the town, a replay or the main menu, drawn in
// software or through the OpenGL device: the game ends with status 0, says why, touches nothing
// freed on its way out (the sanitizer build reports any such touch), and leaves its files whole.
TEST_P(DisplayLoss, TheGameEndsAsAtAQuitWhenItsDisplayGoesOrItIsAskedToEnd)
{
    const Place c = GetParam();
    if (!WindowPlayer::available()) GTEST_SKIP() << "no xdotool to play the window with";
    test_world::GameFolder folder(std::string("display_loss_") + c.name);
    if (!c.straightRace && !fs::exists(folder / "demo.tr")) GTEST_SKIP() << "no world from the generator's program";
    if (c.opengl)
        folder.set_ini_keys({"cres=2", "d3d=on", "f5f6f7=on"});
    else
        folder.set_ini_keys({"d3d=off", "f5f6f7=on"});  // the world's own depth
    if (c.depth) folder.set_ini_keys({"cres=" + std::to_string(c.depth)});
    if (c.straightRace) folder.set_ini_keys({"aicar=" + std::to_string(c.rivals)});
    const std::string settings = folder.read("truck.ini");
    std::vector<std::string> env;
    if (c.straightRace) {
        env = {std::string("HAULWAY_START=race:") + c.route, "HAULWAY_RECORD=race.tr"};
    } else {
        // The first start asks for a driver at once: without the intro the window's first frame
        // is that screen, ready for the name.
        fs::remove(folder / "intro.avi");
        folder.write("tr.tr", folder.read("demo.tr"));  // what the town's REPLAY plays
    }
    LosableDisplay display;
    if (!display.start(folder / "screen")) GTEST_SKIP() << "no Xvfb to run the window on";
    const pid_t game = start_game(folder.path(), display.name(), env, kLimit);
    ASSERT_GT(game, 0);
    WindowPlayer player(display.name(), folder.path());
    bool there = player.picture(kStep);
    if (!c.straightRace && there) {
        player.type("TOM");
        player.keys("Return");
        there = player.picture(kStep);  // the main menu
        if (there && c.way) {
            c.way(player);
            // The next frame starts the load: the pictures then wait for it.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            there = player.picture(kStep);
        }
    }
    EXPECT_TRUE(there) << "the game never showed the place";
    // A few seconds there: a race's world parts load and its recording grows.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(display.shows_something());
    if (c.ending == Ending::displayGoes)
        display.end();
    else if (c.ending == Ending::windowDestroyed)
        player.destroy_window();
    else
        ::kill(game, SIGTERM);
    const int status = finish(game);
    display.end();
    const std::string out = folder.read("out.txt");
    EXPECT_EQ(status, 0) << out.substr(0, 6000);
    EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(sanitizer_report_at(out), 6000);
    if (c.ending == Ending::displayGoes) {
        EXPECT_NE(out.find("The display is gone: the game ends as at a quit."), std::string::npos) << out;
    } else if (c.ending == Ending::windowDestroyed) {
        EXPECT_NE(out.find("The game's window is gone: the game ends as at a quit."), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(folder / "error.log")) << folder.read("error.log");
    if (c.straightRace) {
        EXPECT_EQ(folder.read("truck.ini"), settings);
        // The race's recording is written as the quit writes it.
        EXPECT_FALSE(fs::exists(folder / "race.tr.part"));
        EXPECT_GT(fs::exists(folder / "race.tr") ? fs::file_size(folder / "race.tr") : 0u, 1000u);
    } else {
        // The driver made at the first start is whole, and the settings name it.
        EXPECT_EQ(fs::exists(folder / "TOM.pl") ? fs::file_size(folder / "TOM.pl") : 0u, 40300u);
        EXPECT_NE(folder.read("truck.ini").find("lastp=TOM"), std::string::npos) << folder.read("truck.ini");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, DisplayLoss,
    ::testing::Values(Place{"software_race", false, Ending::displayGoes, true, nullptr},
                      Place{"software_race_terminated", false, Ending::terminated, true, nullptr},
                      Place{"opengl_race", true, Ending::displayGoes, true, nullptr},
                      // Every route's trees and lamps drawn by the device, alone and with seven rivals.
                      Place{"opengl_circuit_alone", true, Ending::displayGoes, true, nullptr, "circuit", 0},
                      Place{"opengl_night_7", true, Ending::displayGoes, true, nullptr, "night", 7},
                      Place{"opengl_count_7", true, Ending::displayGoes, true, nullptr, "count", 7},
                      Place{"opengl_mount_7", true, Ending::displayGoes, true, nullptr, "mount", 7},
                      Place{"opengl_trial_alone", true, Ending::displayGoes, true, nullptr, "trial", 0},
                      Place{"opengl_main_menu", true, Ending::displayGoes, false, nullptr},
                      // The main menu's third button, QUICK RACE.
                      Place{"opengl_quick_race", true, Ending::displayGoes, false, [](WindowPlayer& p) { p.keys("Down Down Return"); }},
                      // NEW GAME, and its NEW: the town.
                      Place{"opengl_town", true, Ending::displayGoes, false,
                            [](WindowPlayer& p) {
                                p.keys("Return");
                                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                p.click(350, 125);
                            }},
                      // The town's menu opens on MAIN MENU; REPLAY stands two below it.
                      Place{"opengl_town_replay", true, Ending::displayGoes, false, [](WindowPlayer& p) {
                                p.keys("Return");
                                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                p.click(350, 125);
                                std::this_thread::sleep_for(std::chrono::seconds(1));
                                p.picture(kStep);
                                p.keys("Escape Down Down Return");
                            }},
                      // Another program destroys the window: drawing in software at each depth, and
                      // through the OpenGL device in three races, the main menu and the town.
                      Place{"software_8bit_window_destroyed", false, Ending::windowDestroyed, true, nullptr, "circuit", 4, 1},
                      Place{"software_16bit_window_destroyed", false, Ending::windowDestroyed, true, nullptr, "circuit", 4, 2},
                      Place{"software_32bit_window_destroyed", false, Ending::windowDestroyed, true, nullptr, "circuit", 4, 3},
                      Place{"opengl_race_window_destroyed", true, Ending::windowDestroyed, true, nullptr},
                      Place{"opengl_night_window_destroyed", true, Ending::windowDestroyed, true, nullptr, "night", 7},
                      Place{"opengl_mount_window_destroyed", true, Ending::windowDestroyed, true, nullptr, "mount", 7},
                      Place{"opengl_main_menu_window_destroyed", true, Ending::windowDestroyed, false, nullptr},
                      Place{"opengl_town_window_destroyed", true, Ending::windowDestroyed, false,
                            [](WindowPlayer& p) {
                                p.keys("Return");
                                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                p.click(350, 125);
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

// A child of the process, or 0 (SDL shows the window system's message box from a copy of the
// game).
pid_t child_of(pid_t parent)
{
    std::error_code none;
    for (fs::directory_iterator it("/proc", none), end; !none && it != end; it.increment(none)) {
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid: the name may hold spaces, so the fields after its ')' are read.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            return pid_t(std::stol(it->path().filename().string()));
    }
    return 0;
}

bool has_child(pid_t parent) { return child_of(parent) != 0; }

// Whether the process runs still (an ended one the system has not yet reaped counts as ended).
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return false;
    char state = 0;
    return std::sscanf(line.c_str() + line.rfind(')') + 1, " %c", &state) == 1 && state != 'Z' && state != 'X';
}

// A race whose circuit world part ahead of the grid is damaged, recorded, in a window: started, and
// waited on until its fatal error's box is up (the error logged and the box's copy of the game
// running). Returns the game's process, or nothing when there is no Xvfb to run the window on.
std::optional<pid_t> race_under_a_fatal_errors_box(test_world::GameFolder& folder, LosableDisplay& display, bool opengl)
{
    const std::string part = "circuit/circ2_005.b3d";
    folder.write(part, folder.read(part).substr(0, 200));
    folder.set_ini_keys({"cres=2", opengl ? "d3d=on" : "d3d=off"});
    if (!display.start(folder / "screen")) return std::nullopt;
    const pid_t game = start_game(folder.path(), display.name(),
                                  {"HAULWAY_START=race", "HAULWAY_DRIVER=computer", "HAULWAY_RECORD=race.tr"}, kLimit);
    const auto until = std::chrono::steady_clock::now() + kStep;
    while (game > 0 && !(fs::exists(folder / "error.log") && has_child(game)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return game;
}

// A fatal error inside a race's frame (the circuit's world part ahead of the grid is damaged) shows
// its box; the display goes while the box waits for its OK. The window system's box is shown from
// a copy of the game, which meets the lost connection too: the game ends with the error's status,
// neither hanging on that copy nor ending as at a quit, and its recording is whole.
TEST(DisplayLoss, ADisplayGoneUnderAFatalErrorsBoxEndsTheGameWithTheErrorsStatus)
{
    for (const bool opengl : {false, true}) {
        SCOPED_TRACE(opengl ? "OpenGL" : "software");
        test_world::GameFolder folder(std::string("display_loss_fatal_box_") + (opengl ? "gl" : "sw"));
        LosableDisplay display;
        const std::optional<pid_t> started = race_under_a_fatal_errors_box(folder, display, opengl);
        if (!started) GTEST_SKIP() << "no Xvfb to run the window on";
        const pid_t game = *started;
        ASSERT_GT(game, 0);
        EXPECT_TRUE(has_child(game)) << "no box came";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        display.end();
        const int status = finish(game);
        const std::string out = folder.read("out.txt");
        EXPECT_EQ(status, 1) << out.substr(0, 6000);
        EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(sanitizer_report_at(out), 6000);
        EXPECT_EQ(folder.count("error.log", "The scene file \"circuit\\circ2_005.b3d\" is bad"), 1)
            << folder.read("error.log");
        EXPECT_FALSE(fs::exists(folder / "race.tr.part"));
        EXPECT_GT(fs::exists(folder / "race.tr") ? fs::file_size(folder / "race.tr") : 0u, 1000u);
    }
}

// A termination asked for while a fatal error's box waits for its OK (the circuit's world part ahead
// of the grid is damaged): the box's copy of the game goes with the game, at once, and the game
// closes its recording whole before the signal ends it, as the OK would have it closed.
TEST(DisplayLoss, ATerminationUnderAFatalErrorsBoxTakesTheBoxAlongAndLeavesTheRecordingWhole)
{
    const struct {
        const char* what;
        int signal;
        bool opengl;
    } cases[] = {{"SIGTERM, software", SIGTERM, false}, {"SIGINT, OpenGL", SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_world::GameFolder folder(std::string("display_loss_box_signal_") + (c.opengl ? "gl" : "sw"));
        LosableDisplay display;
        const std::optional<pid_t> started = race_under_a_fatal_errors_box(folder, display, c.opengl);
        if (!started) GTEST_SKIP() << "no Xvfb to run the window on";
        const pid_t game = *started;
        ASSERT_GT(game, 0);
        const pid_t box = child_of(game);
        EXPECT_NE(box, 0) << "no box came";
        // The box on the screen, waiting.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ::kill(game, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(game, &status, 0), game);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
            << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status)) : "another signal");
        // The box's copy, left to the system once the game has ended, is gone within moments.
        for (int i = 0; i < 50 && box && running(box); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool boxStayed = box && running(box);
        if (boxStayed) ::kill(box, SIGKILL);
        EXPECT_FALSE(boxStayed) << "the box stayed on the screen";
        display.end();
        const std::string out = folder.read("out.txt");
        EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(sanitizer_report_at(out), 6000);
        EXPECT_FALSE(fs::exists(folder / "race.tr.part"));
        EXPECT_GT(fs::exists(folder / "race.tr") ? fs::file_size(folder / "race.tr") : 0u, 1000u);
    }
}
