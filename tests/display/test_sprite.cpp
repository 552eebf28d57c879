// Sprites: anchoring, window overlap, depth limits and the checks of material and mask indexes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/mask.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "platform/process.h"

namespace {

// A solid w x h mask of colour 9: each row one copy run.
struct SolidMask {
    // A row is stored as one count byte followed by that many colour bytes, so the 5 x 3 mask
    // takes 3 * (1 + 5) = 18 bytes. The count is cast to a byte, so w must stay within 255.
    std::vector<uint8_t> data;
    ibMask mask{"solid"};
    SolidMask(int w, int h)
    {
        for (int r = 0; r < h; ++r) {
            data.push_back(static_cast<uint8_t>(w));
            data.insert(data.end(), static_cast<size_t>(w), 9);
        }
        mask.width = w;
        mask.height = h;
        mask.dataSize = static_cast<int32_t>(data.size());
        mask.set_data(data.data(), 1);
    }
};

class SpriteTest : public ::testing::Test {
protected:
    // Declaration order matters: ctx takes the address of surface, and maskTable takes that of
    // solid.mask, so both must be declared first.
    ibSurface surface{40, 30, 1, 0};
    ibPalette palette;
    vrRenderContext ctx{&surface};
    SolidMask solid{5, 3};
    ibMask* maskTable[1] = {&solid.mask};
    std::unique_ptr<ibMaterial[]> materials{new ibMaterial[2]};
    // Read while the fixture is constructed, before SetUp clears the global, so TearDown can put
    // the caller's value back.
    uint32_t savedOptions = renderOptions;

    void SetUp() override
    {
        renderOptions = 0;
        surface.set_palette(&palette);
        // Only material 0 is tied to a mask. Material 1 is left as constructed, which gives the
        // tests a legal index that has nothing to draw.
        materials[0].flags = kMatMasked;
        materials[0].maskIndex = 0;
        ctx.setModuleTables(materials.get(), 2, maskTable, 1, nullptr);
        ctx.setCamera(T_Matrix(), T_Matrix());
        ctx.beginFrame(0);
        platform::set_exit_interceptor(platform::throw_process_exit);
    }
    void TearDown() override
    {
        // The palette is declared after the surface and so is destroyed before it; detaching it
        // here keeps the surface from pointing at a dead palette.
        platform::set_exit_interceptor(nullptr);
        surface.set_palette(nullptr);
        renderOptions = savedOptions;
    }
    uint8_t at(int x, int y) const { return surface.page()[y * surface.pitch + x]; }
    int drawn() const
    {
        int n = 0;
        // Walks the page as width * height adjacent bytes, which relies on rows without padding;
        // at() goes through pitch instead.
        for (int i = 0; i < surface.width * surface.height; ++i)
            n += surface.page()[i] == 9;
        return n;
    }
};

TEST_F(SpriteTest, AnchorsPlaceThePicture)
{
    // The anchor's remainder by 3 picks the horizontal shift (0, half or full width) and its
    // quotient the vertical one. Anchor 5 has remainder 2 and quotient 1: x = 10 - 5 = 5 and y =
    // 10 - 3 / 2 = 9. Values outside 0 to 8, here -3 and 9, act as 0.
    const struct {
        int anchor;
        int x, y;  // top-left corner for a 5 x 3 mask at (10, 10)
    } cases[] = {{0, 10, 10}, {-3, 10, 10}, {9, 10, 10}, {1, 8, 10}, {2, 5, 10}, {3, 10, 9},
                 {4, 8, 9},   {5, 5, 9},    {6, 10, 7}, {7, 8, 7},  {8, 5, 7}};
    for (const auto& c : cases) {
        ctx.beginFrame(0);
        ctx.drawMaskSprite(0, c.anchor, T_Vector(10, 10, 0), 0);
        // Two opposite corners plus a count of exactly 5 * 3 pixels pin down the whole rectangle.
        // The count also needs beginFrame to have wiped the previous case.
        EXPECT_EQ(at(c.x, c.y), 9) << c.anchor;
        EXPECT_EQ(at(c.x + 4, c.y + 2), 9) << c.anchor;
        EXPECT_EQ(drawn(), 15) << c.anchor;
    }
}

TEST_F(SpriteTest, OnlyPicturesOverlappingTheWindowAreDrawn)
{
    // The counter is global and keeps running across tests, so only its change is compared.
    const uint32_t before = drawCounters.sprites;
    ctx.drawMaskSprite(0, 0, T_Vector(-5, 4, 0), 0);  // right edge on the window's left edge
    EXPECT_EQ(drawCounters.sprites, before);
    ctx.drawMaskSprite(0, 0, T_Vector(-4, 4, 0), 0);  // one column inside
    EXPECT_EQ(drawCounters.sprites, before + 1);
    // At x = -4 the mask covers columns -4 to 0, so just column 0 is visible, in three rows.
    EXPECT_EQ(drawn(), 3);
}

TEST_F(SpriteTest, ScenePointsAreDrawnBetweenDepthOneAndTheFarDistance)
{
    ctx.farDist = 50.0;
    // The near limit is exclusive and the far one inclusive: depth 1 is dropped while depth 50 is
    // still drawn.
    const struct {
        float depth;
        bool drawn;
    } cases[] = {{1.0f, false}, {1.01f, true}, {50.0f, true}, {50.01f, false}};
    for (const auto& c : cases) {
        ctx.beginFrame(0);
        // With a first argument of 1 the vector is a scene point whose y is the depth. Anchor 4
        // centres the picture on the projected point.
        ctx.drawSprite(1, 4, T_Vector(0, c.depth, 0), 0);
        EXPECT_EQ(drawn() > 0, c.drawn) << c.depth;
    }
    // Straight ahead is the window's centre, (19.5, 14.5), truncated to a pixel.
    ctx.beginFrame(0);
    ctx.drawMaskSprite(1, 0, T_Vector(0, 10, 0), 0);
    EXPECT_EQ(at(18, 13), 0);
    EXPECT_EQ(at(19, 14), 9);
}

TEST_F(SpriteTest, MaterialsWithoutAMaskDrawNothing)
{
    // Index 1 is within the table, so this is a quiet skip and not the fatal exit of an illegal
    // index.
    ctx.drawSprite(0, 0, T_Vector(10, 10, 0), 1);
    EXPECT_EQ(drawn(), 0);
}

TEST_F(SpriteTest, IllegalIndexesEndTheProgram)
{
    // The tables hold two materials and one mask, so material 2 and mask 1 are the first indexes
    // past the end. The interceptor set in SetUp turns the exit into an exception.
    EXPECT_THROW(ctx.drawSprite(0, 0, T_Vector(1, 1, 0), 2), platform::ProcessExit);
    EXPECT_THROW(ctx.drawSprite(0, 0, T_Vector(1, 1, 0), -1), platform::ProcessExit);
    EXPECT_THROW(ctx.drawMaskSprite(0, 0, T_Vector(1, 1, 0), 1), platform::ProcessExit);
    // The index checks come before any drawing, so the page is still empty.
    EXPECT_EQ(drawn(), 0);
}

}  // namespace
