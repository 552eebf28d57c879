// Painters of the places beyond the circuit: water, fields, gravel and rock; house fronts with
// lit windows at night, advertising boards, and the start signs in two languages.
#include <cmath>
#include <string>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/glyphs.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen::painters {

// Paints square pictures texel by texel, each painter filling a new Picture and returning it by
// value. The landscape and house painters lay tiled noise over a base colour and then add details,
// drawing random choices from a generator seeded with seed + 1 so that they run apart from the
// noise. The boards and signs fill a background, draw border bands and hand their text to one
// shared lettering routine. That routine reads one byte per glyph, so text is converted to CP1251
// first.
Picture water(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double ripple = 0.5 + 0.5 * std::sin((y + 6 * tnoise(n, x, y, kSize, 4)) * 2 * kPi / 16.0);
            // Swapping x and y reuses the one noise source without the brightness following the
            // same pattern that bends the ripples.
            p.at(x, y) = mix(rgb(22, 48, 62), rgb(70, 110, 128), 0.25 + 0.5 * ripple * tnoise(n, y, x, kSize, 8, 2));
        }
    return p;
}

Picture field(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Rows of a ripening crop: light stalks and dark furrows, faintly patchy.
            const double row = 0.5 + 0.5 * std::cos(x * 2 * kPi / 8.0);
            const double patch = tnoise(n, x, y, kSize, 4);
            // At x = 0 row is 1 and the stalk colour shows in full; at x = 4 row is 0 and only 35
            // percent of it is left over the furrow.
            p.at(x, y) = mix(rgb(92, 82, 40), mix(rgb(196, 174, 82), rgb(150, 168, 70), patch), 0.35 + 0.65 * row);
        }
    return p;
}

Picture gravel(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    Random r(seed + 1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double g = 0.8 + 0.4 * tnoise(n, x, y, kSize, 8, 3);
            p.at(x, y) = scale(rgb(128, 118, 100), g);
        }
    for (int i = 0; i < 1400; ++i) {
        const double v = r.range(0.6, 1.4);
        p.wrap(r.between(0, kSize - 1), r.between(0, kSize - 1)) = scale(rgb(140, 132, 118), v);
    }
    return p;
}

Picture rock(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed), cracks(seed + 1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double g = 0.7 + 0.5 * tnoise(n, x, y, kSize, 4);
            // Cracks follow the contour where the noise crosses 0.5: a value of 0.52 is darkened
            // to 0.55, while 0.54 is left alone.
            const double crack = std::fabs(tnoise(cracks, x, y, kSize, 8, 2) - 0.5) < 0.03 ? 0.55 : 1.0;
            p.at(x, y) = scale(rgb(120, 116, 110), g * crack);
        }
    return p;
}

Picture facade_night(uint64_t seed) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    Random r(seed + 1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) p.at(x, y) = scale(rgb(52, 48, 56), 0.8 + 0.3 * tnoise(n, x, y, kSize, 8, 3));
    // Four by four windows, some lit warm, the others dark.
    for (int wy = 0; wy < 4; ++wy)
        for (int wx = 0; wx < 4; ++wx) {
            const bool lit = r.unit() < 0.6;
            // The second draw happens only for lit windows, so changing the 0.6 also shifts the
            // draws of all later windows.
            const Colour c = lit ? mix(rgb(255, 214, 120), rgb(255, 240, 190), r.unit()) : rgb(20, 24, 34);
            p.fill_rect(wx * 32 + 7, wy * 32 + 6, wx * 32 + 25, wy * 32 + 24, c);
        }
    return p;
}

void letters(Picture& p, const std::string& text, int px, int y0, Colour ink, bool shadow) {
    int width = 0;
    // The cast keeps Cyrillic bytes, negative where char is signed, in 128 to 255. The gap after
    // the last glyph is counted too, so text sits half a glyph pixel left of centre.
    for (char c : text) width += (glyph(static_cast<uint8_t>(c)).width + 1) * px;
    int x = (p.width() - width) / 2;
    for (char c : text) {
        const Glyph& g = glyph(static_cast<uint8_t>(c));
        for (int row = 0; row < kGlyphRows; ++row)
            for (int col = 0; col < g.width; ++col)
                if (g.pixel(col, row)) {
                    const int sx = x + col * px, sy = y0 + row * px;
                    // Pixels are visited rightwards and downwards and the shadow falls the same
                    // way, so a later shadow never covers ink already drawn.
                    if (shadow) p.fill_rect(sx + px / 2, sy + px / 2, sx + px + px / 2, sy + px + px / 2, {20, 20, 30});
                    p.fill_rect(sx, sy, sx + px, sy + px, ink);
                }
        x += (g.width + 1) * px;
    }
}

Picture reklama(uint64_t seed, int variant) {
    Picture p(kSize, kSize);
    ValueNoise n(seed);
    const Colour back = variant == 0 ? rgb(200, 30, 60) : rgb(30, 90, 210);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) p.at(x, y) = scale(back, 0.85 + 0.3 * tnoise(n, x, y, kSize, 4, 2));
    p.fill_rect(0, 0, kSize, 6, rgb(250, 240, 200));
    p.fill_rect(0, kSize - 6, kSize, kSize, rgb(250, 240, 200));
    letters(p, to_cp1251(variant == 0 ? "КОЛА" : "HAUL"), 6, 36, rgb(255, 250, 230), false);
    return p;
}

Picture sign(const char* utf8) {
    Picture p(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) p.at(x, y) = rgb(232, 232, 226);
    p.fill_rect(0, 0, kSize, 8, rgb(30, 70, 170));
    p.fill_rect(0, kSize - 8, kSize, kSize, rgb(30, 70, 170));
    letters(p, to_cp1251(utf8), 4, 46, rgb(20, 20, 24), false);
    return p;
}

Picture town_signs(const std::vector<std::string>& names) {
    constexpr int kBand = kTownSignSide / kTownSignRows;
    Picture p(kTownSignSide, kTownSignSide);
    for (int y = 0; y < kTownSignSide; ++y)
        for (int x = 0; x < kTownSignSide; ++x) p.at(x, y) = rgb(236, 236, 230);
    for (int r = 0; r < kTownSignRows; ++r) {
        p.fill_rect(0, r * kBand, kTownSignSide, r * kBand + 2, rgb(30, 70, 170));
        p.fill_rect(0, (r + 1) * kBand - 2, kTownSignSide, (r + 1) * kBand, rgb(30, 70, 170));
        // Bands without a name keep their blue edges; names beyond kTownSignRows are ignored.
        if (static_cast<size_t>(r) >= names.size()) continue;
        const std::string text = to_cp1251(names[static_cast<size_t>(r)]);
        // Three texels a glyph pixel where the name fits the band's width, else two.
        int width = 0;
        for (char c : text) width += glyph(static_cast<uint8_t>(c)).width + 1;
        // On a side of 256, 82 glyph pixels take 246 texels and keep scale 3, while 83 take 249
        // and drop to 2.
        const int px = width * 3 <= kTownSignSide - 8 ? 3 : 2;
        letters(p, text, px, r * kBand + (kBand - 7 * px) / 2, rgb(16, 16, 22), false);
    }
    return p;
}

}  // namespace worldgen::painters
