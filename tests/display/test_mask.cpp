// Masks: the coded rows' soundness check, blits clipped and in every draw mode, depth tests, 16-bit recoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/render_context.h"
#include "display/span.h"
#include "display/surface.h"
#include "display_fixture.h"
#include "engine/diagnostics.h"
#include "platform/process.h"

namespace {

class MaskTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        savedOptions = renderOptions;
        renderOptions = 0;
        palette.set_grey_ramp();
        palette.set_base_colours();
    }
    void TearDown() override
    {
        renderOptions = savedOptions;
        DisplayTest::TearDown();
    }
    // A loaded mask owning a copy of the coded rows.
    static std::unique_ptr<ibMask> mask(int w, int h, std::vector<uint8_t> data, int pixelFormat = 1)
    {
        auto m = std::make_unique<ibMask>("test.msk");
        m->width = w;
        m->height = h;
        m->pixelFormat = pixelFormat;
        std::memcpy(m->allocate_data(int32_t(data.size())), data.data(), data.size());
        m->flags |= kMaskLoaded;
        return m;
    }
    static std::string row(const ibSurface& s, int y)
    {
        std::string out;
        for (int x = 0; x < s.width; ++x) {
            uint8_t v = s.page()[y * s.pitch + x];
            out += v == 0 ? '.' : char('0' + v % 10);
        }
        return out;
    }
    ibPalette palette;
    uint32_t savedOptions = 0;
};

TEST_F(MaskTest, CodedRowsMustCoverTheWidthWithinTheData)
{
    struct Case {
        std::vector<uint8_t> data;
        int w, h, pf;
        bool sound;
    } cases[] = {
        {{0x85, 0x02, 7, 8}, 7, 1, 1, true},
        {{0x83, 0x80, 0x01, 9, 0x81}, 5, 1, 1, true},            // zero-length runs are harmless
        {{0x02, 1, 2, 0x82, 0x04, 1, 2, 3, 4}, 4, 2, 1, true},
        {{0x85, 0x03, 1, 2, 3}, 7, 1, 1, false},                  // the literal run runs past the row
        {{0x85, 0x02, 7}, 7, 1, 1, false},                        // a literal run past the data
        {{0x85}, 7, 1, 1, false},                                 // rows missing
        {{0x87}, 7, 2, 1, false},
        {{0x01, 1, 0}, 1, 1, 2, true},
        {{0x01, 1}, 1, 1, 2, false},                              // half a 16-bit pixel
        {{0x81}, 1, 1, 3, false},                                 // no such pixel format
        {{}, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask_coding_sound(c.data.data(), c.data.size(), c.w, c.h, c.pf), c.sound)
            << "case of " << c.data.size() << " bytes, width " << c.w;
    }
    EXPECT_FALSE(mask_coding_sound(nullptr, 0, 1, 1, 1));
    EXPECT_FALSE(mask_coding_sound(cases[0].data.data(), 4, -1, 1, 1));
}

TEST_F(MaskTest, UnsoundMaskEndsTheProgramNamingIt)
{
    auto bad = mask(7, 1, {0x85, 0x05, 1, 2, 3, 4, 5});
    ibSurface s(8, 2, 1, 0);
    auto previous = platform::set_exit_interceptor(platform::throw_process_exit);
    set_warn_log_name("");
    EXPECT_THROW(blit_mask(&s, 0, 0, bad.get(), 0), platform::ProcessExit);
    platform::set_exit_interceptor(previous);
}

TEST_F(MaskTest, RunsAreClippedAtEveryEdge)
{
    // Row 0: one transparent pixel, 1..5, one transparent; row 1: 1..5, two transparent.
    auto m = mask(7, 2, {0x81, 0x05, 1, 2, 3, 4, 5, 0x81, 0x05, 1, 2, 3, 4, 5, 0x82});
    struct Case {
        int x, y;
        const char* row0;
        const char* row1;
    } cases[] = {
        {0, 0, ".12345", "12345."},      // cut at the right edge
        {-3, 0, "345...", "45...."},     // a first run of 5 at x = -3 shows its last 2 pixels
        {-1, 1, "......", "12345."},
        {2, -1, "..1234", "......"},
        {-6, 0, "......", "......"},
        {6, 0, "......", "......"},
        {0, 2, "......", "......"},
        {0, -2, "......", "......"},
    };
    for (const Case& c : cases) {
        ibSurface s(6, 2, 1, 0);
        std::memset(s.page(), 0, 12);
        blit_mask(&s, c.x, c.y, m.get(), 0);
        EXPECT_EQ(row(s, 0), c.row0) << c.x << "," << c.y;
        EXPECT_EQ(row(s, 1), c.row1) << c.x << "," << c.y;
    }
}

TEST_F(MaskTest, FastAndClippedPathsDrawAlike)
{
    auto m = mask(5, 2, {0x82, 0x03, 1, 2, 3, 0x02, 4, 5, 0x83});
    ibSurface fast(8, 4, 1, 0), general(8, 4, 1, kSurfaceDepth);
    std::memset(fast.page(), 0, 32);
    std::memset(general.page(), 0, 32);
    blit_mask(&fast, 2, 1, m.get(), 0);
    renderOptions = kRenderDepth;  // takes the general path; depth 0 tests nothing
    blit_mask(&general, 2, 1, m.get(), 0);
    EXPECT_EQ(std::memcmp(fast.page(), general.page(), 32), 0);
    EXPECT_EQ(row(fast, 1), "....123.");
    EXPECT_EQ(row(fast, 2), "..45....");
}

TEST_F(MaskTest, TranslucencyDepthAndMissingPixels)
{
    palette.build_opacity_tables(1, 8);
    auto m = mask(2, 1, {0x02, 4, 2});
    ibSurface s(2, 1, 1, 0);
    s.set_palette(&palette);
    s.drawMode = kDrawTranslucent;

    std::memset(s.page(), 200, 2);
    s.blend = 0.0f;
    blit_mask(&s, 0, 0, m.get(), 0);
    EXPECT_EQ(row(s, 0), "00");  // 200, 200
    s.blend = 1.0f;
    blit_mask(&s, 0, 0, m.get(), 0);
    EXPECT_EQ(s.page()[0], 4);
    EXPECT_EQ(s.page()[1], 2);
    std::memset(s.page(), 200, 2);
    s.blend = 0.5f;
    blit_mask(&s, 0, 0, m.get(), 0);
    EXPECT_EQ(s.page()[0], palette.opacity_table(0)[4 * 256 + 200]);
    EXPECT_EQ(s.page()[1], palette.opacity_table(0)[2 * 256 + 200]);

    std::memset(s.page(), 200, 2);
    auto pastTable = mask(2, 1, {0x02, 4, 9});  // row 9 of an 8-row table: the run is refused
    blit_mask(&s, 0, 0, pastTable.get(), 0);
    EXPECT_EQ(s.page()[0], 200);

    s.drawMode = kDrawSolid;
    m->flags &= ~uint32_t(kMaskLoaded);
    blit_mask(&s, 0, 0, m.get(), 0);
    EXPECT_EQ(s.page()[0], 200);
    blit_mask(&s, 0, 0, nullptr, 0);
}

TEST_F(MaskTest, DepthTestedRunsDrawWhereNearerOrEqual)
{
    renderOptions = kRenderDepth;
    auto m = mask(3, 1, {0x03, 1, 2, 3});
    ibSurface s(3, 1, 1, kSurfaceDepth);
    std::memset(s.page(), 0, 3);
    const uint32_t q = 100u << 9;
    s.depthBuffer[0] = 99;
    s.depthBuffer[1] = 100;
    s.depthBuffer[2] = 101;
    blit_mask(&s, 0, 0, m.get(), int(q));
    EXPECT_EQ(row(s, 0), "12.");
    EXPECT_EQ(s.depthBuffer[0], 100);
    EXPECT_EQ(s.depthBuffer[2], 101);

    // A 16-bit surface with depth testing has no handler: nothing is drawn.
    ibSurface wide(3, 1, 2, kSurfaceDepth);
    wide.set_palette(&palette);
    std::memset(wide.page(), 0, 6);
    auto m16 = mask(3, 1, {0x03, 1, 0, 2, 0, 3, 0}, 2);
    blit_mask(&wide, 0, 0, m16.get(), int(q));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(wide.page()[i], 0);
    renderOptions = 0;
    blit_mask(&wide, 0, 0, m16.get(), int(q));
    EXPECT_EQ(reinterpret_cast<uint16_t*>(wide.page())[2], 3);
}

TEST_F(MaskTest, DisplacementAndCoverage)
{
    ibSurface s(6, 1, 1, 0);
    s.set_palette(&palette);
    for (int i = 0; i < 6; ++i)
        s.page()[i] = uint8_t(i + 1);
    s.drawMode = kDrawDisplace;
    s.blend = 0.0f;
    auto offsets = mask(3, 1, {0x03, 1, 0, 200});
    blit_mask(&s, 3, 0, offsets.get(), 0);
    EXPECT_EQ(row(s, 0), "123556");

    palette.build_opacity_tables(4, 8);
    s.drawMode = kDrawCoverage;
    s.blend = 0.5f;
    s.tint = 4;
    std::memset(s.page(), 100, 6);
    auto cover = mask(3, 1, {0x03, 255, 0, 130});
    blit_mask(&s, 0, 0, cover.get(), 0);
    EXPECT_EQ(s.page()[0], 4);
    EXPECT_EQ(s.page()[1], 100);
    EXPECT_EQ(s.page()[2], palette.opacity_table(2)[4 * 256 + 100]);
}

TEST_F(MaskTest, ThirtyTwoBitSurfacesTakeTheColoursOfThePalette)
{
    palette.tableFormat = 4;
    ibSurface s(2, 1, 4, 0);
    s.set_palette(&palette);
    std::memset(s.page(), 0, 8);
    auto m = mask(2, 1, {0x81, 0x01, 5});
    blit_mask(&s, 0, 0, m.get(), 0);
    uint32_t px[2];
    std::memcpy(px, s.page(), 8);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0xFF0000u);
}

// The 32-bit modes draw the 16-bit (5-6-5) picture set: each pixel widened, with or without a palette.
TEST_F(MaskTest, ThirtyTwoBitSurfacesWidenSixteenBitPictures)
{
    ibSurface s(4, 1, 4, 0);
    std::memset(s.page(), 0, 16);
    // Skip one pixel, then white, pure red, pure blue (5-6-5, low byte first).
    auto m = mask(4, 1, {0x81, 0x03, 0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00}, 2);
    blit_mask(&s, 0, 0, m.get(), 0);
    uint32_t px[4];
    std::memcpy(px, s.page(), 16);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0xFFFFFFu);
    EXPECT_EQ(px[2], 0xFF0000u);
    EXPECT_EQ(px[3], 0x0000FFu);
}

// An 8-bit picture recoded for the screen keeps its colours in every depth: in the screen's own 16-bit
// layout, and as 5-6-5 on a 32-bit screen, where the blit widens it (it once came out all black there).
TEST_F(MaskTest, RecodedPicturesKeepTheirColoursOnEveryScreen)
{
    struct Case {
        int bpp, is565;
        uint32_t red, green, white;  // the pixels on a surface of the screen's depth
    } cases[] = {
        {2, 1, 0xF800, 0x07E0, 0xFFFF},
        {2, 0, 0x7C00, 0x03E0, 0x7FFF},
        {4, 0, 0xFF0000, 0x00FF00, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bytes, 565 " << c.is565);
        reset();
        software_screen(8, 8, c.bpp, c.is565);
        palette.tableFormat = c.bpp;
        auto m = mask(4, 1, {0x81, 0x03, 5, 6, 4});  // skip one, then red, green, white
        m->convert_to_screen_format(palette);
        ASSERT_EQ(m->pixelFormat, 2);
        ibSurface s(4, 1, c.bpp, 0);
        std::memset(s.page(), 0, size_t(4 * c.bpp));
        blit_mask(&s, 0, 0, m.get(), 0);
        uint32_t px[4] = {};
        for (int i = 0; i < 4; ++i)
            std::memcpy(&px[i], s.page() + i * c.bpp, size_t(c.bpp));
        EXPECT_EQ(px[0], 0u);
        EXPECT_EQ(px[1], c.red);
        EXPECT_EQ(px[2], c.green);
        EXPECT_EQ(px[3], c.white);
    }
}

// Where a column's opaque run up from the picture's foot begins (the cab's dashboard in its middle).
TEST_F(MaskTest, OpaqueFootTopOfAColumn)
{
    // Rows of 3 (8-bit): "#..", ".#.", "##.", "##." and the same picture in 16 bits.
    auto eight = mask(3, 4, {0x01, 9, 0x82, 0x81, 0x01, 9, 0x81, 0x02, 9, 9, 0x81, 0x02, 9, 9, 0x81});
    auto sixteen = mask(3, 4, {0x01, 9, 9, 0x82, 0x81, 0x01, 9, 9, 0x81, 0x02, 9, 9, 9, 9, 0x81, 0x02, 9, 9, 9, 9, 0x81}, 2);
    const struct {
        int column, top;
    } cases[] = {{0, 2}, {1, 1}, {2, 4}, {-1, -1}, {3, -1}};
    for (ibMask* m : {eight.get(), sixteen.get()})
        for (const auto& c : cases)
            EXPECT_EQ(mask_opaque_foot_top(*m, c.column), c.top) << "column " << c.column << ", " << m->pixelFormat << " byte(s)";
    auto unsound = mask(3, 2, {0x01, 9, 0x82});  // the second row is missing
    EXPECT_EQ(mask_opaque_foot_top(*unsound, 0), -1);
    // The answers follow new rows given to the same mask: "###" over "..#".
    const uint8_t rows[] = {0x03, 9, 9, 9, 0x82, 0x01, 9};
    std::memcpy(eight->allocate_data(int32_t(sizeof rows)), rows, sizeof rows);
    eight->height = 2;
    for (const auto& c : {std::pair{0, 2}, std::pair{1, 2}, std::pair{2, 0}})
        EXPECT_EQ(mask_opaque_foot_top(*eight, c.first), c.second) << "column " << c.first << " of the new rows";
}

TEST_F(MaskTest, RunLengthBlitSkipsAndCopies)
{
    const uint8_t data[] = {0x85, 0x02, 7, 8, 0x05, 1, 2, 3, 4, 5, 0x82};
    uint8_t dst[2 * 7] = {};
    rle_blit8(data, dst, 0, 7, 2, 7);
    const uint8_t expect[2 * 7] = {0, 0, 0, 0, 0, 7, 8, 1, 2, 3, 4, 5, 0, 0};
    EXPECT_EQ(std::memcmp(dst, expect, sizeof dst), 0);
}

TEST_F(MaskTest, ConversionRecodesLiteralPixelsIntoABufferOfItsOwn)
{
    software_screen(8, 8, 2, 1);
    ASSERT_EQ(texture_format(), 2);
    palette.tableFormat = 2;
    // Attached data of exactly the 8-bit size: the recoded rows need more.
    std::vector<uint8_t> attached = {0x82, 0x02, 5, 6, 0x01, 4, 0x83};
    ibMask m("attached.msk");
    m.width = 4;
    m.height = 2;
    m.dataSize = int32_t(attached.size());
    m.set_data(attached.data(), 1);
    m.convert_to_screen_format(palette);
    EXPECT_EQ(m.pixelFormat, 2);
    EXPECT_NE(m.flags & kMaskConverted, 0u);
    EXPECT_NE(m.pixels, attached.data());
    EXPECT_EQ(attached[2], 5);  // the attached data is left as it was
    ASSERT_GE(m.dataSize, 10);
    uint16_t red, green, white;
    std::memcpy(&red, m.pixels + 2, 2);
    std::memcpy(&green, m.pixels + 4, 2);
    std::memcpy(&white, m.pixels + 7, 2);
    EXPECT_EQ(red, 0xF800);
    EXPECT_EQ(green, 0x07E0);
    EXPECT_EQ(white, 0xFFFF);
    EXPECT_TRUE(mask_coding_sound(m.pixels, size_t(m.dataSize), 4, 2, 2));

    // Raw masks, converted masks and 8-bit screens are left alone.
    ibMask raw("raw.msk");
    raw.width = 1;
    raw.height = 1;
    raw.flags |= kMaskRaw;
    uint8_t one[] = {0x01, 4};
    raw.set_data(one, 1);
    raw.convert_to_screen_format(palette);
    EXPECT_EQ(raw.pixelFormat, 1);
}

TEST_F(MaskTest, AttachingAndUnloading)
{
    uint8_t a[] = {0x81}, b[] = {0x81};
    ibMask m(12, nullptr, 1);
    EXPECT_EQ(m.set_data(a, 0), 1);
    EXPECT_EQ(m.flags & kMaskLoaded, 0u);
    EXPECT_EQ(m.set_data(b, 1), 0);
    EXPECT_EQ(m.set_data(a, 1), 1);
    EXPECT_NE(m.flags & kMaskNotOwned, 0u);
    m.flags |= kMaskConverted;
    m.unload();
    EXPECT_EQ(m.flags & (kMaskLoaded | kMaskConverted), 0u);
    EXPECT_EQ(create_mask_surface(m), 0);  // no hardware device
}

}  // namespace
