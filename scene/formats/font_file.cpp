// Bitmap fonts: packed glyph files and ".fon" glyph sheets of 16 x 16 cells.
#include <strings.h>

#include <cstring>
#include <vector>

#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"

// The glyph file has fixed positions: the header at 16, one width byte per glyph at 250, the
// packed bitmaps at 344. A short file gives null, never a partly filled font.
std::unique_ptr<ibFont> font_read_glyphs(ByteReader& in) {
    auto font = std::make_unique<ibFont>();
    in.seek(16);
    const uint32_t count = in.u8();
    font->first = int32_t(in.u8()) + 32;
    in.u8();
    font->cellWidth = in.u8();
    font->glyphHeight = in.u8();
    // A count of 0 leaves last one below first, an empty range.
    font->last = font->first + int32_t(count) - 1;
    // Reads past the end yield zeros and keep the reader failed, so one test covers the whole
    // header.
    if (in.failed()) return nullptr;
    font->widths.assign(count, 0);
    if (!in.seek(250) || !in.bytes(font->widths.data(), count)) return nullptr;
    // The first glyph's width stands for the table: zero there leaves the flag unset.
    if (count && font->widths[0]) font->flags |= kFontProportional;
    const size_t glyphs = size_t(count) * size_t(font->glyph_bytes());
    font->glyphBits.assign(glyphs, 0);
    if (!in.seek(344) || !in.bytes(font->glyphBits.data(), glyphs)) return nullptr;
    return font;
}

std::unique_ptr<ibFont> font_read_sheet(ByteReader& in) {
    auto sheet = txr_read(in, "", 0);
    if (!sheet || !sheet->pixels) return nullptr;
    auto font = std::make_unique<ibFont>();
    font->first = 0;
    font->last = 255;
    font->cellWidth = sheet->width / 16;
    // Each cell's top row is the width marker, not glyph: a 256 x 256 sheet gives 16 x 15 glyphs.
    font->glyphHeight = sheet->height / 16 - 1;
    // A sheet smaller than 16 x 32 pixels has no room for a marker row and a glyph row.
    if (font->cellWidth < 1 || font->glyphHeight < 1) return nullptr;
    const int bpp = sheet->bytesPerPixel;
    const size_t pitch = size_t(sheet->width) * size_t(bpp);
    auto pixel_set = [&](int x, int y) {
        const uint8_t* p = sheet->pixels + size_t(y) * pitch + size_t(x) * size_t(bpp);
        return bpp == 2 ? (p[0] | p[1]) != 0 : p[0] != 0;
    };
    const int rowBytes = font->row_bytes();
    font->widths.assign(256, 0);
    font->glyphBits.assign(size_t(256) * size_t(font->glyph_bytes()), 0);
    const int cellHeight = sheet->height / 16;
    for (int c = 0; c < 256; ++c) {
        // Code 65 sits in column 1, row 4.
        const int x0 = (c % 16) * font->cellWidth;
        const int y0 = (c / 16) * cellHeight;
        int width = 0;
        while (width < font->cellWidth && pixel_set(x0 + width, y0)) ++width;
        // A run of 5 set marker pixels from the left stores 6; no run stores 0.
        font->widths[size_t(c)] = uint8_t(width ? width + 1 : 0);
        uint8_t* glyph = font->glyphBits.data() + size_t(c) * size_t(font->glyph_bytes());
        for (int row = 0; row < font->glyphHeight; ++row) {
            for (int x = 0; x < font->cellWidth; ++x) {
                // Leftmost pixel in the high bit: x = 10 sets 0x20 in the row's second byte.
                if (pixel_set(x0 + x, y0 + 1 + row)) glyph[row * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    font->flags |= kFontProportional;
    return font;
}

std::unique_ptr<ibFont> font_load(const char* name) {
    if (!name) return nullptr;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return nullptr;
    std::vector<uint8_t> bytes;
    // The name is opened as given, without the data directory; a failed read sets resourceError to
    // 1.
    if (!read_resource_file(name, bytes, false)) return nullptr;
    ByteReader in(bytes.data(), bytes.size());
    return strcasecmp(dot, ".fon") == 0 ? font_read_sheet(in) : font_read_glyphs(in);
}
