// The procedural painters behind the world's textures, shared by the files that hold them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/worldgen/formats/picture.h"
#include "tools/worldgen/formats/random.h"

namespace worldgen::painters {

inline constexpr int kSize = 128;  // side of every tiling texture

inline Colour rgb(double r, double g, double b) { return {r, g, b}; }

// Tiling fractal noise in [0, 1] over a picture of side `size`, with `cells` lattice cells.
inline double tnoise(const ValueNoise& n, int x, int y, int size, int cells, int octaves = 4) {
    return n.fractal_tiled(x * cells / static_cast<double>(size), y * cells / static_cast<double>(size), cells,
                           octaves);
}

// Ground and road (textures_land.cpp).
Picture asphalt(uint64_t seed, bool markings);
Picture start_line(uint64_t seed);
Picture kerb(uint64_t seed);
Picture grass(uint64_t seed);
Picture dirt(uint64_t seed);
Picture foliage(uint64_t seed);
// Buildings and fittings (textures_built.cpp).
Picture concrete(uint64_t seed);
Picture brick(uint64_t seed);
Picture facade(uint64_t seed, bool brick_wall);
Picture garage(uint64_t seed);
Picture roof(uint64_t seed);
Picture rail(uint64_t seed);
Picture banner(uint64_t seed);
// Single-byte text in our glyphs, centred across the picture from row y0, each glyph pixel a
// square of `px` pixels, with a dark drop shadow when asked (textures_places.cpp).
void letters(Picture& p, const std::string& text, int px, int y0, Colour ink, bool shadow);
// The other places (textures_places.cpp).
Picture water(uint64_t seed);
Picture field(uint64_t seed);
Picture gravel(uint64_t seed);
Picture rock(uint64_t seed);
Picture facade_night(uint64_t seed);
Picture reklama(uint64_t seed, int variant);
Picture sign(const char* utf8);
// The town's name boards in one language: a square sheet in kTownSignRows bands, one name (UTF-8)
// a band, dark letters on white between blue edges; a board shows one band. The sheet is twice
// the tiling textures' side: at half of it the names blur from the road.
inline constexpr int kTownSignRows = 8;
inline constexpr int kTownSignSide = 2 * kSize;
Picture town_signs(const std::vector<std::string>& names);
// The truck (textures_truck.cpp).
Picture paint(uint64_t seed, Colour base);
Picture cab(uint64_t seed);
Picture cargo_box(uint64_t seed);
Picture tyre(uint64_t seed);
Picture tread(uint64_t seed);
// A cab's instrument board: two dials and a row of tell-tales framed in the make's paint.
Picture instrument_board(Colour trim);

}  // namespace worldgen::painters
