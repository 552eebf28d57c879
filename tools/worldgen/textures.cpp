// Procedural textures of the default world.
#include "tools/worldgen/textures.h"

#include <cmath>

#include "tools/worldgen/geometry.h"
#include "tools/worldgen/glyphs.h"
#include "tools/worldgen/random.h"
#include "tools/worldgen/texture_painters.h"

namespace worldgen {

using namespace painters;

// Builds the default world's pictures from one seed: the texture list, the sky panorama, the
// loading screens and the title. Each painter in the list gets the seed plus a fixed offset, and
// the order of the add calls is the order of the returned list. The start line has the same offset
// as the asphalt because it is painted over the same ground, so their grain and stones match where
// the two tiles meet. The screens first take a road view at their own scale and then have text
// drawn over it, in that order, since the view fills the whole picture.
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
            // The exponent holds the zenith blue far down the picture: halfway, at v = 0.5, the
            // weight of the horizon colour is about 0.29.
            Colour sky = mix(rgb(40, 76, 150), rgb(196, 216, 238), std::pow(v, 1.8));
            // Cumulus: thresholded noise, flattened towards the horizon, lit from above.
            const double stretch = 1.0 + 3.0 * v;
            // Across, the noise repeats after w / 64 = 8 cells, which is the picture's width, so
            // the panorama's left and right edges join. Downwards the step grows up to fourfold,
            // which squeezes the clouds flat near the horizon.
            const double cn = clouds.fractal_tiled(x / 64.0, y * stretch / 64.0, w / 64, 4, 0.55);
            // Noise below 0.52 leaves bare sky and above 0.68 full cloud, with a soft rim between.
            // The second factor thins the clouds out from v = 0.85, so they are gone at the
            // horizon.
            const double cover = smoothstep(0.52, 0.68, cn) * (1.0 - smoothstep(0.85, 1.0, v));
            if (cover > 0) {
                const double shade = 0.78 + 0.22 * detail.tiled(x / 8.0, y / 8.0, w / 8) - 0.18 * v;
                sky = mix(sky, scale(rgb(255, 255, 255), shade), cover);
            }
            p.at(x, y) = sky;
        }
    // Distant hills in haze along the horizon, tiling around the panorama.
    for (int x = 0; x < w; ++x) {
        // Holding the second coordinate at 0.5 reads one line through the noise, giving a single
        // ridge height for each column.
        const double ridge = hills.fractal_tiled(x / 64.0, 0.5, w / 64, 4, 0.5);
        // A ridge of 0 starts the hills at row 252 and a ridge of 1 at row 230, so they are 4 to
        // 26 rows high. The 26 in the colour ramp below is that greatest height and keeps the
        // weight under 1.
        const int top = h - 4 - static_cast<int>(22 * ridge);
        for (int y = top; y < h; ++y) p.at(x, y) = mix(rgb(120, 140, 150), rgb(150, 168, 176), (y - top) / 26.0);
    }
    return p;
}

// Single-byte text in our glyphs, centred, each glyph pixel a square of `px` pixels.
static void draw_text(Picture& p, const std::string& text, int y0, int px, Colour colour) {
    int width = 0;
    // The cast matters where char is signed: Cyrillic bytes lie above 127 and would otherwise
    // arrive as negative values. The width counts a blank column after each glyph, as the drawing
    // loop does.
    for (char c : text) width += (glyph(static_cast<uint8_t>(c)).width + 1) * px;
    int x0 = (p.width() - width) / 2;
    for (char c : text) {
        const Glyph& g = glyph(static_cast<uint8_t>(c));
        for (int r = 0; r < kGlyphRows; ++r)
            for (int x = 0; x < g.width; ++x)
                if (g.pixel(x, r)) {
                    const int sx = x0 + x * px, sy = y0 + r * px;
                    // The shadow goes first, half a glyph pixel right and down. It reaches just
                    // the neighbours to the right and below, which this loop paints later, so it
                    // never darkens a lit part of the letter.
                    p.fill_rect(sx + px / 2, sy + px / 2, sx + px + px / 2, sy + px + px / 2, {20, 20, 30});
                    p.fill_rect(sx, sy, sx + px, sy + px, colour);
                }
        x0 += (g.width + 1) * px;
    }
}

// A road running to the horizon between fields, a truck beside it: the picture of the loading
// screens (320 x 200) and, at twice the size, of the title. Every measure is in 320 x 200 units
// times `scale`.
static Picture paint_road_view(uint64_t seed, int variant, int scale) {
    const int w = 320, h = 200;
    Picture p(w * scale, h * scale);
    ValueNoise n(seed + variant);
    // Variant 0 is a blue day; any other value gives the violet and orange dusk. The variant also
    // shifts the noise seed.
    const Colour top = variant == 0 ? rgb(36, 70, 140) : rgb(40, 24, 64);
    const Colour horizon = variant == 0 ? rgb(200, 214, 232) : rgb(240, 140, 60);
    const int horizon_y = 120;
    for (int py = 0; py < h * scale; ++py)
        for (int px = 0; px < w * scale; ++px) {
            // Back to 320 x 200 units, so a larger scale samples the same scene more finely
            // instead of showing more of it.
            const double x = static_cast<double>(px) / scale, y = static_cast<double>(py) / scale;
            if (y < horizon_y) {
                p.at(px, py) = mix(top, horizon, std::pow((y + 0.5) / horizon_y, 1.6));
            } else {
                // Fields either side of a road that runs to a vanishing point.
                const double depth = (y - horizon_y + 1.0) / (h - horizon_y);
                // At scale 1 depth runs from 1/80 on the horizon row to 1 on the bottom row, so
                // the half width grows from about 8 to 156. The added 1.0 in depth keeps it above
                // zero for the division that makes the dashes.
                const double half_road = 6 + 150 * depth;
                const double dx = std::fabs(x - w / 2.0);
                Colour ground = mix(rgb(70, 110, 40), rgb(100, 130, 50), n.at(x / 12.0, y / 4.0));
                if (dx < half_road) {
                    const double g = 60 + 20 * n.at(x / 3.0, y / 2.0);
                    ground = rgb(g, g, g);
                    const double edge = half_road - dx;
                    if (edge < 2 + 4 * depth) ground = rgb(230, 230, 222);
                    // Dividing by depth shortens the dashes with distance. Depth 1 gives 12, even
                    // and painted; depth 0.9 gives 13, a gap; depth 0.85 gives 14, painted again.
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
    // Later rectangles cover earlier ones: the stripe lies on the box, and the window below on the
    // cab.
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

Picture paint_loading_screen(uint64_t seed, int variant) {
    Picture p = paint_road_view(seed, variant, 1);
    // Title and, in the game's default language, "loading" below it, with a drop shadow.
    draw_text(p, "HAULWAY", 24, 4, rgb(250, 210, 60));
    // draw_text looks up one glyph per byte, so the UTF-8 literal has to become single-byte text
    // first.
    draw_text(p, to_cp1251("ЗАГРУЗКА..."), 70, 2, rgb(240, 240, 232));
    return p;
}

Picture paint_title(uint64_t seed, bool english) {
    // Scale 2 makes the picture 640 x 400. The text sizes and rows below are in final pixels and
    // are not scaled.
    Picture p = paint_road_view(seed, 0, 2);
    draw_text(p, "HAULWAY", 40, 9, rgb(250, 210, 60));
    draw_text(p, english ? "TRUCKS  CARGO  RACES" : to_cp1251("ГРУЗОВИКИ  ГРУЗЫ  ГОНКИ"), 140, 3,
              rgb(240, 240, 232));
    return p;
}

}  // namespace worldgen
