// worldgen <folder> [--seed N] [--list]: writes the default world into the folder; --list prints
// the files written, one a line, for a check that the world is whole.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/worldgen/output.h"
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
        const worldgen::GeneratedWorld world = worldgen::generate_world(folder, seed);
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
