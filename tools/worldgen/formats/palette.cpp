// The common palette of the default world and its palette file.
#include "tools/worldgen/formats/palette.h"

#include <cmath>
#include <cstdlib>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

namespace {

// Builds a fixed table of 256 colours and writes it out with its darkening and fog tables. The
// Palette constructor sets the single colours and then calls ramp for the shaded runs; nearest
// maps a wanted colour to an entry and caches the answer; palette_file calls nearest for every
// entry at each intensity and fog level. ramp needs a count of at least 2, because it divides by
// count - 1.
void ramp(std::array<Rgb, 256>& c, int first, int count, Rgb dark, Rgb light, double gamma = 1.0) {
    for (int i = 0; i < count; ++i) {
        // A gamma below 1 lifts the middle shades: step 16 of 32 at 0.9 gives t of about 0.55
        // instead of 0.52, while both ends stay exact.
        const double t = std::pow(static_cast<double>(i) / (count - 1), gamma);
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        c[static_cast<size_t>(first + i)] = {mix(dark.r, light.r), mix(dark.g, light.g), mix(dark.b, light.b)};
    }
}

}  // namespace

// Entries 0 to 15 are set singly; the ramps then cover 16 to 255 without gap or overlap: five of
// 32, four of 16 and two of 8. A changed count has to agree with the start indices in pal.
Palette::Palette() {
    auto& c = colours_;
    c[0] = {0, 0, 0};
    c[1] = {64, 64, 64};
    c[2] = {128, 128, 128};
    c[3] = {172, 172, 172};
    c[4] = {255, 255, 255};
    c[5] = {255, 0, 0};
    c[6] = {0, 255, 0};
    c[7] = {0, 0, 255};
    c[pal::kFog] = {196, 206, 220};
    c[pal::kMarkWhite] = {236, 236, 228};
    c[pal::kMarkYellow] = {232, 188, 36};
    c[pal::kKerbRed] = {196, 32, 28};
    c[pal::kOrange] = {240, 128, 24};
    c[pal::kGlass] = {58, 78, 100};
    c[pal::kLamp] = {255, 248, 196};
    c[pal::kTailRed] = {176, 4, 4};
    ramp(c, pal::kGrey, 32, {12, 12, 14}, {238, 237, 232}, 0.9);
    ramp(c, pal::kGreen, 32, {10, 24, 6}, {156, 192, 84}, 0.9);
    ramp(c, pal::kBrown, 32, {24, 15, 8}, {208, 172, 122}, 0.9);
    ramp(c, pal::kBrick, 32, {30, 9, 6}, {224, 128, 96}, 0.9);
    ramp(c, pal::kSky, 32, {22, 44, 104}, {194, 218, 246}, 1.0);
    ramp(c, pal::kCloud, 16, {150, 156, 168}, {255, 255, 255}, 1.0);
    ramp(c, pal::kYellow, 16, {42, 30, 0}, {255, 232, 96}, 0.9);
    ramp(c, pal::kTruckBlue, 16, {6, 16, 52}, {124, 164, 244}, 0.9);
    ramp(c, pal::kBeige, 16, {44, 38, 30}, {232, 222, 202}, 0.9);
    ramp(c, pal::kMetal, 8, {46, 50, 58}, {222, 228, 236}, 1.0);
    ramp(c, pal::kPaint, 8, {64, 10, 2}, {255, 124, 44}, 1.0);
}

uint8_t Palette::nearest(int r, int g, int b, int last) const {
    last = last < 0 ? 0 : (last > 255 ? 255 : last);
    r = r < 0 ? 0 : (r > 255 ? 255 : r);
    g = g < 0 ? 0 : (g > 255 ? 255 : g);
    b = b < 0 ? 0 : (b > 255 ? 255 : b);
    // Pictures repeat their colours: each is searched for once.
    const uint32_t key = static_cast<uint32_t>(last) << 24 | static_cast<uint32_t>(r << 16 | g << 8 | b);
    // The key holds `last` in its top byte, so answers for different limits stay apart, and the
    // clamping above keeps each component within its own 8 bits. This const method writes found_,
    // so threads must not share a Palette without a lock.
    if (const auto found = found_.find(key); found != found_.end()) return found->second;
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i <= last; ++i) {
        const Rgb& e = colours_[static_cast<size_t>(i)];
        const int d = std::abs(e.r - r) + std::abs(e.g - g) + std::abs(e.b - b);
        // The strict comparison keeps the earlier entry on a tie.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    found_.emplace(key, static_cast<uint8_t>(best));
    return static_cast<uint8_t>(best);
}

std::vector<uint8_t> palette_file(const Palette& palette) {
    Bytes chunks;
    chunks.tag("PALT");
    chunks.u32(768);
    for (const Rgb& e : palette.colours()) {
        chunks.u8(e.r);
        chunks.u8(e.g);
        chunks.u8(e.b);
    }

    // Intensity level i keeps 1 - i/32 of each colour.
    chunks.tag("INTE");
    // Three header words and one index per entry and level: 12 + 32 * 256 = 8204 bytes.
    chunks.u32(12 + kIntensityLevels * 256);
    chunks.u32(0);
    chunks.u32(kIntensityLevels);
    chunks.u32(0);
    for (int level = 0; level < kIntensityLevels; ++level) {
        // Level 0 still goes through nearest, so it is not quite an identity table: cloud entry
        // 191 is pure white and comes out as entry 4.
        const double s = 1.0 - static_cast<double>(level) / kIntensityLevels;
        for (const Rgb& e : palette.colours())
            chunks.u8(palette.nearest(static_cast<int>(s * e.r), static_cast<int>(s * e.g), static_cast<int>(s * e.b)));
    }

    // Fog level i goes i/32 of the way to the fog colour.
    const Rgb fog = palette[pal::kFog];
    chunks.tag("FOG\0");
    chunks.u32(12 + kFogLevels * 256);
    chunks.u32(pal::kFog);
    chunks.u32(kFogLevels);
    chunks.u32(0);
    for (int level = 0; level < kFogLevels; ++level) {
        // The last level stops at 31/32. At level 16, red (255, 0, 0) becomes (225, 103, 110)
        // before the search.
        const double a = static_cast<double>(level) / kFogLevels;
        for (const Rgb& e : palette.colours()) {
            chunks.u8(palette.nearest(static_cast<int>(a * fog.r + (1 - a) * e.r),
                                      static_cast<int>(a * fog.g + (1 - a) * e.g),
                                      static_cast<int>(a * fog.b + (1 - a) * e.b)));
        }
    }

    // The chunks are built first because the header needs their total size, which leaves out the
    // header itself.
    Bytes file;
    file.tag("PLM\0");
    file.u32(static_cast<uint32_t>(chunks.size()));
    file.append(chunks.data());
    return file.data();
}

}  // namespace worldgen
