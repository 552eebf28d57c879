// Palettes: colour matching, opacity, fog and intensity tables against worked values, fog lookups, colour edits.
#include <gtest/gtest.h>

#include <cstring>

#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/span.h"
#include "display_fixture.h"

namespace {

// Checks the tables an ibPalette builds against values worked by hand or recomputed through
// nearest_colour and pack_rgb16. Each test starts from the same palette p, chooses tableFormat (1
// for palette indices, 2 for packed pixels, 4 for 32-bit words) and, for packed pixels, the
// device's 16-bit layout, then builds tables and reads them back. Format and layout have to be set
// before a build, because they shape the stored entries. The fog range lives outside the palette
// and is shared by the fog lookups, so the fixture saves it and puts it back.
class PaletteTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The default palette: a grey ramp with the base colours in front.
        p.set_grey_ramp();
        // Must follow the ramp, which would otherwise overwrite these entries. The tests rely on 0
        // being black, 4 white, 5 red and 6 green.
        p.set_base_colours();
        saved = fog_range();
    }
    void TearDown() override
    {
        // fog_range() returns a reference to state that outlives the fixture, so a range set by
        // one test would otherwise reach the next.
        fog_range() = saved;
        DisplayTest::TearDown();
    }
    ibPalette p;
    FogRange saved;
};

TEST_F(PaletteTest, NearestColourPrefersTheLowestIndexOnATie)
{
    ibPalette q;
    q.colours[3][0] = 10;
    q.colours[7][0] = 30;
    q.colours[0][0] = 200;  // entries 1, 2, 4.. stay black
    // 20 lies ten away from both 10 and 30, so entries 3 and 7 tie and the lower one wins.
    EXPECT_EQ(q.nearest_colour(20, 0, 0), 3);
    EXPECT_EQ(q.nearest_colour(0, 0, 0), 1);
    EXPECT_EQ(p.nearest_colour(255, 255, 255), 4);  // entry 255 has the same colour
}

TEST_F(PaletteTest, OpacityTablesBlendSourceOverBackground)
{
    // Level i of n weighs the source by (i + 1) / (n + 1), so a single level blends at one half. A
    // table has a row of 256 backgrounds for each source colour.
    p.build_opacity_tables(1, 8);
    ASSERT_EQ(p.opacityCount, 1);
    ASSERT_EQ(p.blendSources, 8);
    const uint8_t* t = p.opacity_table(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(p.opacity_table(1), nullptr);
    EXPECT_EQ(t[4 * 256 + 0], 127);  // white over black at one half
    EXPECT_EQ(t[0 * 256 + 200], 100);
    // Half red is not in the palette, so the entry holds the closest index instead of an exact
    // match.
    EXPECT_EQ(t[5 * 256 + 0], p.nearest_colour(127, 0, 0));

    p.build_opacity_tables(3, 2);  // levels at 1/4, 2/4, 3/4
    // Black at weight 1/4 leaves 3/4 of grey 200, which is 150; at 3/4 it leaves 50.
    EXPECT_EQ(p.opacity_table(0)[0 * 256 + 200], 150);
    EXPECT_EQ(p.opacity_table(2)[0 * 256 + 200], 50);
}

TEST_F(PaletteTest, SixteenBitTablesHoldPackedPixelsIndexedByFifteenBitColour)
{
    display_device().current16Layout = kFormat565;
    p.tableFormat = 2;
    p.build_opacity_tables(1, 8);
    const uint16_t* t = reinterpret_cast<const uint16_t*>(p.opacity_table(0));
    // Rows are 32768 entries long here, one for each 15-bit background, in place of 256.
    EXPECT_EQ(t[4 * 32768 + 0], pack_rgb16(127, 127, 127));
    EXPECT_EQ(t[0 * 32768 + 0x7FFF], pack_rgb16(124, 124, 124));  // 248 / 2
    p.build_intensity_tables(2);
    const uint16_t* level1 = reinterpret_cast<const uint16_t*>(p.intensity_level(1));
    EXPECT_EQ(level1[0x7C00], pack_rgb16(124, 0, 0));
}

TEST_F(PaletteTest, ColourMatchAnswersAsNearestColour)
{
    // Random colours with repeats, and the default palette's ramp, whose many ties go to the lowest index.
    ibPalette q;
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same colours on
        // every run. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (auto& colour : q.colours)
        for (auto& v : colour) v = next();
    // Entries 200 to 239 become copies of 0, 5, 10 up to 195, which forces exact ties: entry 201
    // equals entry 5, and 5 must be the answer.
    for (int i = 0; i < 40; ++i) std::memcpy(q.colours[200 + i], q.colours[i * 5], 3);
    for (const ibPalette* palette : {&q, &p}) {
        const ColourMatch match(*palette);
        for (int n = 0; n < 30000; ++n) {
            const uint8_t r = next(), g = next(), b = next();
            ASSERT_EQ(match.nearest(r, g, b), palette->nearest_colour(r, g, b))
                << int(r) << " " << int(g) << " " << int(b);
        }
    }
}

TEST_F(PaletteTest, SixteenBitTablesHoldTheBlendOfEveryFifteenBitColour)
{
    // Every entry against the blend of the colour it stands for, in both layouts.
    p.colours[9][0] = 31;
    p.colours[9][1] = 180;
    p.colours[9][2] = 77;
    // Widens a five-bit channel to eight bits by shifting alone, so the brightest value is 31 << 3
    // = 248, not 255.
    auto c15 = [](int j, int shift) { return ((j >> shift) & 31) << 3; };
    for (int layout : {kFormat565, kFormat555}) {
        display_device().current16Layout = layout;
        p.tableFormat = 2;
        // Rebuilt for each layout, since the entries are already packed pixels. Ten source rows
        // are the fewest that include entry 9, read below.
        p.build_opacity_tables(2, 10);
        p.build_fog_tables(3, 9);
        p.build_intensity_tables(3);
        for (int i = 0; i < 3; ++i) {
            const float fog = float(i) / 3, light = 1.0f - float(i) / 3;
            const uint8_t* f = p.colours[9];
            const auto* fogged = reinterpret_cast<const uint16_t*>(p.fog_table(i));
            const auto* lit = reinterpret_cast<const uint16_t*>(p.intensity_level(i));
            for (int j = 0; j < 32768; ++j) {
                // The cast truncates, so regrouping this float arithmetic can move a channel by
                // one and change the packed pixel.
                ASSERT_EQ(fogged[j], pack_rgb16(uint32_t(fog * f[0] + (1.0f - fog) * c15(j, 10)),
                                                uint32_t(fog * f[1] + (1.0f - fog) * c15(j, 5)),
                                                uint32_t(fog * f[2] + (1.0f - fog) * c15(j, 0))))
                    << layout << " fog " << i << " " << j;
                ASSERT_EQ(lit[j], pack_rgb16(uint32_t(light * c15(j, 10)), uint32_t(light * c15(j, 5)),
                                             uint32_t(light * c15(j, 0))))
                    << layout << " light " << i << " " << j;
            }
        }
        for (int i = 0; i < 2; ++i) {
            const float a = float(i + 1) / 3, na = 1.0f - a;
            const auto* table = reinterpret_cast<const uint16_t*>(p.opacity_table(i));
            for (int k : {0, 4, 9}) {
                const uint8_t* s = p.colours[k];
                for (int j = 0; j < 32768; ++j)
                    ASSERT_EQ(table[size_t(k) * 32768 + size_t(j)],
                              pack_rgb16(uint32_t(a * s[0] + na * c15(j, 10)), uint32_t(a * s[1] + na * c15(j, 5)),
                                         uint32_t(a * s[2] + na * c15(j, 0))))
                        << layout << " opacity " << i << " source " << k << " " << j;
            }
        }
    }
}

TEST_F(PaletteTest, SixteenBitRunsIndexTablesByTheRightLayout)
{
    // An identity table: each 15-bit colour maps to itself, so the run shows the index used.
    std::vector<uint16_t> table(32768);
    for (int i = 0; i < 32768; ++i)
        table[size_t(i)] = uint16_t(i);
    // Green has six bits in 565 and drops its lowest one to make the index: 0x07E0 becomes 0x03E0.
    // A 555 pixel is its own index.
    struct Case {
        int layout;
        uint16_t pixel, index;
    } cases[] = {
        {kFormat565, 0xFFFF, 0x7FFF}, {kFormat565, 0xF800, 0x7C00}, {kFormat565, 0x07E0, 0x03E0},
        {kFormat565, 0x001F, 0x001F}, {kFormat555, 0x7FFF, 0x7FFF}, {kFormat555, 0x03E0, 0x03E0},
    };
    for (const Case& c : cases) {
        display_device().current16Layout = c.layout;
        uint16_t px = c.pixel;
        tint_run16(table.data(), &px, 0, 1);
        EXPECT_EQ(px, c.index) << std::hex << c.pixel;
        px = c.pixel;
        // The table has just one source row, so the source index has to be 0.
        uint8_t src = 0;
        blend_run16(table.data(), &px, &src, 1);
        EXPECT_EQ(px, c.index) << std::hex << c.pixel;
    }
}

TEST_F(PaletteTest, FogAndIntensityLevelZeroMapEachColourToItsFirstMatch)
{
    p.build_fog_tables(32, 4);
    p.build_intensity_tables(32);
    for (int j : {0, 5, 100, 254}) {
        EXPECT_EQ(p.fog_table(0)[j], j);
        EXPECT_EQ(p.intensity_level(0)[j], j);
    }
    // Entries 4 and 255 are both white, and the first match wins even at full light.
    EXPECT_EQ(p.intensity_level(0)[255], 4);
    // The last fog level is 31/32 of the way to white.
    EXPECT_EQ(p.fog_table(31)[0], p.nearest_colour(247, 247, 247));
}

TEST_F(PaletteTest, ShadeChoosesTheLevelByEighthBits)
{
    p.build_intensity_tables(32);
    EXPECT_EQ(p.shade(200, 0), 200u);
    // The level is the shade value times 32 / 256: 255 gives 31 and 128 gives 16, where half the
    // light turns 200 into 100.
    EXPECT_EQ(p.shade(200, 255), p.intensity_level(31)[200]);
    EXPECT_EQ(p.shade(200, 128), p.intensity_level(16)[200]);
    EXPECT_EQ(p.shade(200, 128), 100u);
    EXPECT_EQ(p.intensity_table(255), p.intensity_level(31));
}

TEST_F(PaletteTest, FogColourBetweenTheNearAndFarReciprocals)
{
    p.build_fog_tables(32, 4);
    set_fog_range(1.0f, 2000.0f, 4);
    FogRange& f = fog_range();
    // Distances are kept as 65536 / distance, truncated: 65536 / 2000 = 32.768 becomes 32. Lookups
    // take the reciprocal with eight more fraction bits, hence the shifts by 8.
    EXPECT_EQ(f.fogNearInv, 65536);
    EXPECT_EQ(f.fogFarInv, 32);
    // At the far reciprocal the result is the fog colour itself, while fog_table_at stops at the
    // last table, 31.
    EXPECT_EQ(p.fog_colour(200, uint32_t(f.fogFarInv) << 8), 4u);
    EXPECT_EQ(p.fog_colour(200, uint32_t(f.fogNearInv) << 8), p.fog_table(0)[200]);
    // One step nearer than the near distance, the colour comes back without a table lookup.
    EXPECT_EQ(p.fog_colour(200, uint32_t(f.fogNearInv + 1) << 8), 200u);
    int mid = (f.fogNearInv + f.fogFarInv) / 2;
    // mid is 32784, so the level is 32752 * 32 / 65504 = 16 exactly.
    int level = int((int64_t(f.fogNearInv) - mid) * 32 / (f.fogNearInv - f.fogFarInv));
    EXPECT_EQ(level, 16);
    EXPECT_EQ(p.fog_colour(200, uint32_t(mid) << 8), p.fog_table(16)[200]);
    EXPECT_EQ(p.fog_table_at(f.fogNearInv << 8), p.fog_table(0));
    EXPECT_EQ(p.fog_table_at(0), p.fog_table(31));
}

TEST_F(PaletteTest, FogRangeOfZeroDistanceStaysFinite)
{
    set_fog_range(0.0f, -5.0f, 4);
    EXPECT_GE(fog_range().fogNearInv, 0);
    EXPECT_EQ(fog_range().fogFarInv, 0);
}

TEST_F(PaletteTest, ThirtyTwoBitPalettesCarryShadeAndFogTables)
{
    p.tableFormat = 4;
    p.build_intensity_tables(2);
    p.build_fog_tables(2, 4);
    p.build_opacity_tables(4, 8);
    EXPECT_EQ(p.opacityCount, 0);  // 32-bit translucency is computed, not looked up
    EXPECT_EQ(p.shade(5, 0), 0xFF0000u);
    // Level 1 of 2 keeps half the light: 255 / 2 truncates to 0x7F in the red byte.
    EXPECT_EQ(p.shade(5, 255), 0x7F0000u);
    EXPECT_EQ(p.fog_colour(0, 0x7FFFFFFFu), 0u);
    EXPECT_EQ(p.pixel_value(6), 0x00FF00u);
    set_fog_range(1.0f, 2000.0f, 4);
    // The top byte is the share of the original colour that remains; the lower three hold the fog
    // colour, white from entry 4.
    EXPECT_EQ(p.fog_word_at(0), 0x00FFFFFFu);          // fully fogged: amount 0, white
    EXPECT_EQ(p.fog_word_at(1 << 30), 0xFFFFFFFFu);    // unfogged
}

TEST_F(PaletteTest, PixelValueFollowsTheTableFormat)
{
    display_device().current16Layout = kFormat555;
    p.tableFormat = 1;
    // With one-byte pixels just the low byte of the index counts, so 0x105 reads as 5.
    EXPECT_EQ(p.pixel_value(0x105), 5u);
    p.tableFormat = 2;
    EXPECT_EQ(p.pixel_value(5), 0x7C00u);
}

TEST_F(PaletteTest, RangeEditsOnTheColours)
{
    ibPalette q;
    q.set_grey_ramp();
    // These four calls change nothing: weights 0 and 256, a reversed range and a range starting
    // past entry 255.
    q.blend_range(0, 255, 255, 0, 0, 0);
    q.blend_range(0, 255, 255, 0, 0, 256);
    q.blend_range(10, 5, 255, 0, 0, 100);
    q.blend_range(300, 400, 255, 0, 0, 100);
    EXPECT_EQ(q.colours[200][0], 200);
    // The negative start is clamped to 0, so entries 0 and 1 change and entry 2 does not.
    q.blend_range(-5, 1, 255, 0, 0, 128);
    EXPECT_EQ(q.colours[0][0], 127);  // (255 * 128 + 0 * 127) >> 8
    EXPECT_EQ(q.colours[1][0], 127);  // (32640 + 127) >> 8
    EXPECT_EQ(q.colours[1][1], 0);
    EXPECT_EQ(q.colours[2][0], 2);

    // The end is clamped to 255 and results to 0..255: 200 * 2 stops at 255, and a negative factor
    // gives 0.
    q.scale_range(100, 300, 2.0f, 0.5f, -1.0f);
    EXPECT_EQ(q.colours[100][0], 200);
    EXPECT_EQ(q.colours[200][0], 255);
    EXPECT_EQ(q.colours[100][1], 50);
    EXPECT_EQ(q.colours[100][2], 0);

    ibPalette c;
    c.set_grey_ramp();
    // Each channel's distance from 128, as a fraction of 128, is raised to 1 / factor with its
    // sign kept. 128 therefore stays put, factor 1 changes nothing, and factors below 1 pull
    // values towards the middle.
    c.contrast_range(0, 255, 2.0f, 1.0f, 0.5f);
    EXPECT_EQ(c.colours[128][0], 128);
    EXPECT_EQ(c.colours[160][0], 192);  // (0.25)^(1/2) = 0.5
    EXPECT_EQ(c.colours[160][1], 160);
    EXPECT_EQ(c.colours[192][2], 160);  // (0.5)^2 = 0.25
    EXPECT_EQ(c.colours[64][0], 37);    // -(0.5^0.5) * 128 + 128 = 37.49
}

TEST_F(PaletteTest, FreeTablesEmptiesThePalette)
{
    p.build_opacity_tables(2, 4);
    p.build_fog_tables(4, 4);
    p.build_intensity_tables(4);
    p.free_tables();
    EXPECT_EQ(p.opacityCount + p.fogCount + p.intensityCount + p.blendSources, 0);
    EXPECT_EQ(p.opacity_table(0), nullptr);
    EXPECT_EQ(p.fog_table_at(0), nullptr);
    // Without intensity tables, shade hands back the index unshaded.
    EXPECT_EQ(p.shade(7, 100), 7u);
}

TEST_F(PaletteTest, ReadersGetEmptyTablesOfTheFormatAndSourceRowsStayWithinThePalette)
{
    p.tableFormat = 2;
    p.allocate_opacity_tables(2, 1000);
    // The 1000 source rows asked for are cut to 256, one for each palette entry. The byte size
    // below is for one table, not for both levels.
    EXPECT_EQ(p.blendSources, 256);
    EXPECT_EQ(p.opacity_table_bytes(), size_t(256) * 32768 * 2);
    p.tableFormat = 1;
    p.allocate_fog_tables(3, 4);
    EXPECT_EQ(p.fog_table_bytes(), 256u);
    EXPECT_NE(p.fog_table(2), nullptr);
}

}  // namespace
