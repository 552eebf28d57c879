// Fills, lines and image blits on memory surfaces: clipping at every edge and every draw mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display_fixture.h"

namespace {

// An 8-bit surface cleared to 0 whose pixels read as text, one character per pixel ('.' for 0).
class BlitTest : public DisplayTest {
protected:
    // Values 1 to 9 read as digits and 10 upwards as letters, so 12 reads as 'c'. Each row ends in
    // a newline, which lets a test compare the whole surface with one string literal.
    std::string rows(const ibSurface& s) const
    {
        std::string out;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                uint8_t v = s.page()[y * s.pitch + x];
                out += v == 0 ? '.' : v < 10 ? char('0' + v) : char('a' + v - 10);
            }
            out += '\n';
        }
        return out;
    }
    static int count(const ibSurface& s, uint8_t value)
    {
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                n += s.page()[y * s.pitch + x] == value;
        return n;
    }
    // A picture whose pixel (x, y) is 1 + x + 4 * y.
    static std::unique_ptr<ibImage> picture(int w, int h)
    {
        // The step between rows is a fixed 4, so values stay distinct only up to a width of 4: a 4
        // by 3 picture holds 1 to 12. No pixel is 0, so a copied pixel can't be mistaken for
        // cleared background.
        auto image = std::make_unique<ibImage>(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->pixels[y * w + x] = uint8_t(1 + x + 4 * y);
        return image;
    }
};

TEST_F(BlitTest, FillRectIsClippedAtEveryEdge)
{
    // Rectangles include both end corners: x -10..5 is cut to 0..5, six columns, and likewise six
    // rows, giving 36. box is the rectangle left after clipping, and it is not read where pixels
    // is 0.
    struct Case {
        ibRect r;
        int pixels;
        ibRect box;
    } cases[] = {
        {{-10, -10, 5, 5}, 36, {0, 0, 5, 5}},
        {{15, -3, 40, 2}, 5 * 3, {15, 0, 19, 2}},
        {{-1, 8, 3, 30}, 4 * 2, {0, 8, 3, 9}},
        {{18, 7, 25, 12}, 2 * 3, {18, 7, 19, 9}},
        {{-100, -100, 100, 100}, 200, {0, 0, 19, 9}},
        {{20, 0, 40, 9}, 0, {}},
        {{0, 10, 5, 20}, 0, {}},
        {{-5, 0, -1, 9}, 0, {}},
        {{5, 5, 4, 5}, 0, {}},
    };
    for (const Case& c : cases) {
        ibSurface s(20, 10, 1, 0);
        clear_surface(&s, 0, 0);
        fill_rect(&s, c.r, 3, 0);
        EXPECT_EQ(count(s, 3), c.pixels) << c.r.x0 << "," << c.r.y0 << "," << c.r.x1 << "," << c.r.y1;
        if (c.pixels) {
            EXPECT_EQ(s.page()[c.box.y0 * 20 + c.box.x0], 3);
            EXPECT_EQ(s.page()[c.box.y1 * 20 + c.box.x1], 3);
        }
    }
    // x 320 is the first column past the edge, yet y * 320 + 320 is also the position of the next
    // row's first pixel. A missed clip would therefore write into visible memory.
    ibSurface wide(320, 200, 1, 0);
    clear_surface(&wide, 0, 0);
    fill_rect(&wide, ibRect{320, 0, 400, 10}, 3, 0);
    EXPECT_EQ(count(wide, 3), 0);
}

TEST_F(BlitTest, FillsInEveryPixelSize)
{
    display_device().current16Layout = kFormat565;
    ibPalette palette;
    palette.set_grey_ramp();
    palette.set_base_colours();
    for (int bpp : {1, 2, 4}) {
        palette.tableFormat = bpp;
        ibSurface s(4, 2, bpp, 0);
        s.set_palette(&palette);
        clear_surface(&s, 0, 0);
        fill_rect(&s, ibRect{1, 0, 2, 1}, 5, 0);  // red
        uint32_t expect = bpp == 1 ? 5u : bpp == 2 ? 0xF800u : 0xFF0000u;
        uint32_t got = 0, left = 1;
        // Copying bpp bytes to the front of a zeroed integer gives the pixel's value on a
        // little-endian machine. The source offset bpp is pixel 1, the rectangle's left column.
        std::memcpy(&got, s.page() + bpp, size_t(bpp));
        std::memcpy(&left, s.page(), size_t(bpp));
        EXPECT_EQ(got, expect) << bpp;
        EXPECT_EQ(left & (bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1), 0u) << bpp;
    }
}

TEST_F(BlitTest, SixteenBitClearNeedsAPalette)
{
    ibSurface s(4, 4, 2, 0);
    std::memset(s.page(), 0xAB, 32);
    clear_surface(&s, 5, 0);
    EXPECT_EQ(s.page()[0], 0xAB);
    clear_surface(&s, 0x1234, 1);  // a ready pixel value clears without one
    EXPECT_EQ(reinterpret_cast<uint16_t*>(s.page())[15], 0x1234);
    clear_surface(&s, -1, 1);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(s.page())[15], 0x1234);
}

TEST_F(BlitTest, HorizontalAndVerticalLinesAreOrderedAndClamped)
{
    ibSurface s(100, 10, 1, 0);
    clear_surface(&s, 0, 0);
    draw_hline(&s, 3, 300, 10, 2, 0);
    EXPECT_EQ(count(s, 2), 90);
    EXPECT_EQ(s.page()[3 * 100 + 10], 2);
    EXPECT_EQ(s.page()[3 * 100 + 99], 2);
    // Rows 10 and -1 are outside, and the span -20..-1 ends before column 0. Clamping both of its
    // ends to 0 would leave a stray pixel, so such a span has to be dropped.
    draw_hline(&s, 10, 0, 50, 4, 0);
    draw_hline(&s, -1, 0, 50, 4, 0);
    draw_hline(&s, 5, -20, -1, 4, 0);
    EXPECT_EQ(count(s, 4), 0);
    draw_vline(&s, 7, 20, -20, 6, 0);
    EXPECT_EQ(count(s, 6), 10);
    draw_vline(&s, 100, 0, 9, 8, 0);
    EXPECT_EQ(count(s, 8), 0);
}

TEST_F(BlitTest, LinesStepOnePixelPerMajorStep)
{
    ibSurface s(12, 6, 1, 0);
    clear_surface(&s, 0, 0);
    draw_line(&s, 0, 0, 10, 3, 1, 0);
    EXPECT_EQ(count(s, 1), 11);
    for (int x = 0; x <= 10; ++x) {
        int inColumn = 0;
        for (int y = 0; y < 6; ++y)
            inColumn += s.page()[y * 12 + x] == 1;
        EXPECT_EQ(inColumn, 1) << x;
    }
    EXPECT_EQ(s.page()[0], 1);
    EXPECT_EQ(s.page()[3 * 12 + 10], 1);

    ibSurface t(6, 6, 1, 0);
    clear_surface(&t, 0, 0);
    draw_line(&t, 1, 5, 0, 0, 1, 0);  // steep, drawn from the left end upwards
    EXPECT_EQ(rows(t), "1.....\n1.....\n1.....\n.1....\n.1....\n.1....\n");
    clear_surface(&t, 0, 0);
    draw_line(&t, 2, 2, 2, 2, 1, 0);
    EXPECT_EQ(count(t, 1), 1);
}

TEST_F(BlitTest, LinesAreClippedAtEveryEdge)
{
    // The anti-diagonal satisfies x + y = 20, so row 0 would need x = 20, just outside; rows 1 to
    // 9 give 9 pixels. In the last case the ends differ by 4,000,000,000, more than a 32-bit int
    // holds, so a plain int subtraction would overflow.
    struct Case {
        int x0, y0, x1, y1, pixels;
    } cases[] = {
        {-10, 2, 30, 2, 20},       // through left and right
        {5, -10, 5, 30, 10},       // through top and bottom
        {-20, -20, 40, 40, 10},    // corner to corner
        {-5, -1, -1, 8, 0},        // wholly left
        {0, 10, 19, 12, 0},        // wholly below
        {25, -5, -5, 25, 9},       // anti-diagonal through the top and right
        {-2000000000, 5, 2000000000, 5, 20},
    };
    for (const Case& c : cases) {
        ibSurface s(20, 10, 1, 0);
        clear_surface(&s, 0, 0);
        draw_line(&s, c.x0, c.y0, c.x1, c.y1, 1, 0);
        EXPECT_EQ(count(s, 1), c.pixels) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST_F(BlitTest, ClipLineEdgeMovesTheInsidePointFirst)
{
    // x runs from -10 to 10 and meets the edge at 0 halfway, where y is 10. The inside end (10,
    // 20) moves to the first place and the crossing (0, 10) takes the second, so callers must not
    // rely on the ends keeping their order.
    int xa = -10, ya = 0, xb = 10, yb = 20;
    EXPECT_EQ(clip_line_edge(0, 0, &xa, &ya, &xb, &yb), 0);
    EXPECT_EQ(xa, 10);
    EXPECT_EQ(ya, 20);
    EXPECT_EQ(xb, 0);
    EXPECT_EQ(yb, 10);
    int a = 5, b = 5, c = 6, d = 6;
    EXPECT_EQ(clip_line_edge(2, 4, &a, &b, &c, &d), 1);
    EXPECT_EQ(clip_line_edge(3, 6, &a, &b, &c, &d), 0);
}

TEST_F(BlitTest, TranslucentFillsUseTheOpacityTableOfTheBlendLevel)
{
    ibPalette palette;
    palette.set_grey_ramp();
    palette.set_base_colours();
    // Four blend levels, with rows for source colours 0 to 7 only: a translucent fill with a
    // higher colour index has no row to look up.
    palette.build_opacity_tables(4, 8);
    ibSurface s(4, 1, 1, 0);
    s.set_palette(&palette);
    s.drawMode = kDrawTranslucent;
    std::memset(s.page(), 200, 4);

    s.blend = 0.0f;
    fill_rect(&s, ibRect{0, 0, 3, 0}, 4, 0);
    EXPECT_EQ(s.page()[0], 200);
    s.blend = 0.5f;  // level 2: 3/5 of the way to white
    fill_rect(&s, ibRect{0, 0, 0, 0}, 4, 0);
    // A table is indexed by source colour * 256 + destination pixel. White over grey 200 at 3/5
    // gives 200 + 55 * 3 / 5 = 233, and the grey ramp puts that grey at index 233.
    EXPECT_EQ(s.page()[0], palette.opacity_table(2)[4 * 256 + 200]);
    EXPECT_EQ(s.page()[0], 233);
    fill_rect(&s, ibRect{1, 0, 1, 0}, 100, 0);  // no such source row: nothing
    EXPECT_EQ(s.page()[1], 200);
    // At full blend the colour is written directly, without a table, so index 100 works here
    // although it was refused at 0.5.
    s.blend = 1.0f;
    fill_rect(&s, ibRect{2, 0, 2, 0}, 100, 0);
    EXPECT_EQ(s.page()[2], 100);
    draw_vline(&s, 3, 0, 0, 100, 0);
    EXPECT_EQ(s.page()[3], 100);
}

TEST_F(BlitTest, ThirtyTwoBitTranslucencyBlendsEachChannel)
{
    ibPalette palette;
    palette.tableFormat = 4;
    ibSurface s(2, 1, 4, 0);
    s.set_palette(&palette);
    s.drawMode = kDrawTranslucent;
    s.blend = 0.5f;
    uint32_t px[2] = {0x00FF0000u, 0x000000FFu};
    std::memcpy(s.page(), px, 8);
    fill_rect(&s, ibRect{0, 0, 1, 0}, 0x0000FF00, 1);
    std::memcpy(px, s.page(), 8);
    // alpha 127: (255 * 128 + 0) >> 8 = 127 and (0 + 255 * 127) >> 8 = 126
    EXPECT_EQ(px[0], 0x007F7E00u);
    EXPECT_EQ(px[1], 0x00007E7Fu);
}

TEST_F(BlitTest, ImagesAreClippedAgainstSurfaceAndPicture)
{
    auto image = picture(4, 3);
    // Source rectangles include their end corners and may reach past the picture. Drawn at (-2,
    // -1), the copy starts with picture pixel (2, 1), value 1 + 2 + 4 = 7. A source starting at
    // (-2, -1) instead shifts the visible part right by 2 and down by 1.
    struct Case {
        ibRect src;
        int x, y;
        const char* expect;
    } cases[] = {
        {{0, 0, 4, 3}, 1, 1, "......\n.1234.\n.5678.\n.9abc.\n"},
        {{0, 0, 4, 3}, -2, -1, "78....\nbc....\n......\n......\n"},
        {{0, 0, 4, 3}, 4, 2, "......\n......\n....12\n....56\n"},
        {{1, 1, 2, 2}, 0, 0, "67....\nab....\n......\n......\n"},
        {{-2, -1, 1, 0}, 0, 0, "......\n..12..\n......\n......\n"},
        {{0, 0, 4, 3}, 6, 0, "......\n......\n......\n......\n"},
        {{5, 0, 9, 3}, 0, 0, "......\n......\n......\n......\n"},
        {{-10, 0, -1, 3}, 0, 0, "......\n......\n......\n......\n"},
        {{-8, 0, 4, 3}, 0, 0, "......\n......\n......\n......\n"},  // moved past the right edge
    };
    for (const Case& c : cases) {
        ibSurface s(6, 4, 1, 0);
        clear_surface(&s, 0, 0);
        draw_image_rect(&s, image.get(), c.src, c.x, c.y);
        EXPECT_EQ(rows(s), c.expect) << c.src.x0 << "," << c.src.y0 << " at " << c.x << "," << c.y;
    }
    ibSurface s(6, 4, 1, 0);
    clear_surface(&s, 0, 0);
    image->flags &= ~uint32_t(kImageLoaded);
    draw_image(&s, 0, 0, image.get());
    draw_image(&s, 0, 0, nullptr);
    EXPECT_EQ(count(s, 0), 24);
}

TEST_F(BlitTest, ImageOfAnotherPixelSizeIsNotCopied)
{
    ibPalette palette;
    ibSurface s(4, 2, 2, 0);
    s.set_palette(&palette);
    std::memset(s.page(), 0, 16);
    auto image = picture(4, 2);
    draw_image(&s, 0, 0, image.get());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.page()[i], 0);
}

TEST_F(BlitTest, TranslucentImagesBlendAndRefuseRowsPastTheTable)
{
    ibPalette palette;
    palette.set_grey_ramp();
    palette.set_base_colours();
    // One level makes table 0 an even mix, so source 0, black, over 200 gives 100. Pixel value 0
    // is blended here, not treated as transparent.
    palette.build_opacity_tables(1, 8);
    ibSurface s(2, 1, 1, 0);
    s.set_palette(&palette);
    s.drawMode = kDrawTranslucent;
    ibImage image(2, 1, 1);
    image.pixels[0] = 4;
    image.pixels[1] = 0;
    std::memset(s.page(), 200, 2);
    draw_image(&s, 0, 0, &image);
    EXPECT_EQ(s.page()[0], palette.opacity_table(0)[4 * 256 + 200]);
    EXPECT_EQ(s.page()[1], 100);

    std::memset(s.page(), 200, 2);
    image.pixels[1] = 9;  // a pixel value past the table's rows: the row is refused
    // Pixel 0 holds 4, which the table covers, but it is not drawn either: one bad value holds
    // back the whole row.
    draw_image(&s, 0, 0, &image);
    EXPECT_EQ(s.page()[0], 200);
    EXPECT_EQ(s.page()[1], 200);
}

TEST_F(BlitTest, DisplacementTakesThePixelToTheRightWithinTheRow)
{
    ibPalette palette;
    ibSurface s(6, 2, 1, 0);
    s.set_palette(&palette);
    s.drawMode = kDrawDisplace;
    s.blend = 0.0f;
    for (int i = 0; i < 12; ++i)
        s.page()[i] = uint8_t(i + 1);
    ibImage offsets(3, 1, 1);
    // The image covers columns 3 to 5 of the second row, which read a, b, c. Offset 0 keeps a,
    // offset 1 makes column 4 take c from column 5, and 255 stops at the row's end.
    offsets.pixels[0] = 0;
    offsets.pixels[1] = 1;
    offsets.pixels[2] = 255;  // far past the row: the row's last pixel
    draw_image(&s, 3, 1, &offsets);
    EXPECT_EQ(rows(s), "123456\n789acc\n");
}

TEST_F(BlitTest, CoverageTintMixesTheTintByCoverage)
{
    ibPalette palette;
    palette.set_grey_ramp();
    palette.set_base_colours();
    palette.build_opacity_tables(4, 8);
    ibSurface s(4, 1, 1, 0);
    s.set_palette(&palette);
    s.drawMode = kDrawCoverage;
    s.tint = 4;
    std::memset(s.page(), 100, 4);
    ibImage coverage(4, 1, 1);
    // Coverage 0 leaves the surface and 255 writes the tint itself. Between them the value picks
    // one of four tables: 64 * 4 / 256 is 1, and 200 * 4 / 256 is 3 after rounding down.
    const uint8_t cov[4] = {0, 255, 64, 200};
    std::memcpy(coverage.pixels, cov, 4);
    draw_image(&s, 0, 0, &coverage);
    EXPECT_EQ(s.page()[0], 100);
    EXPECT_EQ(s.page()[1], 4);
    EXPECT_EQ(s.page()[2], palette.opacity_table(1)[4 * 256 + 100]);
    EXPECT_EQ(s.page()[3], palette.opacity_table(3)[4 * 256 + 100]);
}

TEST_F(BlitTest, TilesAreCentredOnTheRectangle)
{
    auto image = picture(4, 3);
    ibSurface s(10, 4, 1, 0);
    clear_surface(&s, 0, 0);
    // Width span 9: 9 - 4 - 4 = 1, less 4 is -3, halved -1: the first column shows image column 1.
    tile_image(&s, ibRect{0, 0, 9, 3}, image.get());
    EXPECT_EQ(rows(s), "2341234123\n6785678567\nabc9abc9ab\n2341234123\n");
    clear_surface(&s, 0, 0);
    tile_image(&s, ibRect{-4, -100, 11, 1}, image.get());
    EXPECT_EQ(s.page()[0], 1);  // spans 15 and 101 leave phases of -1 and -1, halved to 0
    EXPECT_EQ(count(s, 0), 20);
    ibImage empty(0, 0, 1);
    // A picture of zero size must return without drawing, as stepping by a width of 0 would never
    // reach the far edge.
    tile_image(&s, ibRect{0, 0, 9, 3}, &empty);
}

TEST_F(BlitTest, DepthBufferClearsToZero)
{
    ibSurface s(3, 2, 1, kSurfaceDepth);
    // Start from non-zero depths, so that a buffer that happens to be zero already can't pass for
    // a cleared one.
    for (int i = 0; i < 6; ++i)
        s.depthBuffer[i] = 0xFFFF;
    clear_depth_buffer(&s);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.depthBuffer[i], 0);
}

}  // namespace
