// The default world for tests that play on it: the runner's shared one, else generated once per test
// program into a folder of its own; copied wherever a test asks. Every test gets the same bytes either way.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared_world.h"
#include "tools/worldgen/worldgen.h"

namespace test_world {

// The folder holding the default world that tests copy; never written to.
inline const std::filesystem::path& default_world_folder()
{
    namespace fs = std::filesystem;
    struct Original {
        fs::path folder;
        bool owned = false;
        Original()
        {
            if (const auto shared = shared_default_world()) {
                folder = *shared;
                return;
            }
            char pattern[] = "/tmp/haulway-world-XXXXXX";
            if (!mkdtemp(pattern)) throw std::runtime_error("no folder for the default world");
            folder = pattern;
            owned = true;
            worldgen::generate_world(folder);
        }
        ~Original()
        {
            std::error_code ignored;
            if (owned) fs::remove_all(folder, ignored);
        }
    };
    static const Original world;
    return world.folder;
}

inline void copy_default_world(const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::copy(default_world_folder(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The text of a truck.ini with keys given new values ("key=value" lines); a key the text lacks is
// left out.
inline std::string with_ini_keys(const std::string& ini, const std::vector<std::string>& lines)
{
    std::map<std::string, std::string> values;
    for (const std::string& line : lines)
        if (const size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    std::istringstream file(ini);
    std::string text;
    for (std::string line; std::getline(file, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && values.count(line.substr(0, eq)))
            line = line.substr(0, eq + 1) + values[line.substr(0, eq)];
        text += line + "\n";
    }
    return text;
}

}  // namespace test_world
