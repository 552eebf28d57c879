// Glyph-sheet fonts (.fon) and packed glyph files (.sft) drawn from our glyph table.
#include "tools/worldgen/formats/font_file.h"

#include "tools/worldgen/formats/glyphs.h"
#include "tools/worldgen/formats/texture_file.h"

namespace worldgen {

FontSheet font_sheet(int scale) {
    const int cell_w = 8 * scale;
    const int cell_h = 1 + (kGlyphRows + 1) * scale;  // marker row, glyph rows, one blank row
    FontSheet sheet;
    sheet.width = cell_w * 16;
    sheet.height = cell_h * 16;
    sheet.indices.assign(static_cast<size_t>(sheet.width * sheet.height), 0);
    auto set = [&](int x, int y) { sheet.indices[static_cast<size_t>(y * sheet.width + x)] = pal::kWhite; };
    for (int code = 0; code < 256; ++code) {
        const Glyph& g = glyph(static_cast<uint8_t>(code));
        if (!g.present) continue;
        const int x0 = (code % 16) * cell_w, y0 = (code / 16) * cell_h;
        // The reader counts the marker run and adds one: the advance is the glyph plus a gap
        // of `scale` pixels.
        const int run = g.width * scale + (scale - 1);
        for (int x = 0; x < run && x < cell_w; ++x) set(x0 + x, y0);
        for (int r = 0; r < kGlyphRows; ++r)
            for (int x = 0; x < g.width; ++x)
                if (g.pixel(x, r))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) set(x0 + x * scale + dx, y0 + 1 + r * scale + dy);
    }
    return sheet;
}

std::vector<uint8_t> font_file(int scale, const Palette& palette) {
    const FontSheet sheet = font_sheet(scale);
    return texture_file_indices(sheet.width, sheet.height, sheet.indices, palette);
}

// The header holds the count, the first code less 32, the cell width and the glyph height;
// each character's advance follows at 250 and its rows at 344, one byte a row, the leftmost
// pixel in the top bit.
std::vector<uint8_t> glyph_font_file() {
    constexpr int first = 32, count = 344 - 250, height = kGlyphRows + 1;
    std::vector<uint8_t> out(344 + static_cast<size_t>(count * height), 0);
    out[16] = count;
    out[17] = first - 32;
    out[19] = 8;
    out[20] = height;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = glyph(static_cast<uint8_t>(first + i));
        out[250 + static_cast<size_t>(i)] = static_cast<uint8_t>(g.present ? g.width + 1 : 4);
        for (int r = 0; r < kGlyphRows; ++r)
            for (int x = 0; x < g.width; ++x)
                if (g.pixel(x, r)) out[344 + static_cast<size_t>(i * height + r)] |= static_cast<uint8_t>(0x80 >> x);
    }
    return out;
}

}  // namespace worldgen
