// Bitmap fonts: text measured and drawn, characters passed over at the edges, glyph data checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/font.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/text.h"
#include "display_fixture.h"

namespace {

// A font of codes 'A'..'C' with 3-row glyphs of cell width 8. 'A' is a box
// outline of width 3, 'B' a full first column, 'C' a diagonal.
class FontTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        font.first = 'A';
        font.last = 'C';
        font.cellWidth = 8;
        font.glyphHeight = 3;
        font.widths = {4, 2, 5};
        font.glyphBits = {0xE0, 0xA0, 0xE0, 0x80, 0x80, 0x80, 0x80, 0x40, 0x20};
    }
    std::string rows(const ibSurface& s) const
    {
        std::string out;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x)
                out += s.page()[y * s.pitch + x] ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    ibFont font;
};

TEST_F(FontTest, WidthsOfFixedAndProportionalFonts)
{
    EXPECT_EQ(text_width(&font, ""), 0);
    EXPECT_EQ(text_width(&font, "AB"), 16);
    EXPECT_EQ(text_width(nullptr, "AB"), 0);
    font.flags = kFontProportional;
    EXPECT_EQ(text_width(&font, "ABC"), 11);
    EXPECT_EQ(text_width(&font, "A z"), 4 + 8 + 8);  // codes outside the range take the cell width

    EXPECT_EQ(font_char_width(&font, 'B'), 2);
    EXPECT_EQ(font_char_width(&font, ' '), 8);
    EXPECT_EQ(font_char_width(&font, '@'), 8);
    EXPECT_EQ(font_char_width(&font, 'D'), 8);
    EXPECT_EQ(font_string_width(&font, "ABC", 0), 0);
    EXPECT_EQ(font_string_width(&font, "ABC", 2), 6);
    EXPECT_EQ(font_string_width(&font, "ABC", 100), 11);
    EXPECT_EQ(font_string_width(nullptr, "ABC", 3), 0);
    EXPECT_EQ(font_string_width(&font, nullptr, 3), 0);

    // Within the range the blank counts its table entry when measuring a string.
    ibFont wide = font;
    wide.first = ' ';
    wide.widths.assign(35, 3);
    EXPECT_EQ(font_char_width(&wide, ' '), 8);
    EXPECT_EQ(font_string_width(&wide, " ", 1), 3);
    font.flags = 0;
    EXPECT_EQ(font_char_width(&font, 'B'), 8);
    EXPECT_EQ(font_string_width(&font, "ABC", 2), 16);
}

TEST_F(FontTest, GlyphsAreDrawnUpwardsFromTheBaseRow)
{
    font.flags = kFontProportional;
    ibSurface s(12, 4, 1, 0);
    std::memset(s.page(), 0, 48);
    draw_text(&s, 1, 3, &font, "ABC", 5);
    EXPECT_EQ(rows(s), "............\n"
                       ".###.#.#....\n"
                       ".#.#.#..#...\n"
                       ".###.#...#..\n");
    EXPECT_EQ(s.page()[1 * 12 + 1], 5);
}

TEST_F(FontTest, CharactersAtTheEdgesArePassedOverButAdvance)
{
    ibSurface s(12, 4, 1, 0);
    std::memset(s.page(), 0, 48);
    draw_text(&s, -4, 2, &font, "AB", 1);   // 'A' left of the surface, 'B' at column 4
    EXPECT_EQ(rows(s), "....#.......\n....#.......\n....#.......\n............\n");
    std::memset(s.page(), 0, 48);
    font.flags = kFontProportional;
    draw_text(&s, 6, 3, &font, "AA", 1);    // the second cell would cross the right edge
    EXPECT_EQ(rows(s), "............\n......###...\n......#.#...\n......###...\n");
    std::memset(s.page(), 0, 48);
    draw_text(&s, 0, 1, &font, "A", 1);     // the glyph's top would be above row 0
    draw_text(&s, 0, 4, &font, "A", 1);     // the base row is below the surface
    draw_text(&s, 0, 3, &font, "a", 1);     // no glyph for the code
    EXPECT_EQ(rows(s), "............\n............\n............\n............\n");
}

TEST_F(FontTest, LimitedTextStopsAtTheFirstCharacterThatDoesNotFit)
{
    ibSurface s(40, 4, 1, 0);
    std::memset(s.page(), 0, 160);
    draw_text_limited(&s, 0, 3, 20, &font, "BBBB", 1);  // 8 < 20, 8 < 12, then 8 >= 4
    int drawn = 0;
    for (int x = 0; x < 40; ++x)
        drawn += s.page()[3 * 40 + x] != 0;
    EXPECT_EQ(drawn, 2);
    EXPECT_NE(s.page()[3 * 40 + 8], 0);
    EXPECT_EQ(s.page()[3 * 40 + 16], 0);
}

TEST_F(FontTest, TextOnSixteenBitSurfacesTakesThePaletteColour)
{
    software_screen(8, 3, 2, 1);
    ibPalette palette;
    palette.tableFormat = 2;
    palette.set_base_colours();
    ibSurface s(8, 3, 2, 0);
    std::memset(s.page(), 0, 48);
    draw_text(&s, 0, 2, &font, "B", 5);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(s.page())[0], 0);  // no palette: nothing
    s.set_palette(&palette);
    draw_text(&s, 0, 2, &font, "B", 5);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(s.page())[0], 0xF800);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(s.page())[1], 0);
}

TEST_F(FontTest, ShortGlyphDataIsNotReadPastItsEnd)
{
    font.glyphBits.resize(5);  // 'B' is cut short and 'C' is missing
    font.flags = kFontProportional;
    font.widths.resize(1);     // only 'A' has a width
    ibSurface s(24, 3, 1, 0);
    std::memset(s.page(), 0, 72);
    draw_text(&s, 0, 2, &font, "ABC", 1);
    EXPECT_EQ(rows(s), "###.....................\n#.#.....................\n###.....................\n");
    EXPECT_EQ(text_width(&font, "ABC"), 4 + 8 + 8);
}

TEST_F(FontTest, FreeingAFontDropsItsGlyphs)
{
    free_font(font);
    EXPECT_TRUE(font.glyphBits.empty());
    EXPECT_TRUE(font.widths.empty());
}

}  // namespace
