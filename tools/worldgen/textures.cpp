// Procedural textures of the default world.
#include "tools/worldgen/textures.h"

#include <cmath>

#include "tools/worldgen/geometry.h"
#include "tools/worldgen/glyphs.h"
#include "tools/worldgen/random.h"

namespace worldgen {

namespace {

constexpr int kSize = 128;

Colour rgb(double r, double g, double b) { return {r, g, b}; }

// Tiling fractal noise in [0, 1] over a picture of side `size`, with `cells` lattice cells.
double tnoise(const ValueNoise& n, int x, int y, int size, int cells, int octaves = 4) {
    return n.fractal_tiled(x * cells / static_cast<double>(size), y * cells / static_cast<double>(size), cells,
                           octaves);
}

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
        const double v = r.unit() < 0.5 ? 40.0 : 118.0;
        p.wrap(x, y) = rgb(v, v, v);
    }
    // Darker wheel tracks along each lane.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double u = (x + 0.5) / kSize;
            double track = 0;
            for (double c : {0.17, 0.35, 0.65, 0.83}) track += std::exp(-std::pow((u - c) / 0.035, 2));
            Colour& c = p.at(x, y);
            c = scale(c, 1.0 - 0.12 * track);
        }
    if (!markings) return p;
    const Colour white = rgb(232, 232, 224);
    auto paint = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Colour& c = p.wrap(x, y);
                const double wear = 0.82 + 0.18 * grain.at(x * 0.7, y * 0.7);
                c = mix(c, white, wear);
            }
    };
    // Edge lines 0.2 m inside the carriageway, a dashed centre line (half the tile painted).
    const double metre = kSize / 14.0;
    paint(static_cast<int>(0.25 * metre), static_cast<int>(0.45 * metre), 0, kSize);
    paint(kSize - static_cast<int>(0.45 * metre), kSize - static_cast<int>(0.25 * metre), 0, kSize);
    paint(kSize / 2 - 1, kSize / 2 + 1, 0, kSize / 2);
    return p;
}

Picture start_line(uint64_t seed) {
    Picture p = asphalt(seed, false);
    // A chequered band across the road and the grid boxes behind it.
    const int band0 = kSize / 2 - 8;
    for (int y = band0; y < band0 + 16; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool white = ((x / 8) + ((y - band0) / 8)) % 2 == 0;
            p.at(x, y) = white ? rgb(236, 236, 230) : rgb(20, 20, 22);
        }
    for (int y = 0; y < kSize; ++y) {
        for (int x : {6, kSize - 7, kSize / 2 - 1, kSize / 2}) p.at(x, y) = rgb(232, 232, 224);
    }
    return p;
}

Picture kerb(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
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
            p.at(x, y) = scale(mix(lush, dry, patch * 0.8), 0.75 + 0.4 * fine);
        }
    // Short blades: streaks two pixels tall in lighter and darker greens.
    for (int i = 0; i < 1400; ++i) {
        const int x = r.between(0, kSize - 1), y = r.between(0, kSize - 1);
        const Colour c = r.unit() < 0.5 ? rgb(150, 186, 80) : rgb(30, 62, 18);
        p.wrap(x, y) = c;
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
            const double f = fine.tiled(x * 0.6, y * 0.6, static_cast<int>(kSize * 0.6 + 0.5));
            p.at(x, y) = scale(mix(rgb(96, 68, 40), rgb(160, 124, 82), v), 0.8 + 0.3 * f);
        }
    // Pebbles with a lit top edge and a shadow below.
    for (int i = 0; i < 160; ++i) {
        const int x = r.between(0, kSize - 1), y = r.between(0, kSize - 1);
        const double g = r.range(110, 170);
        p.wrap(x, y) = rgb(g, g * 0.95, g * 0.88);
        p.wrap(x + 1, y) = rgb(g * 0.9, g * 0.86, g * 0.8);
        p.wrap(x, y - 1) = rgb(g * 1.15, g * 1.1, g);
        p.wrap(x, y + 1) = scale(p.wrap(x, y + 1), 0.6);
    }
    return p;
}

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
    double tone[16][16];
    for (auto& row : tone)
        for (double& t : row) t = r.range(0.78, 1.1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int row = y / bh;
            const int shifted = x + ((row % 2) ? bw / 2 : 0);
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
            const int x0 = 14 + wx * 64, y0 = 14 + wy * 64;
            p.fill_rect(x0 - 3, y0 - 3, x0 + 39, y0 + 39, rgb(205, 205, 198));
            for (int y = 0; y < 36; ++y)
                for (int x = 0; x < 36; ++x) {
                    const double t = (x + (35 - y)) / 70.0;
                    p.at(x0 + x, y0 + y) = mix(rgb(30, 44, 62), rgb(122, 150, 178), t * t);
                }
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
                const double fold = 0.75 + 0.25 * std::cos(v * 2 * kPi * 3);
                p.at(x, y) = mix(scale(rgb(196, 200, 206), fold), rgb(140, 90, 60), 0.25 * rust * rust);
            } else {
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
            const bool white = ((x / 16) + (y / 16)) % 2 == 0;
            p.at(x, y) = white ? rgb(236, 236, 232) : rgb(22, 22, 24);
        }
    return p;
}

Picture paint(uint64_t seed, Colour base) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Smooth paint with a soft highlight band and faint dirt at the bottom.
            const double v = (y + 0.5) / kSize;
            const double shine = 1.0 + 0.25 * std::exp(-std::pow((v - 0.3) / 0.12, 2));
            const double grime = 1.0 - 0.25 * smoothstep(0.7, 1.0, v) * tnoise(n, x, y, kSize, 8, 3);
            p.at(x, y) = scale(base, shine * grime);
        }
    return p;
}

Picture cab(uint64_t seed) {
    Picture p = paint(seed, rgb(200, 44, 30));
    // Windscreen in the upper half with a reflection streak, a stripe below it.
    for (int y = 6; y < 58; ++y)
        for (int x = 6; x < kSize - 6; ++x) {
            const double t = clamp01((x - y + 40) / 120.0);
            p.at(x, y) = mix(rgb(36, 52, 72), rgb(150, 176, 204), t * t);
        }
    p.fill_rect(0, 70, kSize, 78, rgb(240, 220, 60));
    return p;
}

Picture cargo_box(uint64_t seed) {
    Picture p = paint(seed, rgb(232, 232, 226));
    // Ribs every 16 texels and a bold stripe with the company band.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; x += 16) p.at(x, y) = scale(p.at(x, y), 0.75);
    p.fill_rect(0, 52, kSize, 76, rgb(30, 70, 170));
    p.fill_rect(0, 48, kSize, 52, rgb(240, 200, 40));
    p.fill_rect(0, 76, kSize, 80, rgb(240, 200, 40));
    return p;
}

Picture tyre(uint64_t) {
    Picture p(kSize, kSize);
    const double c = kSize / 2.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double r = std::sqrt(dx * dx + dy * dy) / c;
            const double a = std::atan2(dy, dx);
            Colour col = rgb(24, 24, 26);
            if (r < 0.62) {
                // Steel rim with five holes.
                col = rgb(190, 194, 200);
                const double hole = std::cos(5 * a);
                if (r > 0.22 && r < 0.45 && hole > 0.6) col = rgb(40, 40, 44);
                if (r < 0.12) col = rgb(120, 124, 130);
            } else if (r < 0.66) {
                col = rgb(60, 60, 64);
            } else if (r <= 1.0) {
                col = scale(rgb(34, 34, 36), 0.85 + 0.15 * std::cos(a * 40));
            }
            p.at(x, y) = col;
        }
    return p;
}

Picture tread(uint64_t) {
    Picture p(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool groove = ((y + (x < kSize / 2 ? 0 : 8)) % 16) < 4 || (x % 32) < 2;
            p.at(x, y) = groove ? rgb(14, 14, 15) : rgb(44, 44, 46);
        }
    return p;
}

Picture foliage(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), clumps(seed + 1);
    Random r(seed + 2);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double c = clumps.fractal_tiled(x / 16.0, y / 16.0, kSize / 16, 3);
            const double f = n.tiled(x / 2.0, y / 2.0, kSize / 2);
            p.at(x, y) = scale(mix(rgb(26, 58, 20), rgb(86, 132, 46), c), 0.7 + 0.45 * f);
        }
    // Leaves catching the light.
    for (int i = 0; i < 500; ++i) p.wrap(r.between(0, kSize - 1), r.between(0, kSize - 1)) = rgb(120, 168, 64);
    return p;
}

}  // namespace

std::vector<NamedPicture> paint_world_textures(uint64_t seed) {
    std::vector<NamedPicture> out;
    auto add = [&](const char* name, Picture p) { out.push_back({name, std::move(p)}); };
    add("asphalt.txr", asphalt(seed + 11, true));
    add("start.txr", start_line(seed + 11));
    add("kerb.txr", kerb(seed + 12));
    add("grass.txr", grass(seed + 13));
    add("dirt.txr", dirt(seed + 14));
    add("concrete.txr", concrete(seed + 15));
    add("brick.txr", brick(seed + 16));
    add("facade.txr", facade(seed + 17, false));
    add("facadeb.txr", facade(seed + 18, true));
    add("garage.txr", garage(seed + 19));
    add("roof.txr", roof(seed + 20));
    add("rail.txr", rail(seed + 21));
    add("banner.txr", banner(seed + 22));
    add("cab.txr", cab(seed + 23));
    add("cargo.txr", cargo_box(seed + 24));
    add("wheel.txr", tyre(seed + 25));
    add("tread.txr", tread(seed + 26));
    add("leaves.txr", foliage(seed + 27));
    return out;
}

Picture paint_sky(uint64_t seed) {
    const int w = 512, h = 256;
    Picture p(w, h);
    ValueNoise clouds(seed), detail(seed + 1), hills(seed + 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = (y + 0.5) / h;  // 0 at the top, 1 at the horizon
            Colour sky = mix(rgb(40, 76, 150), rgb(196, 216, 238), std::pow(v, 1.8));
            // Cumulus: thresholded noise, flattened towards the horizon, lit from above.
            const double stretch = 1.0 + 3.0 * v;
            const double cn = clouds.fractal_tiled(x / 64.0, y * stretch / 64.0, w / 64, 4, 0.55);
            const double cover = smoothstep(0.52, 0.68, cn) * (1.0 - smoothstep(0.85, 1.0, v));
            if (cover > 0) {
                const double shade = 0.78 + 0.22 * detail.tiled(x / 8.0, y / 8.0, w / 8) - 0.18 * v;
                sky = mix(sky, scale(rgb(255, 255, 255), shade), cover);
            }
            p.at(x, y) = sky;
        }
    // Distant hills in haze along the horizon, tiling around the panorama.
    for (int x = 0; x < w; ++x) {
        const double ridge = hills.fractal_tiled(x / 64.0, 0.5, w / 64, 4, 0.5);
        const int top = h - 4 - static_cast<int>(22 * ridge);
        for (int y = top; y < h; ++y) p.at(x, y) = mix(rgb(120, 140, 150), rgb(150, 168, 176), (y - top) / 26.0);
    }
    return p;
}

// Single-byte text in our glyphs, centred, each glyph pixel a square of `px` pixels.
static void draw_text(Picture& p, const std::string& text, int y0, int px, Colour colour) {
    int width = 0;
    for (char c : text) width += (glyph(static_cast<uint8_t>(c)).width + 1) * px;
    int x0 = (p.width() - width) / 2;
    for (char c : text) {
        const Glyph& g = glyph(static_cast<uint8_t>(c));
        for (int r = 0; r < kGlyphRows; ++r)
            for (int x = 0; x < g.width; ++x)
                if (g.pixel(x, r)) {
                    const int sx = x0 + x * px, sy = y0 + r * px;
                    p.fill_rect(sx + px / 2, sy + px / 2, sx + px + px / 2, sy + px + px / 2, {20, 20, 30});
                    p.fill_rect(sx, sy, sx + px, sy + px, colour);
                }
        x0 += (g.width + 1) * px;
    }
}

Picture paint_loading_screen(uint64_t seed, int variant) {
    const int w = 320, h = 200;
    Picture p(w, h);
    ValueNoise n(seed + variant);
    const Colour top = variant == 0 ? rgb(36, 70, 140) : rgb(40, 24, 64);
    const Colour horizon = variant == 0 ? rgb(200, 214, 232) : rgb(240, 140, 60);
    const int horizon_y = 120;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y < horizon_y) {
                p.at(x, y) = mix(top, horizon, std::pow((y + 0.5) / horizon_y, 1.6));
            } else {
                // Fields either side of a road that runs to a vanishing point.
                const double depth = (y - horizon_y + 1.0) / (h - horizon_y);
                const double half_road = 6 + 150 * depth;
                const double dx = std::fabs(x - w / 2.0);
                Colour ground = mix(rgb(70, 110, 40), rgb(100, 130, 50), n.at(x / 12.0, y / 4.0));
                if (dx < half_road) {
                    const double g = 60 + 20 * n.at(x / 3.0, y / 2.0);
                    ground = rgb(g, g, g);
                    const double edge = half_road - dx;
                    if (edge < 2 + 4 * depth) ground = rgb(230, 230, 222);
                    const int dash = static_cast<int>(12.0 / depth) % 2;
                    if (dx < 1 + 2 * depth && dash == 0) ground = rgb(230, 230, 222);
                }
                p.at(x, y) = ground;
            }
        }
    // A truck silhouette: box, cab, wheels.
    p.fill_rect(180, 128, 260, 160, variant == 0 ? rgb(230, 230, 224) : rgb(60, 60, 70));
    p.fill_rect(182, 138, 258, 146, rgb(30, 70, 170));
    p.fill_rect(260, 136, 286, 160, rgb(200, 44, 30));
    p.fill_rect(266, 140, 282, 148, rgb(60, 80, 110));
    for (int cx : {196, 232, 276})
        for (int y = -7; y <= 7; ++y)
            for (int x = -7; x <= 7; ++x)
                if (x * x + y * y <= 49) p.at(cx + x, 162 + y) = (x * x + y * y <= 9) ? rgb(180, 180, 186) : rgb(20, 20, 22);
    // Title and, in the game's default language, "loading" below it, with a drop shadow.
    draw_text(p, "HAULWAY", 24, 4, rgb(250, 210, 60));
    draw_text(p, to_cp1251("ЗАГРУЗКА..."), 70, 2, rgb(240, 240, 232));
    return p;
}

}  // namespace worldgen
