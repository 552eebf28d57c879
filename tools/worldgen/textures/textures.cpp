// Procedural textures of the default world.
#include "tools/worldgen/textures/textures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/glyphs.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen {

using namespace painters;

namespace {

// The falling rain before the device's eye: thin pale streaks, slanting a little as the wind
// takes them, on the see-through key (entry 0). The texture tiles both ways, so that it can
// scroll down its sheets for ever.
Picture rain_streaks(uint64_t seed) {
    const int w = 128, h = 128;
    Picture p(w, h);
    Random random(seed);
    for (int i = 0; i < 12; ++i) {
        const double x0 = random.range(0, w), y0 = random.range(0, h), len = random.range(7, 15);
        const double light = random.range(0.75, 1.0);
        for (int t = 0; t < int(len); ++t)
            p.wrap(static_cast<int>(x0 + t * 0.07), static_cast<int>(y0) + t) = rgb(200 * light, 210 * light, 228 * light);
    }
    return p;
}

// A sheet of 4 x 4 pictures of one puff of smoke or vapour as it rolls (row by row, top row
// first): a ragged round cloud on the see-through key (entry 0), lit from above, in the sprite
// clouds' greys or whites, so that the quad the cloud is drawn on shows the puff and not its
// square.
Picture puff_sheet(uint64_t seed, Colour light, Colour shadow) {
    constexpr int cells = 4, side = kPuffSheetSide / cells;
    Picture p(kPuffSheetSide, kPuffSheetSide);
    ValueNoise noise(seed);
    for (int k = 0; k < cells * cells; ++k) {
        const int x0 = (k % cells) * side, y0 = (k / cells) * side;
        const double turn = 0.4 * k;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double dx = (x + 0.5) / side - 0.5, dy = (y + 0.5) / side - 0.5;
                const double r = std::hypot(dx, dy) * 2.0, a = std::atan2(dy, dx) + turn;
                // The rim swells and falls back as the puff rolls.
                const double rim = 0.72 + 0.2 * noise.fractal(2.0 + 1.5 * std::cos(a), 2.0 + 1.5 * std::sin(a) + k, 3);
                if (r >= rim) continue;
                const double lit = std::clamp(0.65 - dy * 0.9 + 0.25 * noise.fractal(x * 0.25 + k * 3.0, y * 0.25, 2), 0.0, 1.0);
                p.at(x0 + x, y0 + y) = mix(shadow, light, lit);
            }
    }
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
    add("sign_rus.txr", sign("СТАРТ"));
    add("sign_eng.txr", sign("START"));
    add("water.txr", water(seed + 28));
    add("field.txr", field(seed + 29));
    add("gravel.txr", gravel(seed + 30));
    add("rock.txr", rock(seed + 31));
    add("facadeln.txr", facade_night(seed + 32));
    add("reklama1.txr", reklama(seed + 33, 0));
    add("reklama2.txr", reklama(seed + 34, 1));
    // The wet windscreen's texture: clear (entry 0, the see-through key) until the race draws
    // its drops in.
    add("glass.txr", Picture(128, 128));
    add("rain.txr", rain_streaks(seed + 35));
    add("smoke.txr", puff_sheet(seed + 36, rgb(128, 128, 128), rgb(64, 64, 64)));
    add("vapor.txr", puff_sheet(seed + 37, rgb(255, 255, 255), rgb(172, 172, 172)));
    add("town_rus.txr", town_signs(town_sign_names(false)));
    add("town_eng.txr", town_signs(town_sign_names(true)));
    if (out.size() != kWorldTextures) throw std::logic_error("the texture table and its count differ");
    return out;
}

Picture paint_sky(uint64_t seed, SkyKind kind) {
    const int w = 512, h = 256;
    Picture p(w, h);
    ValueNoise clouds(seed), detail(seed + 1), hills(seed + 2), stars(seed + 3);
    // Zenith and horizon colours, how much of the sky the clouds cover, and their colour.
    Colour zenith = rgb(40, 76, 150), horizon = rgb(196, 216, 238), cloud = rgb(255, 255, 255);
    double threshold = 0.52;
    if (kind == SkyKind::kOvercast) {
        zenith = rgb(96, 104, 118);
        horizon = rgb(170, 176, 184);
        cloud = rgb(206, 208, 212);
        threshold = 0.36;
    } else if (kind == SkyKind::kNight) {
        zenith = rgb(4, 6, 18);
        horizon = rgb(30, 36, 62);
        cloud = rgb(46, 50, 70);
        threshold = 0.6;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = (y + 0.5) / h;  // 0 at the top, 1 at the horizon
            Colour sky = mix(zenith, horizon, std::pow(v, 1.8));
            // Stars and clouds only below the plain top rows; the clouds fade in below them.
            const bool open_top = v > kSkyPlainTop;
            if (kind == SkyKind::kNight && open_top && stars.at(x * 0.7, y * 0.7) > 0.93 && v < 0.8) sky = rgb(220, 220, 240);
            // Cumulus: thresholded noise, flattened towards the horizon, lit from above.
            const double stretch = 1.0 + 3.0 * v;
            const double cn = clouds.fractal_tiled(x / 64.0, y * stretch / 64.0, w / 64, 4, 0.55);
            const double cover = smoothstep(threshold, threshold + 0.16, cn) * (1.0 - smoothstep(0.85, 1.0, v)) *
                                 smoothstep(kSkyPlainTop, 2 * kSkyPlainTop, v);
            if (cover > 0) {
                const double shade = 0.78 + 0.22 * detail.tiled(x / 8.0, y / 8.0, w / 8) - 0.18 * v;
                sky = mix(sky, scale(cloud, shade), cover);
            }
            p.at(x, y) = sky;
        }
    // Distant hills in haze along the horizon, tiling around the panorama.
    const Colour ridge_top = kind == SkyKind::kNight ? rgb(14, 16, 26) : rgb(120, 140, 150);
    const Colour ridge_foot = kind == SkyKind::kNight ? rgb(24, 26, 40) : rgb(150, 168, 176);
    for (int x = 0; x < w; ++x) {
        const double ridge = hills.fractal_tiled(x / 64.0, 0.5, w / 64, 4, 0.5);
        const int top = h - 4 - static_cast<int>(22 * ridge);
        for (int y = top; y < h; ++y) p.at(x, y) = mix(ridge_top, ridge_foot, (y - top) / 26.0);
    }
    return p;
}

// A road running to the horizon between fields, a truck beside it: the picture of the loading
// screens (320 x 200) and, at twice the size, of the title. Every measure is in 320 x 200 units
// times `scale`.
static Picture paint_road_view(uint64_t seed, int variant, int scale) {
    const int w = 320, h = 200;
    Picture p(w * scale, h * scale);
    ValueNoise n(seed + variant);
    const Colour top = variant == 0 ? rgb(36, 70, 140) : rgb(40, 24, 64);
    const Colour horizon = variant == 0 ? rgb(200, 214, 232) : rgb(240, 140, 60);
    const int horizon_y = 120;
    for (int py = 0; py < h * scale; ++py)
        for (int px = 0; px < w * scale; ++px) {
            const double x = static_cast<double>(px) / scale, y = static_cast<double>(py) / scale;
            if (y < horizon_y) {
                p.at(px, py) = mix(top, horizon, std::pow((y + 0.5) / horizon_y, 1.6));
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
                p.at(px, py) = ground;
            }
        }
    // A truck silhouette: box, cab, wheels.
    auto rect = [&](int x0, int y0, int x1, int y1, Colour c) {
        p.fill_rect(x0 * scale, y0 * scale, x1 * scale, y1 * scale, c);
    };
    rect(180, 128, 260, 160, variant == 0 ? rgb(230, 230, 224) : rgb(60, 60, 70));
    rect(182, 138, 258, 146, rgb(30, 70, 170));
    rect(260, 136, 286, 160, rgb(200, 44, 30));
    rect(266, 140, 282, 148, rgb(60, 80, 110));
    const int r = 7 * scale, hub = 3 * scale;
    for (int cx : {196, 232, 276})
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r)
                    p.at(cx * scale + x, 162 * scale + y) = (x * x + y * y <= hub * hub) ? rgb(180, 180, 186) : rgb(20, 20, 22);
    return p;
}

Picture paint_road_scene(uint64_t seed, int variant) { return paint_road_view(seed, variant, 1); }

Picture paint_loading_screen(uint64_t seed, int variant) {
    Picture p = paint_road_view(seed, variant, 1);
    // Title and, in the game's default language, "loading" below it, with a drop shadow.
    letters(p, "HAULWAY", 4, 24, rgb(250, 210, 60), true);
    letters(p, to_cp1251("ЗАГРУЗКА..."), 2, 70, rgb(240, 240, 232), true);
    return p;
}

Picture paint_title(uint64_t seed, bool english) {
    Picture p = paint_road_view(seed, 0, 2);
    letters(p, "HAULWAY", 9, 40, rgb(250, 210, 60), true);
    letters(p, english ? "TRUCKS  CARGO  RACES" : to_cp1251("ГРУЗОВИКИ  ГРУЗЫ  ГОНКИ"), 3, 140, rgb(240, 240, 232),
            true);
    return p;
}

}  // namespace worldgen
