// A mesh segment drawn through the software render context: visibility, switches and face order.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/render_stats.h"
#include "scene/segment.h"

namespace {

class SegmentRenderTest : public ::testing::Test {
protected:
    ibSurface surface{32, 32, 1, kSurfaceDepth};
    ibPalette palette;
    vrRenderContext ctx{&surface};
    std::unique_ptr<ibMaterial[]> materials{new ibMaterial[2]};
    std::vector<vrVert> vertices;
    uint32_t savedOptions = renderOptions;

    void SetUp() override {
        renderOptions = kRenderDepth;
        palette.set_grey_ramp();
        surface.set_palette(&palette);
        materials[0].colour = 50;
        materials[1].colour = 60;
        ctx.setModuleTables(materials.get(), 2, nullptr, 0, nullptr);
        ctx.setCamera(T_Matrix(), T_Matrix());
        ctx.beginFrame(0);
    }
    void TearDown() override {
        surface.set_palette(nullptr);
        renderOptions = savedOptions;
        segmentDrawingEnabled = 1;
    }
    // A square facing the viewer at depth y covering the middle of the window.
    vrFace square(float y, int16_t material) {
        const auto base = uint16_t(vertices.size());
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        for (const auto& c : corners) {
            vrVert v;
            v.position = T_Vector(c[0], y, c[1]);
            vertices.push_back(v);
        }
        vrFace f;
        f.vertexCount = 4;
        f.indices = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
        f.material = material;
        f.tag = 1;
        return f;
    }
    vrNodeSegment& segment_of(std::vector<vrFace> faces) {
        segment_ = std::make_unique<vrNodeSegment>("s", std::move(faces),
                                                   vrVertexArray{vertices.data(), vertices.size()});
        segment_->refreshGeometry();
        return *segment_;
    }
    uint8_t centre() const { return surface.page()[16 * surface.pitch + 16]; }

    std::unique_ptr<vrNodeSegment> segment_;
};

}  // namespace

TEST_F(SegmentRenderTest, DrawsItsFacesAndHonoursTheSwitches) {
    std::vector<vrFace> faces;
    faces.push_back(square(10, 0));
    vrNodeSegment& segment = segment_of(std::move(faces));
    EXPECT_GT(segment.sphere.radius, 2.0f);
    EXPECT_NEAR(segment.sphere.centre.y, 10.0f, 1e-5);

    segmentDrawingEnabled = 0;
    EXPECT_EQ(segment.render(0, &ctx), 0);
    segmentDrawingEnabled = 1;
    segment.flags |= NODE_HIDDEN;
    EXPECT_EQ(segment.render(0, &ctx), 0);
    EXPECT_EQ(centre(), 0);
    segment.flags &= ~NODE_HIDDEN;
    EXPECT_EQ(segment.render(0, &ctx), 1);
    EXPECT_NE(centre(), 0);
}

TEST_F(SegmentRenderTest, BackToFrontReversesTheFaceOrder) {
    // Two coplanar squares of different colours without depth testing: the last drawn shows.
    renderOptions = 0;
    std::vector<vrFace> faces;
    faces.push_back(square(10, 0));
    faces.push_back(square(10, 1));
    vrNodeSegment& segment = segment_of(std::move(faces));
    ASSERT_EQ(segment.render(0, &ctx), 1);
    const uint8_t forward = centre();
    ctx.beginFrame(0);
    ASSERT_EQ(segment.render(RENDER_BACK_TO_FRONT, &ctx), 1);
    const uint8_t backward = centre();
    EXPECT_NE(forward, backward);
}

TEST_F(SegmentRenderTest, ASegmentBehindTheViewerIsCulled) {
    std::vector<vrFace> faces;
    faces.push_back(square(-10, 0));
    vrNodeSegment& segment = segment_of(std::move(faces));
    EXPECT_EQ(segment.render(0, &ctx), 0);
    EXPECT_EQ(centre(), 0);
}

TEST_F(SegmentRenderTest, CountsEveryNodeItIsAskedToDraw) {
    std::vector<vrFace> faces;
    faces.push_back(square(10, 0));
    vrNodeSegment& segment = segment_of(std::move(faces));
    render_stats.renderedNodes = 0;
    segment.render(0, &ctx);
    segment.flags |= NODE_HIDDEN;
    segment.render(0, &ctx);  // hidden nodes are counted too: the count is of calls
    EXPECT_EQ(render_stats.renderedNodes, 2u);
}

// Shared vertices turn once; a face with coordinates of its own keeps them.
TEST_F(SegmentRenderTest, RotatesTheTextureOfItsSharedVerticesOnce) {
    std::vector<vrFace> faces;
    faces.push_back(square(10, 0));
    faces.push_back(faces[0]);  // the same four vertices again
    vrFace own = square(12, 1);
    own.flags |= kFaceOwnUV;
    faces.push_back(own);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i].u = corners[i % 4][0], vertices[i].v = corners[i % 4][1];
    vrNodeSegment& segment = segment_of(std::move(faces));
    // A quarter turn about (0.5, 0.5), then half a texture to the right.
    segment.rotateTexture(0.5f, 0, 0.5f, 0.5f, float(M_PI / 2));
    const float turned[4][2] = {{1.5f, 0}, {1.5f, 1}, {0.5f, 1}, {0.5f, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(vertices[i].u, turned[i][0], 1e-5) << i;
        EXPECT_NEAR(vertices[i].v, turned[i][1], 1e-5) << i;
    }
    for (size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(vertices[i].u, corners[i - 4][0]) << i;
        EXPECT_EQ(vertices[i].v, corners[i - 4][1]) << i;
    }
}

// Beyond the fog's end a segment fills no pixel: its faces are counted as drawing them counts them,
// without being set up; one whose texture moves is still drawn, so that its texture moves on.
TEST_F(SegmentRenderTest, BeyondTheFogEndFacesAreCountedNotSetUp) {
    renderOptions = kRenderDepth | kRenderFog;
    ctx.setFog(50.0, 100.0, -1);
    materials[1].flags = kMatMove;
    materials[1].moveU = 1.0f;
    ctx.frameTime = 0.5;
    std::vector<vrFace> far;
    far.push_back(square(200, 0));
    far.push_back(square(210, 0));
    far[1].flags |= kFaceLit;
    vrNodeSegment& segment = segment_of(std::move(far));
    EXPECT_EQ(segment.render(0, &ctx), 1);
    EXPECT_EQ(ctx.vertices, nullptr);  // not made the current array: nothing was set up
    EXPECT_EQ(centre(), 0);
    EXPECT_EQ(ctx.frameWords[0], 1u);
    EXPECT_EQ(ctx.frameWords[2], 1u);
    EXPECT_EQ(segment.render(0, &ctx), 1);  // counted again from what was kept
    EXPECT_EQ(ctx.frameWords[0], 2u);
    EXPECT_EQ(ctx.frameWords[2], 2u);

    // One square near, one beyond: the segment reaches over the end and draws.
    vertices.clear();
    std::vector<vrFace> across;
    across.push_back(square(10, 0));
    across.push_back(square(200, 0));
    segment_of(std::move(across)).render(0, &ctx);
    EXPECT_NE(centre(), 0);

    // The moving texture's segment, all beyond the end: its coordinates move on as drawn ones do.
    vertices.clear();
    std::vector<vrFace> moving;
    moving.push_back(square(200, 1));
    materials[1].flags = kMatMove | kMatTextured;
    vrNodeSegment& scrolled = segment_of(std::move(moving));
    const float before = vertices[0].u;
    ctx.beginFrame(0);
    EXPECT_EQ(scrolled.render(0, &ctx), 1);
    EXPECT_FLOAT_EQ(vertices[0].u, before + 0.5f);
    EXPECT_EQ(ctx.frameWords[1], 1u);
}
