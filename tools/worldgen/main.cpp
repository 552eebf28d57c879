// worldgen <folder> [--seed N]: writes the default world into the folder.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/worldgen/worldgen.h"

int main(int argc, char** argv) {
    std::string folder;
    uint64_t seed = worldgen::kDefaultSeed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            const char* text = argv[++i];
            seed = std::strtoull(text, &end, 0);
            if (end == text || *end != '\0') {
                std::fprintf(stderr, "worldgen: the seed \"%s\" is not a number\n", text);
                return 2;
            }
        } else if (folder.empty() && arg.rfind("--", 0) != 0) {
            folder = arg;
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: worldgen <folder> [--seed N]\n");
        return 2;
    }
    try {
        const worldgen::GeneratedWorld world = worldgen::generate_world(folder, seed);
        std::printf("worldgen: %zu files written to %s\n", world.files.size(), folder.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worldgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
