// Polygon output: texture levels, Gouraud shading from face data, rotating outlines and wire lines,
// fills handed over in batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/render_stats.h"

namespace {

class OutputTest : public ::testing::Test {
protected:
    ibSurface surface{32, 32, 1, 0};
    ibPalette palette;
    vrRenderContext ctx{&surface};
    ibMaterial material;
    uint32_t savedOptions = renderOptions;

    void SetUp() override
    {
        renderOptions = 0;
        palette.set_grey_ramp();
        palette.build_intensity_tables(32);
        surface.set_palette(&palette);
        ctx.setCamera(T_Matrix(), T_Matrix());
        ctx.beginFrame(0);
        ctx.clipFlags = 0;
    }
    void TearDown() override
    {
        surface.set_palette(nullptr);
        renderOptions = savedOptions;
    }
    // A screen-filling square at depth y in the work area, texture once across.
    void load_square(float y, float half)
    {
        const float c[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (int i = 0; i < 4; ++i) {
            ctx.workPos[i] = {c[i][0], y, c[i][1]};
            ctx.workU[i] = c[i][0] > 0 ? 0.999f : 0.0f;
            ctx.workV[i] = c[i][1] > 0 ? 0.999f : 0.0f;
            ctx.workShade[i] = 1.0f;
            ctx.polygon[0][i] = static_cast<uint32_t>(i);
        }
        ctx.vertexCount = 4;
        ctx.workOverflow = false;
    }
    // The material textured with a 16x16 texture whose smaller levels (8x8 down to 1x1) are `levels`.
    void use_levelled_texture(ibImage& tex, std::vector<uint8_t>& levels)
    {
        tex.levels = levels.data();
        tex.maxLevel = 4;
        tex.flags |= kImageLoaded | kImageLevels;
        material.flags = kMatTextured;
        material.texture = &tex;
    }
    // A square of side 2 * half about (x, z) at depth y in the work area, texture once across.
    void load_square_at(float x, float y, float z, float half)
    {
        load_square(y, half);
        for (int i = 0; i < 4; ++i) {
            ctx.workPos[i].x += x;
            ctx.workPos[i].z += z;
        }
    }
    uint8_t at(int x, int y) const { return surface.page()[y * surface.pitch + x]; }
    int count_nonzero() const
    {
        int n = 0;
        for (int i = 0; i < 32 * 32; ++i)
            n += surface.page()[i] != 0;
        return n;
    }
};

TEST_F(OutputTest, OneTexelLevelDrawsAFlatPolygonInThatTexelsColour)
{
    ibImage tex(16, 16, 1);
    std::vector<uint8_t> levels(64 + 16 + 4 + 1, 30);
    levels.back() = 77;  // the 1 x 1 level
    std::fill(tex.pixels, tex.pixels + 256, 40);
    tex.levels = levels.data();
    tex.maxLevel = 4;
    tex.flags |= kImageLoaded | kImageLevels;
    material.flags = kMatTextured;
    material.texture = &tex;
    material.colour = 9;

    load_square(10, 10);
    ctx.outputPolygon(kRasterTextured | 0x100, &material, 0, 1e6f);  // far beyond the image's width
    EXPECT_EQ(at(16, 16), 77);

    // Depth^2 x level value below 1 keeps level 0.
    ctx.beginFrame(0);
    load_square(10, 10);
    ctx.outputPolygon(kRasterTextured | 0x100, &material, 0, 0.005f);
    EXPECT_EQ(at(16, 16), 40);
    tex.levels = nullptr;
}

TEST_F(OutputTest, LargeTexturesAreAddressedOneTexelShort)
{
    ibImage tex(128, 128, 1);
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c)
            tex.pixels[r * 128 + c] = static_cast<uint8_t>(c + 1);
    tex.maxLevel = 7;
    tex.flags |= kImageLoaded;
    material.flags = kMatTextured;
    material.texture = &tex;
    load_square(10, 10);
    ctx.outputPolygon(kRasterTextured, &material, 0, 0.0f);
    int highest = 0;
    for (int x = 0; x < 32; ++x)
        highest = std::max(highest, static_cast<int>(at(x, 16)));
    // The last of the 32 pixels samples 31/32 of 0.999 x 127 texels: column 122 (a scale of 128
    // would reach column 123).
    EXPECT_EQ(highest, 122 + 1);
}

TEST_F(OutputTest, PerVertexShadeRunsFromLightToDark)
{
    material.colour = 200;
    load_square(10, 10);
    ctx.workShade[0] = ctx.workShade[3] = 1.0f;  // left side lit
    ctx.workShade[1] = ctx.workShade[2] = 0.0f;  // right side dark
    ctx.outputPolygon(kRasterShaded, &material, 0, 0.0f);
    EXPECT_GT(at(2, 16), at(16, 16));
    EXPECT_GT(at(16, 16), at(29, 16));
    EXPECT_GE(at(2, 16), 180);
    EXPECT_LT(at(29, 16), 30);
}

TEST_F(OutputTest, ClippedPolygonsStayInsideTheWindow)
{
    material.colour = 5;
    load_square(10, 40);  // four times wider than the view
    ctx.clipFlags = kClipAll;
    ctx.outputPolygon(0, &material, 0, 0.0f);
    EXPECT_EQ(count_nonzero(), 32 * 32);
    // Behind the viewer: clipped away by the near plane.
    ctx.beginFrame(0);
    load_square(-10, 5);
    ctx.outputPolygon(0, &material, 0, 0.0f);
    EXPECT_EQ(count_nonzero(), 0);
}

TEST_F(OutputTest, RotatingOutlineFacesTheViewerWithinNearAndFar)
{
    std::unique_ptr<ibMaterial[]> materials(new ibMaterial[1]);
    materials[0].colour = 88;
    ctx.setModuleTables(materials.get(), 1, nullptr, 0, nullptr);
    ctx.farDist = 100.0;
    vrRFace outline;
    outline.vertexCount = 4;
    outline.a = {-5, 5, 5, -5};   // across
    outline.b = {-5, -5, 5, 5};   // up
    outline.material = 0;
    const struct {
        float depth;
        bool drawn;
    } cases[] = {{10.0f, true}, {1.0f, false}, {100.0f, false}, {99.0f, true}};
    for (const auto& c : cases) {
        ctx.beginFrame(0);
        ctx.enterNode(T_Vector(0, c.depth, 0), 0.0f);
        ctx.drawRSegment(T_Vector(0, c.depth, 0), outline);
        EXPECT_EQ(at(16, 16) == 88, c.drawn) << c.depth;
    }
    outline.material = 1;  // past the table
    ctx.beginFrame(0);
    ctx.drawRSegment(T_Vector(0, 10, 0), outline);
    EXPECT_EQ(count_nonzero(), 0);
}

TEST_F(OutputTest, WireLinesAreClippedToTheView)
{
    ctx.drawWireLine(T_Vector(-100, 10, 0), T_Vector(100, 10, 0));
    EXPECT_EQ(at(0, 15), 5);
    EXPECT_EQ(at(31, 15), 5);
    EXPECT_EQ(ctx.clipFlags, static_cast<uint32_t>(kClipAll));
    ctx.beginFrame(0);
    ctx.drawWireLine(T_Vector(-1, -10, 0), T_Vector(1, -10, 0));  // behind the viewer
    EXPECT_EQ(count_nonzero(), 0);
    const T_Vector square[4] = {{-2, 10, -2}, {2, 10, -2}, {2, 10, 2}, {-2, 10, 2}};
    palette.colours[0][0] = 0;
    ctx.beginFrame(1);
    ctx.drawWireSegment(4, square);
    EXPECT_EQ(at(16, 12), 0);  // the top edge in colour 0
    EXPECT_EQ(at(16, 16), 1);  // the inside untouched
}

}  // namespace

namespace {

TEST_F(OutputTest, TexturedMaterialWithoutATextureDrawsItsClippedPolygonFlat)
{
    material.flags = kMatTextured;
    material.colour = 66;
    load_square(10, 40);
    ctx.clipFlags = kClipAll;  // clipping appends vertices; the flat fallback must use the clipped polygon
    ctx.outputPolygon(kRasterTextured, &material, 0, 0.0f);
    EXPECT_EQ(count_nonzero(), 32 * 32);
    EXPECT_EQ(at(0, 0), 66);
}

TEST_F(OutputTest, FillsHandedOverInABatchDrawWhatTheyDrawOneByOne)
{
    // Overlapping squares in turn textured, drawn flat from a one-texel level (a material made for
    // the polygon alone) and flat: more of them, and more of their vertices after clipping, than
    // one hand-over holds, so the queue is handed over early as well as at the end.
    ibImage tex(16, 16, 1);
    std::vector<uint8_t> levels(64 + 16 + 4 + 1, 30);
    levels.back() = 77;
    for (int i = 0; i < 256; ++i)
        tex.pixels[i] = static_cast<uint8_t>(1 + i % 200);
    use_levelled_texture(tex, levels);
    ibMaterial plain;
    plain.colour = 9;
    auto draw = [&] {
        ctx.beginFrame(0);
        for (int i = 0; i < 300; ++i) {
            load_square_at(static_cast<float>(i % 7) - 3.0f, 4.0f + static_cast<float>(i % 5),
                           static_cast<float>(i % 11) - 5.0f, 2.0f + static_cast<float>(i % 3));
            ctx.clipFlags = kClipAll;
            if (i % 3 == 0)
                ctx.outputPolygon(kRasterTextured, &material, 0, 0.0f);
            else if (i % 3 == 1)
                ctx.outputPolygon(kRasterTextured | 0x100, &material, 0, 1e6f);
            else
                ctx.outputPolygon(0, &plain, 0, 0.0f);
        }
        return std::vector<uint8_t>(surface.page(), surface.page() + 32 * 32);
    };
    render_stats.pixels = 0;
    const std::vector<uint8_t> oneByOne = draw();
    const uint32_t pixels = render_stats.pixels;
    render_stats.pixels = 0;
    {
        vrFillBatch batch(ctx);
        draw();
        EXPECT_LT(render_stats.pixels, pixels);  // the last ones still waiting
    }
    const std::vector<uint8_t> batched(surface.page(), surface.page() + 32 * 32);
    EXPECT_EQ(batched, oneByOne);
    EXPECT_EQ(render_stats.pixels, pixels);
    EXPECT_GT(pixels, 32u * 32u);
    EXPECT_NE(std::count(oneByOne.begin(), oneByOne.end(), 77), 0);
    EXPECT_NE(std::count(oneByOne.begin(), oneByOne.end(), 9), 0);
}

TEST_F(OutputTest, NeighbouringFillsOfOneMaterialDrawWhatTheyDrawOneByOne)
{
    // Neighbouring fills of one material share their set-up in a batch until something it was made
    // from changes: here the light, the texture level, the fog or the fog's depth changes every
    // second square (with a square of another material now and then), and each square must still
    // be drawn with its own, not with its neighbour's. The lights go across the edges where they
    // start to count (above 10 flat, above 50 textured) and where they pick the next of the 32
    // intensity tables (208 = 26 x 256 / 32).
    ibImage tex(16, 16, 1);
    std::vector<uint8_t> levels(64 + 16 + 4 + 1);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint8_t>(i < 64 ? 60 : i < 80 ? 90 : 120);
    for (int i = 0; i < 256; ++i)
        tex.pixels[i] = static_cast<uint8_t>(150 + i % 7);
    use_levelled_texture(tex, levels);
    material.colour = 200;
    ibMaterial other;
    other.colour = 20;
    palette.build_fog_tables(16, 255);

    struct Case {
        const char* name;
        uint32_t attributes;
        bool fog;
        int light[6];      // by pair of squares
        float levelValue;
    };
    const Case cases[] = {
        {"textured, light", kRasterTextured, false, {40, 50, 51, 50, 207, 208}, 0.0f},
        {"textured, level by depth", kRasterTextured | 0x100, false, {0, 0, 0, 0, 0, 0}, 0.3f},
        {"textured, fog by depth", kRasterTextured, true, {0, 0, 0, 0, 0, 0}, 0.0f},
        {"textured, light and fog", kRasterTextured, true, {200, 0, 200, 207, 208, 0}, 0.0f},
        {"flat, fog by depth", 0, true, {0, 0, 0, 0, 0, 0}, 0.0f},
        {"flat, light", 0, false, {0, 10, 11, 150, 151, 60}, 0.0f},
        {"shaded, fog by depth", kRasterShaded, true, {0, 0, 0, 0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderOptions = kRenderIntensity | (c.fog ? kRenderFog : 0u);
        ctx.setFog(4.0, 20.0, 255);
        auto draw = [&] {
            ctx.beginFrame(0);
            for (int k = 0; k < 12; ++k) {
                // Twelve squares of the same size on screen in a 4 x 3 grid, in pairs at the
                // depths 3, 8 and 16.
                const float y = k / 2 % 3 == 0 ? 3.0f : k / 2 % 3 == 1 ? 8.0f : 16.0f;
                load_square_at((-0.75f + 0.5f * static_cast<float>(k % 4)) * y, y,
                               (-0.6f + 0.6f * static_cast<float>(k / 4)) * y, 0.2f * y);
                ctx.clipFlags = kClipAll;
                ctx.outputPolygon(c.attributes, k == 7 ? &other : &material, c.light[k / 2], c.levelValue);
            }
            return std::vector<uint8_t>(surface.page(), surface.page() + 32 * 32);
        };
        const std::vector<uint8_t> oneByOne = draw();
        {
            vrFillBatch batch(ctx);
            draw();
        }
        EXPECT_EQ(std::vector<uint8_t>(surface.page(), surface.page() + 32 * 32), oneByOne);
        // The squares differ from pair to pair: a fill drawn with its neighbour's set-up shows.
        std::vector<uint8_t> values(oneByOne);
        std::sort(values.begin(), values.end());
        EXPECT_GE(std::unique(values.begin(), values.end()) - values.begin(), 4);
    }
    tex.levels = nullptr;
}

}  // namespace
