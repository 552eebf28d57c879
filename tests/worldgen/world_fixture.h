// The default world generated once per test program into a temporary folder (or copied from the
// one the runner generated for every program), and small readers of what it wrote.
#pragma once
#include <cstdint>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shared_world.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/worldgen.h"

namespace worldgen_test {

inline std::filesystem::path fresh_folder(const std::string& tag) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("haulway-worldgen-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Generated on first use; removed again when the test program ends.
inline const std::filesystem::path& world() {
    struct Folder {
        std::filesystem::path path;
        Folder() : path(fresh_folder("default")) {
            if (!test_world::copy_shared_default_world(path)) worldgen::generate_world(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// A place's route as the generator builds it for the default world, built once.
inline const worldgen::Route& route_of(const worldgen::Place& place) {
    static std::map<std::string, std::unique_ptr<worldgen::Route>> built;
    auto& route = built[place.scene];
    if (!route) route = std::make_unique<worldgen::Route>(place.plan(), worldgen::kDefaultSeed);
    return *route;
}
inline const worldgen::Route& circuit() { return route_of(worldgen::places().at(1)); }
// A place's scene files: the 8-bit software renderer's and the other renderers'.
inline std::string scene_file(const worldgen::Route& route, const worldgen::SceneVariant& variant) {
    return route.plan().folder + "/" + variant.module + ".b3d";
}
inline const worldgen::SceneVariant kSoftware{"circ", false}, kHardware{"circ2", true};

// The rooms of a route that stand in world parts, in the order the road enters them.
inline std::vector<int> part_rooms(const worldgen::Route& route) {
    std::vector<int> out;
    for (int k : route.summary().room_order)
        if (route.in_world_part(k)) out.push_back(k);
    return out;
}

// In blocks: the resource files run to megabytes, which a character at a time reads slowly in the
// unoptimised test code of the sanitizer build (minutes for the tests that read every route's).
inline std::vector<uint8_t> read_file(const std::filesystem::path& p) {
    constexpr size_t kBlock = size_t{1} << 20;
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes;
    for (size_t got = 0;;) {
        bytes.resize(got + kBlock);
        in.read(reinterpret_cast<char*>(bytes.data() + got), std::streamsize(kBlock));
        got += size_t(in.gcount());
        if (!in) {
            bytes.resize(got);
            return bytes;
        }
    }
}

inline std::string read_text(const std::filesystem::path& p) {
    const auto bytes = read_file(p);
    return std::string(bytes.begin(), bytes.end());
}

// sections -> keys -> values of a generated INI file (its own writer's plain form).
using Ini = std::map<std::string, std::map<std::string, std::string>>;
inline Ini parse_ini(const std::string& text) {
    Ini ini;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            ini[section];
            continue;
        }
        const auto eq = line.find('=');
        if (eq != std::string::npos) ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return ini;
}

// Items of a packed resource description.
struct ResItem {
    std::string section, line;
    std::vector<uint8_t> data;
};
inline std::vector<ResItem> parse_res(const std::vector<uint8_t>& b) {
    std::vector<ResItem> items;
    size_t pos = 0;
    auto cstr = [&]() {
        std::string s;
        while (pos < b.size() && b[pos] != 0) s += static_cast<char>(b[pos++]);
        if (pos >= b.size()) throw std::runtime_error("line without its end");
        ++pos;
        return s;
    };
    while (pos < b.size()) {
        std::istringstream kw(cstr());
        std::string keyword;
        int count = -1;
        kw >> keyword >> count;
        if (count < 0) throw std::runtime_error("keyword line without a count");
        const bool files = keyword != "MATERIALS" && keyword != "COLORS" && keyword != "SOUNDS" && keyword != "EFFECTS";
        for (int i = 0; i < count; ++i) {
            ResItem item{keyword, cstr(), {}};
            if (files) {
                if (pos + 4 > b.size()) throw std::runtime_error("no file length");
                const uint32_t len = b[pos] | (b[pos + 1] << 8) | (b[pos + 2] << 16) | (static_cast<uint32_t>(b[pos + 3]) << 24);
                pos += 4;
                if (pos + len > b.size()) throw std::runtime_error("file data past the end");
                item.data.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + len));
                pos += len;
            }
            items.push_back(std::move(item));
        }
    }
    return items;
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

}  // namespace worldgen_test
