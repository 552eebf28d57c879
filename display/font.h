// Bitmap fonts: 1-bit glyphs with fixed or proportional advances.
#pragma once

#include <cstdint>
#include <vector>

#include "display/hardware.h"

enum FontFlag : uint32_t {
    kFontProportional = 0x1,
};

struct ibFont {
    uint32_t flags = 0;
    int32_t first = 0;                 // lowest code with a glyph
    int32_t last = -1;                 // highest code with a glyph
    std::vector<uint8_t> widths;       // advance per code first .. last
    int32_t glyphHeight = 0;
    int32_t cellWidth = 0;
    std::vector<uint8_t> glyphBits;    // rows of row_bytes(), glyphs first .. last
    HardwareSurface* glyphSurface = nullptr;

    int32_t row_bytes() const { return (cellWidth - 1) / 8 + 1; }
    int32_t glyph_bytes() const { return row_bytes() * glyphHeight; }
    bool proportional() const { return (flags & kFontProportional) != 0; }
};

// Frees the glyph data and widths (and the glyph surface of a hardware device).
void free_font(ibFont& font);
