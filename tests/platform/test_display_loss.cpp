// The windowed game (the SDL back-end) on an X server of the test's own, which then goes away as
// at a logout, or a termination asked for: the game ends at once, as its quit ends it, leaving what
// a quit leaves (the race's recording written whole, the player's settings untouched).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The game in `dir`, windowed on `display`, straight into the circuit's race, recording it. An
// alarm ends it after `limit` seconds, whatever holds it: a game that never ends fails the case.
pid_t start_game(const fs::path& dir, const std::string& display, unsigned limit)
{
    const std::string binary = std::string(HAULWAY_BINARY_DIR) + "/haulway";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string name = std::string(*e).substr(0, std::string(*e).find('='));
        if (name.rfind("HAULWAY_", 0) != 0 && name != "DISPLAY" && name != "WAYLAND_DISPLAY") env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("HAULWAY_START=race");
    env.push_back("HAULWAY_RECORD=race.tr");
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

constexpr unsigned kLimit = 120;  // far past the few seconds a case takes: only a held game reaches it

}  // namespace

TEST(DisplayLoss, TheGameEndsAsAtAQuitWhenItsDisplayGoesOrItIsAskedToEnd)
{
    if (kSanitizedBuild) GTEST_SKIP() << "the real program's ending is checked in the plain build";
    const struct {
        const char* what;
        bool displayGoes;  // else SIGTERM
        const char* said;  // on stderr
    } cases[] = {
        {"the X server ends", true, "The display is gone: the game ends as at a quit."},
        {"a termination is asked for", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_world::GameFolder folder(std::string("display_loss_") + (c.displayGoes ? "x" : "term"));
        const std::string settings = folder.read("truck.ini");
        LosableDisplay display;
        if (!display.start(folder / "screen")) GTEST_SKIP() << "no Xvfb to run the window on";
        const pid_t game = start_game(folder.path(), display.name(), kLimit);
        ASSERT_GT(game, 0);
        // The window shows the race: its loading picture, then a few seconds of driving.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!display.shows_something() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(6));
        if (c.displayGoes)
            display.end();
        else
            ::kill(game, SIGTERM);
        EXPECT_EQ(finish(game), 0) << folder.read("out.txt");
        display.end();
        EXPECT_NE(folder.read("out.txt").find(c.said), std::string::npos) << folder.read("out.txt");
        EXPECT_EQ(folder.read("truck.ini"), settings);
        EXPECT_FALSE(fs::exists(folder / "error.log")) << folder.read("error.log");
        // The race's recording is written as the quit writes it.
        EXPECT_GT(fs::exists(folder / "race.tr") ? fs::file_size(folder / "race.tr") : 0u, 1000u);
    }
}
