// Glyph-sheet fonts (.fon): a texture of 16 x 16 cells, each a width marker row over the glyph;
// and packed glyph files (.sft).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/palette.h"

namespace worldgen {

// The sheet of our glyph table at a whole-number scale: scale 1 gives cells of 8 x 11 pixels
// (menu.fon), scale 2 cells of 16 x 21 (large.fon).
struct FontSheet {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;  // palette indices, top row first; 0 is empty
};

FontSheet font_sheet(int scale);
std::vector<uint8_t> font_file(int scale, const Palette& palette);
// A packed glyph file (.sft) of printable ASCII from the blank to '}' (as many characters as
// fit before the glyphs at offset 344), cells 8 pixels wide and 10 rows high.
std::vector<uint8_t> glyph_font_file();

}  // namespace worldgen
