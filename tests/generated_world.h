// The default world for tests that play on it: the runner's shared one, else generated once per test
// program into a folder of its own; copied wherever a test asks. Every test gets the same bytes either way.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "shared_world.h"
#include "tools/worldgen/worldgen.h"

namespace test_world {

inline void copy_default_world(const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    struct Original {
        fs::path folder;
        Original()
        {
            char pattern[] = "/tmp/haulway-world-XXXXXX";
            if (!mkdtemp(pattern)) throw std::runtime_error("no folder for the default world");
            folder = pattern;
            worldgen::generate_world(folder);
        }
        ~Original()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    };
    if (copy_shared_default_world(to)) return;
    static const Original world;
    fs::copy(world.folder, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace test_world
