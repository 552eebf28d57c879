// worldgen <folder> [--seed N] [--list]: writes the default world into the folder; --list prints
// the files written, one a line, for a check that the world is whole. When the game's program
// stands beside the generator's, it then races the world's circuit headless and keeps the
// recording as the demonstration ("demo.tr").
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/worldgen/formats/output.h"
#include "tools/worldgen/worldgen.h"

namespace {

// A seed is a whole number that fits 64 bits, in decimal or with 0x in hexadecimal.
bool parse_seed(const char* text, uint64_t& seed) {
    if (text[0] < '0' || text[0] > '9') return false;  // no sign, no leading blanks
    char* end = nullptr;
    errno = 0;
    seed = std::strtoull(text, &end, 0);
    return end != text && *end == '\0' && errno == 0;
}

// The demonstration's recording game, while it runs (0 otherwise).
volatile pid_t demonstration_game = 0;
constexpr const char* kDemoFile = "demo.tr";
// The recording the game writes before it is whole, by its full name (a signal handler's).
char demonstration_part[4096];

// Stops the recording game if it still runs and removes what it had begun; safe in a signal handler.
void stop_demonstration() {
    if (const pid_t game = demonstration_game; game > 0) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
        unlink(demonstration_part);
        demonstration_game = 0;
    }
}

// A stopped run takes its unfinished file with it; the files it completed stay whole. A recording
// game still running is stopped too, and the recording it had begun goes with it.
extern "C" void stop_run(int signal_number) {
    worldgen::Output::discard_unfinished();
    stop_demonstration();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The demonstration: the game's own recording of its first race (the circuit, the rivals of the
// world's settings, the player's truck on the last slot driven round the circuit by the computer's
// driver), played headless in the world folder by the game's program beside this one, without
// drawing the scene (the race and its recording are the same drawn or not). It starts as soon as
// the circuit's files are written and runs while the rest of the world is made: a race on the
// circuit reads nothing written after them.
constexpr int kDemoFrames = 6900;  // the start and a lap of the circuit, some three minutes of race
class Demonstration {
public:
    Demonstration(std::filesystem::path folder, const char* self) : folder_(std::move(folder)) {
        std::error_code error;
        game_ = std::filesystem::canonical(std::filesystem::path(self), error).parent_path() / "haulway";
        if (error || !std::filesystem::exists(game_)) game_.clear();
        const std::string part = (folder_ / kDemoFile).string() + ".part";
        if (part.size() >= sizeof demonstration_part) game_.clear();
        else std::snprintf(demonstration_part, sizeof demonstration_part, "%s", part.c_str());
    }
    // A run that fails on its way leaves no game recording behind it.
    ~Demonstration() { stop_demonstration(); }

    // Starts the recording game, once the circuit's files are written.
    void start() {
        if (game_.empty()) return;
        std::ifstream keep_in(folder_ / "truck.ini", std::ios::binary);
        kept_ini_.assign(std::istreambuf_iterator<char>(keep_in), std::istreambuf_iterator<char>());
        for (const auto& e : std::filesystem::directory_iterator(folder_)) before_.push_back(e.path());
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(folder_.c_str()) != 0) _exit(127);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 1), dup2(quiet, 2);
            setenv("HAULWAY_PLATFORM", "headless", 1);
            setenv("HAULWAY_START", "race", 1);
            setenv("HAULWAY_RECORD", kDemoFile, 1);
            setenv("HAULWAY_FRAMES", std::to_string(kDemoFrames).c_str(), 1);
            setenv("HAULWAY_DRIVER", "computer", 1);
            setenv("HAULWAY_DRAW", "off", 1);
            unsetenv("HAULWAY_INPUT");
            unsetenv("HAULWAY_AUDIO_OUT");
            execl(game_.c_str(), "haulway", static_cast<char*>(nullptr));
            _exit(127);
        }
        demonstration_game = child;
    }

    // Waits for the recording game; the game's other traces of the run (its logs) are taken away
    // again (what the folder held before and what the generator wrote stay) and truck.ini is left
    // as the generator wrote it. True when "demo.tr" was made.
    bool finish(const std::vector<std::string>& written) {
        namespace fs = std::filesystem;
        const pid_t child = demonstration_game;
        if (child <= 0) return false;
        int status = 0;
        // Whatever its exit status says (a build under a leak checker reports at exit), a run that
        // ended by itself closed its recording whole.
        const bool ran = waitpid(child, &status, 0) == child && WIFEXITED(status);
        demonstration_game = 0;
        std::vector<fs::path> kept = before_;
        kept.push_back(folder_ / kDemoFile);
        for (const std::string& name : written) kept.push_back(folder_ / fs::path(name).begin()->string());
        std::error_code error;
        for (const auto& e : fs::directory_iterator(folder_))
            if (std::find(kept.begin(), kept.end(), e.path()) == kept.end()) fs::remove_all(e.path(), error);
        std::ofstream(folder_ / "truck.ini", std::ios::binary) << kept_ini_;
        if (!ran) fs::remove(folder_ / kDemoFile, error);
        return ran && fs::exists(folder_ / kDemoFile);
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path game_;
    std::string kept_ini_;
    std::vector<std::filesystem::path> before_;  // what the folder held when the game started
};

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    uint64_t seed = worldgen::kDefaultSeed;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") {
            list = true;
        } else if (arg == "--seed" && i + 1 < argc) {
            const char* text = argv[++i];
            if (!parse_seed(text, seed)) {
                std::fprintf(stderr, "worldgen: the seed \"%s\" is not a number\n", text);
                return 1;
            }
        } else if (folder.empty() && arg.rfind("--", 0) != 0) {
            folder = arg;
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: worldgen <folder> [--seed N] [--list]\n");
        return 2;
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, stop_run);
    try {
        Demonstration demonstration(folder, argv[0]);
        worldgen::GeneratedWorld world = worldgen::generate_world(folder, seed, [&] { demonstration.start(); });
        if (demonstration.finish(world.files))
            world.files.push_back(kDemoFile);
        else if (!list)
            std::printf("worldgen: no demonstration recorded (the game's program is not beside this one)\n");
        if (list)
            for (const std::string& name : world.files) std::printf("%s\n", name.c_str());
        else
            std::printf("worldgen: %zu files written to %s\n", world.files.size(), folder.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worldgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
