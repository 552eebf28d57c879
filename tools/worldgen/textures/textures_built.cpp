// Painters of built things: concrete, brick, facades with windows, garage doors, roofs,
// guard rails and the chequered banner.
#include <cmath>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen::painters {

// Paints the 128-pixel tiles for walls, garage doors, roofs, rails and the banner. Most painters
// compute a pixel from its position, value noise and fixed colours, then lay details over the
// result. The facade and the garage start from a finished concrete or brick tile, so a change to
// those two painters shows there as well. The banner ignores its seed.
Picture concrete(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), fine(seed + 1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double stain = tnoise(n, x, y, kSize, 4);
            const double f = fine.tiled(x, y, kSize);
            const double g = 150 + 40 * f - 40 * stain * stain;
            p.at(x, y) = rgb(g, g * 0.99, g * 0.96);
        }
    // Slab joints every half tile.
    for (int i = 0; i < kSize; ++i)
        for (int j : {0, kSize / 2}) {
            // One pass draws both the horizontal and the vertical joints. Where they cross, a
            // pixel is darkened twice, to about 0.3 of its brightness.
            p.at(i, j) = scale(p.at(i, j), 0.55);
            p.at(j, i) = scale(p.at(j, i), 0.55);
        }
    return p;
}

Picture brick(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    Random r(seed + 9);
    const int bw = 16, bh = 8;
    // One brightness for each brick, drawn before the pixel loop so that all pixels of a brick
    // share it.
    double tone[16][16];
    for (auto& row : tone)
        for (double& t : row) t = r.range(0.78, 1.1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int row = y / bh;
            const int shifted = x + ((row % 2) ? bw / 2 : 0);
            // The modulo gives a brick cut by the tile's edge one tone on both sides. In an odd
            // row x = 124 shifts to 132, column 8, which wraps to 0, the column of x = 0.
            const int col = (shifted / bw) % (kSize / bw);
            const bool mortar = (y % bh == 0) || (shifted % bw == 0);
            const double grain = 0.85 + 0.25 * tnoise(n, x, y, kSize, 16, 2);
            if (mortar)
                p.at(x, y) = scale(rgb(182, 176, 160), grain);
            else
                p.at(x, y) = scale(rgb(162, 70, 48), tone[row % 16][col] * grain);
        }
    return p;
}

Picture facade(uint64_t seed, bool brick_wall) {
    Picture p = brick_wall ? brick(seed) : concrete(seed);
    // Two rows of two windows: frame, dark glass with a sky reflection gradient.
    for (int wy = 0; wy < 2; ++wy)
        for (int wx = 0; wx < 2; ++wx) {
            // Windows repeat every 64 pixels, half the tile, so their spacing stays even from one
            // tile to the next.
            const int x0 = 14 + wx * 64, y0 = 14 + wy * 64;
            p.fill_rect(x0 - 3, y0 - 3, x0 + 39, y0 + 39, rgb(205, 205, 198));
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 36; ++x) {
                    // t runs from 0 at the lower left corner to 1 at the upper right. Squaring it
                    // keeps much of the pane dark: the middle gets a weight of 0.25.
                    const double t = (x + (35 - y)) / 70.0;
                    p.at(x0 + x, y0 + y) = mix(rgb(30, 44, 62), rgb(122, 150, 178), t * t);
                }
            // The glazing bar has to follow the glass loop, which would paint over it.
            p.fill_rect(x0 + 17, y0, x0 + 19, y0 + 36, rgb(205, 205, 198));
            p.fill_rect(x0 - 4, y0 + 39, x0 + 40, y0 + 42, rgb(150, 148, 140));  // sill
        }
    return p;
}

Picture garage(uint64_t seed) {
    Picture p = concrete(seed);
    // A roller door with horizontal slats under a coloured band.
    p.fill_rect(0, 0, kSize, 18, rgb(200, 40, 30));
    for (int y = 28; y < kSize; ++y)
        for (int x = 12; x < kSize - 12; ++x) {
            // Each slat is 8 rows: a dark gap at 0.6, then a curve brightest at row 2, near 1.0,
            // and dimmest at row 6, near 0.8.
            const double slat = (y % 8 < 1) ? 0.6 : 0.9 + 0.1 * std::sin((y % 8) * 0.8);
            p.at(x, y) = scale(rgb(170, 176, 184), slat);
        }
    return p;
}

Picture roof(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), fine(seed + 2);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The noise period is a whole number of cells, so the 102.4 cells across the tile are
            // given as 102.
            const double g = 70 + 30 * fine.tiled(x * 0.8, y * 0.8, static_cast<int>(kSize * 0.8 + 0.5)) -
                             18 * tnoise(n, x, y, kSize, 4);
            p.at(x, y) = rgb(g, g * 0.97, g * 0.95);
        }
    return p;
}

Picture rail(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The upper half is the corrugated steel band, the lower half posts on open ground.
            const double v = (y + 0.5) / kSize;
            const double rust = tnoise(n, x, y, kSize, 8, 3);
            if (v < 0.5) {
                // One and a half waves fit in the upper half, with brightness between 0.5 and 1.
                const double fold = 0.75 + 0.25 * std::cos(v * 2 * kPi * 3);
                // Squaring the rust confines it to the strongest patches, and even there it takes
                // at most a quarter of the colour.
                p.at(x, y) = mix(scale(rgb(196, 200, 206), fold), rgb(140, 90, 60), 0.25 * rust * rust);
            } else {
                // Posts stand at columns 0 to 5 and 64 to 69.
                const bool post = (x % 64) < 6;
                p.at(x, y) = post ? scale(rgb(120, 124, 130), 0.8 + 0.2 * rust) : rgb(0, 0, 0);
            }
        }
    return p;
}

Picture banner(uint64_t) {
    Picture p(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Eight squares a side, an even number, let the chequers continue across the tile's
            // edges.
            const bool white = ((x / 16) + (y / 16)) % 2 == 0;
            p.at(x, y) = white ? rgb(236, 236, 232) : rgb(22, 22, 24);
        }
    return p;
}

}  // namespace worldgen::painters
