// Text drawing with 1-bit bitmap fonts straight into a surface's page.
#include "display/text.h"

#include <cstring>

#include "display/draw_common.h"
#include "display/font.h"
#include "display/surface.h"

namespace {

// The advance of a character code (0..255).
int advance(const ibFont& font, int ch)
{
    // The width table starts at font.first, so with first 32 the code 65 reads widths[33]. A code
    // outside the range, or past the end of a short table, takes the cell width.
    if (font.proportional() && ch >= font.first && ch <= font.last) {
        size_t i = size_t(ch - font.first);
        if (i < font.widths.size())
            return font.widths[i];
    }
    return font.cellWidth;
}

// Row r of the glyph of ch, or null when the font's bits do not hold it.
const uint8_t* glyph_row(const ibFont& font, int ch, int r)
{
    size_t glyph = size_t(font.glyph_bytes());
    size_t start = size_t(ch - font.first) * glyph;
    // The test covers the whole glyph, not row r alone, so a glyph cut off by the end of the bits
    // gives null for each of its rows. The caller must already have checked that ch is not below
    // first.
    if (glyph == 0 || start + glyph > font.glyphBits.size())
        return nullptr;
    return font.glyphBits.data() + start + size_t(r) * size_t(font.row_bytes());
}

}  // namespace

int text_width(const ibFont* font, const char* text)
{
    if (!font || !text)
        return 0;
    if (!font->proportional())
        return int(std::strlen(text)) * font->cellWidth;
    int width = 0;
    // Read as unsigned, codes 128 to 255 stay positive; as signed characters they could fall below
    // font.first and lose their own widths.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        width += advance(*font, *p);
    return width;
}

void draw_text(ibSurface* surface, int x, int y, const ibFont* font, const char* text, int colour)
{
    // The extra pixel is needed because the limit test wants an advance strictly smaller than what
    // remains: three 8-pixel characters start with 25 and the last still sees 9.
    draw_text_limited(surface, x, y, text_width(font, text) + 1, font, text, colour);
}

void draw_text_limited(ibSurface* s, int x, int y, int maxWidth, const ibFont* font, const char* text, int colour)
{
    if (!s || !font || !text)
        return;
    uint32_t pixel = 0, argb = 0;
    HardwareDevice* device = draw_detail::device_of(*s);
    if (s->is_hardware()) {
        if (!device || !draw_detail::device_colour(*s, colour, 0, argb))
            return;
    } else if (!draw_detail::convert_colour(*s, colour, 0, pixel)) {
        return;
    }
    const int bpp = s->bytesPerPixel;
    // At most 16 columns of a glyph are drawn, however wide its rows or its advance.
    const int rowBits = font->row_bytes() * 8 < 16 ? font->row_bytes() * 8 : 16;
    int remaining = maxWidth;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int ch = *p;
        const int a = advance(*font, ch);
        // A character that would cross a surface edge is left out whole but still uses up its
        // advance. At x = -5 with 8-pixel advances the first is skipped and the second lands at 3.
        if (ch < font->first || ch > font->last || x < 0 || x + a - 1 >= s->width ||
            y - font->glyphHeight + 1 < 0 || y >= s->height) {
            x += a;
            remaining -= a;
            continue;
        }
        if (a >= remaining)
            return;
        if (device) {
            if (!device->draw_glyph(*s, const_cast<ibFont&>(*font), ch, x, y, a, argb))
                return;
            x += a;
            remaining -= a;
            continue;
        }
        if (!s->page())
            return;
        for (int r = 0; r < font->glyphHeight; ++r) {
            const uint8_t* bits = glyph_row(*font, ch, r);
            if (!bits)
                break;
            // y is the bottom row, so row 0 goes glyphHeight - 1 rows above it.
            uint8_t* dst = draw_detail::pixel_address(*s, x, y - (font->glyphHeight - 1) + r);
            for (int i = 0; i < a && i < rowBits; ++i)
                if (bits[i >> 3] & (0x80 >> (i & 7)))
                    draw_detail::put_pixel(dst + size_t(i) * size_t(bpp), bpp, pixel);
        }
        x += a;
        remaining -= a;
    }
}

int font_char_width(const ibFont* font, int character)
{
    if (!font)
        return 0;
    const int ch = character & 0xFF;
    // The blank takes the cell width even in a proportional font, whereas text_width and
    // font_string_width use its table entry.
    if (ch == 0x20 || !font->proportional())
        return font->cellWidth;
    return advance(*font, ch);
}

int font_string_width(const ibFont* font, const char* text, int n)
{
    if (!font || !text)
        return 0;
    int width = 0;
    int count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && count < n; ++p, ++count)
        width += font->proportional() ? advance(*font, *p) : font->cellWidth;
    return width;
}
