// The common palette of the default world and its palette file ("PLM" with colour, fog and
// intensity tables in the 8-bit form).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace worldgen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Palette entries by role. Entries 0-7 are the engine's base colours; 8 is the fog colour that
// the environment and the RENDER fog key use by default.
namespace pal {
inline constexpr int kBlack = 0, kWhite = 4, kRed = 5, kBlue = 7, kFog = 8;
inline constexpr int kMarkWhite = 9, kMarkYellow = 10, kKerbRed = 11, kOrange = 12, kGlass = 13,
                     kLamp = 14, kTailRed = 15;
// Ramps of 32 or 16 shades, darkest first.
inline constexpr int kGrey = 16, kGreen = 48, kBrown = 80, kBrick = 112, kSky = 144;
inline constexpr int kCloud = 176, kYellow = 192, kTruckBlue = 208, kBeige = 224, kMetal = 240,
                     kPaint = 248;
// The sun's glare in an 8-bit picture whitens entries 8 to this one and darkens those above it
// (the race's range end). The sky's pictures take their colours from the whitened entries, so
// that the whole sky pales with the rest of the view rather than its deep blue turning dark.
inline constexpr int kGlareWhitened = 215;
}  // namespace pal

class Palette {
public:
    Palette();
    const std::array<Rgb, 256>& colours() const { return colours_; }
    Rgb operator[](int i) const { return colours_[static_cast<size_t>(i)]; }
    // The entry with the least |dr| + |dg| + |db|, the lowest index among equals: the same rule
    // as the engine's nearest-colour search, so tables written here match those it would build.
    // Only entries up to `last` are searched.
    uint8_t nearest(int r, int g, int b, int last = 255) const;

private:
    std::array<Rgb, 256> colours_{};
    mutable std::unordered_map<uint32_t, uint8_t> found_;
};

inline constexpr int kIntensityLevels = 32;
inline constexpr int kFogLevels = 32;

// The palette file: "PLM", then chunks PALT, INTE (32 levels, level 0 full brightness) and FOG
// (32 levels towards the fog colour).
std::vector<uint8_t> palette_file(const Palette& palette);

}  // namespace worldgen
