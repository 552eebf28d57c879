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

// A stopped run takes its unfinished file with it; the files it completed stay whole.
extern "C" void stop_run(int signal_number) {
    worldgen::Output::discard_unfinished();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The demonstration: the game's own recording of its first race (the circuit, the rivals of the
// world's settings, the player's truck on the last slot driven round the circuit by the computer's
// driver), played headless in the world folder by the game's program beside this one. The game's
// other traces of the run (its logs) are taken away again and truck.ini is left as it was. True
// when "demo.tr" was made.
constexpr int kDemoFrames = 6900;  // the start and a lap of the circuit, some three minutes of race
bool make_demonstration(const std::filesystem::path& folder, const char* self) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path game = fs::canonical(fs::path(self), error).parent_path() / "haulway";
    if (error || !fs::exists(game)) return false;
    const fs::path ini = folder / "truck.ini";
    std::ifstream keep_in(ini, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(keep_in)), std::istreambuf_iterator<char>());
    keep_in.close();
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(folder)) before.push_back(e.path());
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 1), dup2(quiet, 2);
        setenv("HAULWAY_PLATFORM", "headless", 1);
        setenv("HAULWAY_START", "race", 1);
        setenv("HAULWAY_RECORD", "demo.tr", 1);
        setenv("HAULWAY_FRAMES", std::to_string(kDemoFrames).c_str(), 1);
        setenv("HAULWAY_DRIVER", "computer", 1);
        unsetenv("HAULWAY_INPUT");
        unsetenv("HAULWAY_AUDIO_OUT");
        execl(game.c_str(), "haulway", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Whatever its exit status says (a build under a leak checker reports at exit), a run that ended
    // by itself closed its recording whole.
    const bool ran = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "demo.tr" && std::find(before.begin(), before.end(), e.path()) == before.end())
            fs::remove_all(e.path(), error);
    std::ofstream(ini, std::ios::binary) << kept;
    if (!ran) fs::remove(folder / "demo.tr", error);
    return ran && fs::exists(folder / "demo.tr");
}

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
        worldgen::GeneratedWorld world = worldgen::generate_world(folder, seed);
        if (make_demonstration(folder, argv[0]))
            world.files.push_back("demo.tr");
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
