// The default world: every file the game reads, written deterministically from a seed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace worldgen {

inline constexpr uint64_t kDefaultSeed = 0x4841554C57415931ull;

// Names of the files written, relative to the folder ('/' between folders).
namespace files {
inline constexpr const char* kIni = "truck.ini";
inline constexpr const char* kNetTable = "net.cfg";
inline constexpr const char* kPalette = "common.plm";
inline constexpr const char* kMenuFont = "menu.fon";
inline constexpr const char* kLargeFont = "large.fon";
// The cockpit's font for its readings.
inline constexpr const char* kDebugFont = "d1.sft";
inline constexpr const char* kLoadScreens = "load.res";
// The title pictures, by the names of the program's title bitmaps (Russian, English).
inline constexpr const char* kTitleRussian = "TITLEBMP.bmp";
inline constexpr const char* kTitleEnglish = "TITLEBMPE.bmp";
inline constexpr const char* kCircuitScene = "circuit/circ.b3d";
inline constexpr const char* kCircuitResources = "circuit/circ.res";
inline constexpr const char* kCircuitScene16 = "circuit/circ2.b3d";
inline constexpr const char* kCircuitResources16 = "circuit/circ2.res";
inline constexpr const char* kCircuitResourcesAccel = "circuit/circ3.res";
}  // namespace files

struct GeneratedWorld {
    std::vector<std::string> files;  // every file written, in writing order
};

// `circuit_written`, when given, is called once every file a race on the circuit reads is written,
// before the rest (the generator records its demonstration meanwhile).
GeneratedWorld generate_world(const std::filesystem::path& folder, uint64_t seed = kDefaultSeed,
                              const std::function<void()>& circuit_written = {});

}  // namespace worldgen
