// The procedural painters behind the world's textures, shared by the files that hold them.
#pragma once
#include <cstdint>

#include "tools/worldgen/picture.h"
#include "tools/worldgen/random.h"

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
// The truck (textures_truck.cpp).
Picture paint(uint64_t seed, Colour base);
Picture cab(uint64_t seed);
Picture cargo_box(uint64_t seed);
Picture tyre(uint64_t seed);
Picture tread(uint64_t seed);

}  // namespace worldgen::painters
