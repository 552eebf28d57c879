// Painters of the ground and the road: asphalt with its markings, the start line, kerbs,
// grass, dirt and foliage.
#include <cmath>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen::painters {

// Paints the ground and road tiles in layers: noise sets a colour for each pixel, then details
// such as stones, blades, pebbles or painted lines go over it. The order of the layers matters,
// since later ones cover or darken what is already there. Scattered details are written through
// wrap, so one that crosses an edge carries on at the opposite side and the tile still repeats.
// Each painter draws its random numbers in sequence, so an extra draw or a changed loop count
// moves the details that follow. The start line builds on the asphalt without its markings.
Picture asphalt(uint64_t seed, bool markings) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), grain(seed + 1);
    Random r(seed + 2);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double base = 0.75 + 0.35 * tnoise(n, x, y, kSize, 4);
            const double speck = grain.tiled(x * 0.9, y * 0.9, static_cast<int>(kSize * 0.9 + 0.5));
            const double g = (58 + 26 * speck) * base;
            p.at(x, y) = rgb(g, g, g * 1.04);
        }
    // Light and dark stones scattered through the binder.
    for (int i = 0; i < 700; ++i) {
        const int x = r.between(0, kSize - 1), y = r.between(0, kSize - 1);
        // The binder's grey lies between about 43 and 92, so 40 and 118 stand out as darker and
        // lighter stones.
        const double v = r.unit() < 0.5 ? 40.0 : 118.0;
        p.wrap(x, y) = rgb(v, v, v);
    }
    // Darker wheel tracks along each lane.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double u = (x + 0.5) / kSize;
            double track = 0;
            // Two bell-shaped tracks a lane, mirrored about the middle of the road. The darkening
            // peaks at about 12 percent and, coming after the stones, dims them too.
            for (double c : {0.17, 0.35, 0.65, 0.83}) track += std::exp(-std::pow((u - c) / 0.035, 2));
            Colour& c = p.at(x, y);
            c = scale(c, 1.0 - 0.12 * track);
        }
    // The start line takes the surface from here, with stones and wheel tracks but no paint.
    if (!markings) return p;
    const Colour white = rgb(232, 232, 224);
    auto paint = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Colour& c = p.wrap(x, y);
                // Between 82 and 100 percent white, so the asphalt shows through where the paint
                // is worn.
                const double wear = 0.82 + 0.18 * grain.at(x * 0.7, y * 0.7);
                c = mix(c, white, wear);
            }
    };
    // Edge lines 0.2 m inside the carriageway, a dashed centre line (half the tile painted).
    const double metre = kSize / 14.0;
    // A metre is about 9.1 pixels here, so the truncated bounds are 2 and 4: the line fills
    // columns 2 and 3. The right one below mirrors it in columns 124 and 125.
    paint(static_cast<int>(0.25 * metre), static_cast<int>(0.45 * metre), 0, kSize);
    paint(kSize - static_cast<int>(0.45 * metre), kSize - static_cast<int>(0.25 * metre), 0, kSize);
    // Two pixels wide over the first 64 rows. With a tile 16 metres long that makes 8 metres of
    // line and 8 of gap.
    paint(kSize / 2 - 1, kSize / 2 + 1, 0, kSize / 2);
    return p;
}

Picture start_line(uint64_t seed) {
    Picture p = asphalt(seed, false);
    // A chequered band across the road and the grid boxes behind it.
    const int band0 = kSize / 2 - 8;
    // The band covers rows 56 to 71, two rows of 8-pixel squares. Counting y from band0 starts the
    // chequer at the band's own edge.
    for (int y = band0; y < band0 + 16; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool white = ((x / 8) + ((y - band0) / 8)) % 2 == 0;
            p.at(x, y) = white ? rgb(236, 236, 230) : rgb(20, 20, 22);
        }
    for (int y = 0; y < kSize; ++y) {
        // These lines run the tile's full height and come after the band, so they cross it as
        // well.
        for (int x : {6, kSize - 7, kSize / 2 - 1, kSize / 2}) p.at(x, y) = rgb(232, 232, 224);
    }
    return p;
}

Picture kerb(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Four stripes of 32 rows, red first. The even number keeps the colours alternating
            // from tile to tile.
            const bool red = (y / (kSize / 4)) % 2 == 0;
            const double dirt = 0.85 + 0.15 * tnoise(n, x, y, kSize, 8);
            // Rounded profile: darker towards the outer edge.
            const double edge = 0.8 + 0.2 * std::sin(kPi * (x + 0.5) / kSize);
            Colour c = red ? rgb(196, 34, 28) : rgb(232, 230, 224);
            p.at(x, y) = scale(c, dirt * edge);
        }
    return p;
}

Picture grass(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), blades(seed + 5);
    Random r(seed + 6);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double patch = tnoise(n, x, y, kSize, 4);
            const double fine = blades.tiled(x * 0.5, y * 0.5, kSize / 2);
            const Colour dry = rgb(124, 132, 58), lush = rgb(58, 108, 34);
            // The factor 0.8 stops even the driest patch short of the full dry colour; the fine
            // noise then varies the brightness from 0.75 to 1.15.
            p.at(x, y) = scale(mix(lush, dry, patch * 0.8), 0.75 + 0.4 * fine);
        }
    // Short blades: streaks two pixels tall in lighter and darker greens.
    for (int i = 0; i < 1400; ++i) {
        const int x = r.between(0, kSize - 1), y = r.between(0, kSize - 1);
        const Colour c = r.unit() < 0.5 ? rgb(150, 186, 80) : rgb(30, 62, 18);
        p.wrap(x, y) = c;
        // The upper pixel is blended half and half with what is there, so the blade's tip fades.
        // For y = 0 it wraps to the bottom row.
        p.wrap(x, y - 1) = mix(c, p.wrap(x, y - 1), 0.5);
    }
    // A few small flowers.
    for (int i = 0; i < 24; ++i) p.wrap(r.between(0, kSize - 1), r.between(0, kSize - 1)) = rgb(236, 220, 90);
    return p;
}

Picture dirt(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), fine(seed + 3);
    Random r(seed + 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double v = tnoise(n, x, y, kSize, 5);
            // 0.6 of the tile's side is 76.8 cells, rounded to a period of 77.
            const double f = fine.tiled(x * 0.6, y * 0.6, static_cast<int>(kSize * 0.6 + 0.5));
            p.at(x, y) = scale(mix(rgb(96, 68, 40), rgb(160, 124, 82), v), 0.8 + 0.3 * f);
        }
    // Pebbles with a lit top edge and a shadow below.
    for (int i = 0; i < 160; ++i) {
        const int x = r.between(0, kSize - 1), y = r.between(0, kSize - 1);
        const double g = r.range(110, 170);
        p.wrap(x, y) = rgb(g, g * 0.95, g * 0.88);
        p.wrap(x + 1, y) = rgb(g * 0.9, g * 0.86, g * 0.8);
        // At the largest g, 170, the lit edge reaches about 196, still within the 255 of a colour
        // channel.
        p.wrap(x, y - 1) = rgb(g * 1.15, g * 1.1, g);
        // The shadow scales the colour already there instead of setting one, so it suits bare dirt
        // and earlier pebbles alike.
        p.wrap(x, y + 1) = scale(p.wrap(x, y + 1), 0.6);
    }
    return p;
}

Picture foliage(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), clumps(seed + 1);
    Random r(seed + 2);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Clumps on a 16-pixel lattice choose between dark and light green, while the 2-pixel
            // noise below varies brightness leaf by leaf. Both periods, 8 and 64 cells, span the
            // tile exactly.
            const double c = clumps.fractal_tiled(x / 16.0, y / 16.0, kSize / 16, 3);
            const double f = n.tiled(x / 2.0, y / 2.0, kSize / 2);
            p.at(x, y) = scale(mix(rgb(26, 58, 20), rgb(86, 132, 46), c), 0.7 + 0.45 * f);
        }
    // Leaves catching the light.
    for (int i = 0; i < 500; ++i) p.wrap(r.between(0, kSize - 1), r.between(0, kSize - 1)) = rgb(120, 168, 64);
    return p;
}

}  // namespace worldgen::painters
