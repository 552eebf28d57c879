// Culling by bounding sphere, clipping against view-volume and clip planes, and the door stack.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/render_context.h"
#include "display/surface.h"

namespace {

class ClipTest : public ::testing::Test {
protected:
    ibSurface surface{101, 81, 1, 0};
    vrRenderContext ctx{&surface};
    void SetUp() override { ctx.setCamera(T_Matrix(), T_Matrix()); }

    void load(const std::vector<T_Vector>& points)
    {
        for (size_t i = 0; i < points.size(); ++i) {
            ctx.workPos[i] = points[i];
            ctx.workU[i] = static_cast<float>(i);
            ctx.workV[i] = 0.0f;
            ctx.polygon[0][i] = static_cast<uint32_t>(i);
        }
        ctx.vertexCount = static_cast<int>(points.size());
        ctx.workOverflow = false;
    }
    T_Vector at(int list, int i) const { return ctx.workPos[ctx.polygon[list][i]]; }
};

TEST_F(ClipTest, EachViewVolumePlaneCutsOffOneCorner)
{
    // A triangle with one corner outside the plane: four vertices remain, two of them on the plane.
    struct Case {
        uint32_t flag;
        T_Vector outside;
        float (*onPlane)(const T_Vector&);  // zero on the plane
    } cases[] = {
        {kClipNear, {0, 0.5f, 0}, [](const T_Vector& p) { return p.y - 1.0f; }},
        {kClipLeft, {-8, 4, 0}, [](const T_Vector& p) { return p.x + p.y; }},
        {kClipRight, {8, 4, 0}, [](const T_Vector& p) { return p.x - p.y; }},
        {kClipTop, {0, 4, 8}, [](const T_Vector& p) { return p.z - p.y; }},
        {kClipBottom, {0, 4, -8}, [](const T_Vector& p) { return p.z + p.y; }},
    };
    for (const Case& c : cases) {
        load({c.outside, {1, 3, 0.5f}, {-1, 3, -0.5f}});
        const int n = ctx.clipPolygonToFrustumPlane(kRasterTextured, 3, ctx.polygon[1], ctx.polygon[0], c.flag);
        ASSERT_EQ(n, 4) << c.flag;
        EXPECT_EQ(ctx.vertexCount, 5) << c.flag;
        int onPlane = 0;
        for (int i = 0; i < n; ++i) {
            const bool on = std::fabs(c.onPlane(at(1, i))) < 1e-4f;
            onPlane += on;
            if (!on) {  // new vertices may round to either side of the plane
                EXPECT_EQ(ctx.insideFrustumPlane(static_cast<int>(ctx.polygon[1][i]), c.flag), 1) << c.flag;
            }
        }
        EXPECT_EQ(onPlane, 2) << c.flag;
        // The corner's texture coordinate (0) blends into the new vertices.
        EXPECT_LT(ctx.workU[3], 1.0f);
        EXPECT_GT(ctx.workU[3], 0.0f);
    }
}

TEST_F(ClipTest, PolygonsWhollyInsideOrOutsideKeepOrLoseEverything)
{
    load({{0, 2, 0}, {1, 3, 0}, {-1, 3, 0}});
    EXPECT_EQ(ctx.clipPolygonToFrustumPlane(0, 3, ctx.polygon[1], ctx.polygon[0], kClipNear), 3);
    load({{0, 0.2f, 0}, {1, 0.3f, 0}, {-1, 0.3f, 0}});
    EXPECT_EQ(ctx.clipPolygonToFrustumPlane(0, 3, ctx.polygon[1], ctx.polygon[0], kClipNear), 0);
    EXPECT_EQ(ctx.clipPolygonToFrustumPlane(0, 0, ctx.polygon[1], ctx.polygon[0], kClipNear), 0);
    // A flag that names no plane keeps the polygon.
    EXPECT_EQ(ctx.clipPolygonToFrustumPlane(0, 3, ctx.polygon[1], ctx.polygon[0], kClipFar), 3);
}

TEST_F(ClipTest, GeneralPlaneKeepsPointsOnItAndFlipsTheBuffer)
{
    const T_Plane plane{1, 0, 0, 0};  // inside where x >= 0
    load({{0, 2, 0}, {2, 2, 0}, {2, 4, 0}, {-2, 4, 0}});
    int sel = 0;
    const int n = ctx.clipPolygonToPlane(0, 4, sel, plane);
    EXPECT_EQ(sel, 1);
    // Vertex 0 lies on the plane and stays; edge 2-3 gets a new vertex, and the closing edge
    // (from the outside vertex 3 back to vertex 0) one more, at vertex 0's place.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(ctx.polygon[1][0], 0u);
    EXPECT_FLOAT_EQ(at(1, 3).x, 0.0f);
    EXPECT_FLOAT_EQ(at(1, 3).y, 4.0f);
    EXPECT_FLOAT_EQ(at(1, 4).y, 2.0f);

    sel = 0;
    EXPECT_EQ(ctx.clipPolygonToPlane(0, 0, sel, plane), 0);
    EXPECT_EQ(sel, 0);
}

TEST_F(ClipTest, CrossingOnANearlyParallelEdgeStaysBetweenItsEnds)
{
    // Normal almost along the edge's perpendicular: the denominator is floored at 1e-5.
    const T_Plane plane{1e-7f, 1, 0, -3};
    load({{-1, 2.9999f, 0}, {1, 3.0001f, 0}, {0, 5, 0}});
    int sel = 0;
    const int n = ctx.clipPolygonToPlane(0, 3, sel, plane);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        const T_Vector p = at(sel, i);
        EXPECT_GE(p.x, -1.0f);
        EXPECT_LE(p.x, 1.0f);
    }
}

TEST_F(ClipTest, ClipPlanesRunInStackOrderAndStopWhenNothingIsLeft)
{
    load({{-2, 2, 0}, {2, 2, 0}, {0, 6, 0}});
    int sel = 0;
    EXPECT_EQ(ctx.clipPolygonToPlanes(0, 3, sel), 3);
    EXPECT_EQ(sel, 0);
    ctx.pushClipPlane({1, 0, 0, 0});   // x >= 0
    ctx.pushClipPlane({0, -1, 0, 4});  // y <= 4
    const int n = ctx.clipPolygonToPlanes(0, 3, sel);
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(n, 4);
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(at(sel, i).x, -1e-5f);
        EXPECT_LE(at(sel, i).y, 4.0f + 1e-5f);
    }
    ctx.pushClipPlane({0, 1, 0, -10});  // y >= 10: nothing left
    load({{-2, 2, 0}, {2, 2, 0}, {0, 6, 0}});
    sel = 0;
    EXPECT_EQ(ctx.clipPolygonToPlanes(0, 3, sel), 0);
}

TEST_F(ClipTest, ClippingThatWouldOverrunTheWorkAreaDropsThePolygon)
{
    // A fine zigzag across x = 0: every crossing makes a new work vertex.
    const int n = vrRenderContext::kWorkVertices - 2;
    std::vector<T_Vector> points;
    for (int i = 0; i < n; ++i)
        points.push_back({(i & 1) ? 1.0f : -1.0f, 2.0f + i, 0});
    load(points);
    int sel = 0;
    EXPECT_EQ(ctx.clipPolygonToPlane(0, n, sel, T_Plane{1, 0, 0, 0}), 0);
    EXPECT_TRUE(ctx.workOverflow);
    EXPECT_LE(ctx.vertexCount, vrRenderContext::kWorkVertices);
}

TEST_F(ClipTest, SpheresAreCulledOrFlaggedByThePlanesTheyStraddle)
{
    struct Case {
        T_Vector centre;
        float radius;
        uint32_t result;
    } cases[] = {
        {{0, 50, 0}, 0.0f, kClipAll},        // radius 0: never culled, clipped against all five
        {{0, 10, 0}, 1.0f, kClipInside},
        {{0, -10, 0}, 1.0f, 0},              // behind the viewer
        {{30, 10, 0}, 1.0f, 0},              // off to the right
        {{0, 100000, 0}, 10.0f, kClipFar},   // on the far plane only
        {{0, 3, 0}, 2.0f, kClipInside},      // tangent to the near plane from inside
        {{0, 1, 0}, 0.5f, kClipNear},
        {{5, 5, 0}, 0.5f, kClipRight},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctx.enterNode(c.centre, c.radius), c.result) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(ctx.clipFlags, c.result == kClipInside ? 0u : c.result);
    }
    // Exactly -radius from the near plane is not culled.
    EXPECT_NE(ctx.enterNode(T_Vector(0, -1, 0), 2.0f), 0u);
}

TEST_F(ClipTest, CullingFollowsTheNodeTransform)
{
    T_Matrix m;
    T_Matrix::translation(m, T_Vector(0, 20, 0));
    ctx.pushMatrix(m, 1);
    EXPECT_EQ(ctx.enterNode(T_Vector(0, -10, 0), 1.0f), kClipInside);  // 10 ahead after the move
    ctx.popMatrix();
    EXPECT_EQ(ctx.enterNode(T_Vector(0, -10, 0), 1.0f), 0u);
}

// A sphere lies beyond the fog's end only when all of it does, with fog on in software and no
// clip planes: only then does drawing its faces fill nothing.
TEST_F(ClipTest, SpheresBeyondTheFogEndAreKnownOnlyWhenNoFaceCouldShow)
{
    const uint32_t savedOptions = renderOptions;
    renderOptions = kRenderFog;
    ctx.setFog(50.0, 100.0, -1);
    struct Case {
        T_Vector centre;
        float radius;
        bool beyond;
    } cases[] = {
        {{0, 200, 0}, 10.0f, true},
        {{0, 105, 0}, 10.0f, false},   // reaches back over the end
        {{0, 100.5f, 0}, 0.4f, false}, // beyond by less than rounding could cross
        {{0, 110, 0}, 0.0f, true},
        {{0, 10, 0}, 1.0f, false},
        {{0, -200, 0}, 1.0f, false},   // behind the viewer
    };
    for (const Case& c : cases) EXPECT_EQ(ctx.beyondFogEnd(c.centre, c.radius), c.beyond) << c.centre.y;

    // The node's frame: scaled by 3 about the viewer, 40 ahead lies at 120.
    T_Matrix m;
    T_Matrix::scaling(m, T_Vector(3, 3, 3));
    ctx.pushMatrix(m, 1);
    EXPECT_TRUE(ctx.beyondFogEnd(T_Vector(0, 40, 0), 1.0f));
    EXPECT_FALSE(ctx.beyondFogEnd(T_Vector(0, 40, 0), 8.0f));  // 24 nearer once scaled
    ctx.popMatrix();

    const T_Vector far(0, 200, 0);
    ctx.pushClipPlane(T_Plane{0, 1, 0, 0});
    EXPECT_FALSE(ctx.beyondFogEnd(far, 1.0f));
    ctx.popClipPlane();
    ctx.drawPath = 1;
    EXPECT_FALSE(ctx.beyondFogEnd(far, 1.0f));
    ctx.drawPath = 0;
    renderOptions = 0;
    EXPECT_FALSE(ctx.beyondFogEnd(far, 1.0f));
    renderOptions = savedOptions;
}

TEST_F(ClipTest, DoorNarrowsTheWindowAndPopRestoresIt)
{
    const ClipWindow full{ctx.winX, ctx.winY, ctx.winHalfW, ctx.winHalfH};
    // A door 10 ahead spanning x -2.5..2.5 and z -5..0: px -0.25..0.25, pz -0.5..0.
    const T_Vector door[4] = {{-2.5f, 10, 0}, {2.5f, 10, 0}, {2.5f, 10, -5}, {-2.5f, 10, -5}};
    ASSERT_EQ(ctx.pushPortal(door, 0), 1);
    EXPECT_EQ(ctx.portalDepth, 2);
    EXPECT_EQ(ctx.winDepth, 2);
    EXPECT_EQ(ctx.cameraDepth, 2);
    EXPECT_EQ(ctx.winX, static_cast<int32_t>(0.75 * full.halfW));
    EXPECT_EQ(ctx.winY, static_cast<int32_t>(1.0 * full.halfH));
    EXPECT_EQ(ctx.winHalfW, static_cast<int32_t>(0.5 * full.halfW * 0.5) + 0x8000);
    EXPECT_EQ(ctx.winHalfH, static_cast<int32_t>(0.5 * full.halfH * 0.5) + 0x8000);
    // Behind the door the view volume is the door's rectangle: its corner maps to the volume's edge.
    const T_Vector corner = T_Vector(2.5f, 10, 0) * ctx.cameraStack[ctx.cameraDepth - 1];
    EXPECT_NEAR(corner.x / corner.y, 1.0, 1e-5);
    EXPECT_NEAR(corner.z / corner.y, 1.0, 1e-5);

    ctx.popPortal();
    EXPECT_EQ(ctx.portalDepth, 1);
    EXPECT_EQ(ctx.cameraDepth, 1);
    EXPECT_EQ(ctx.winX, full.x);
    EXPECT_EQ(ctx.winHalfW, full.halfW);
    EXPECT_EQ(ctx.winHalfH, full.halfH);
}

TEST_F(ClipTest, DoorsThatFillTheScreenTouchTheViewerOrLieAsideOrTooDeep)
{
    const ClipWindow full{ctx.winX, ctx.winY, ctx.winHalfW, ctx.winHalfH};
    const T_Vector wide[4] = {{-50, 10, 50}, {50, 10, 50}, {50, 10, -50}, {-50, 10, -50}};
    ASSERT_EQ(ctx.pushPortal(wide, 0), 1);
    EXPECT_EQ(ctx.winX, full.x);
    EXPECT_EQ(ctx.winY, full.y);
    EXPECT_EQ(ctx.winHalfW, full.halfW);  // the pad is cut back to the old right edge
    EXPECT_EQ(ctx.winHalfH, full.halfH);
    ctx.popPortal();

    const T_Vector touching[4] = {{-1, 0.05f, 0.01f}, {1, 0.05f, 0.01f}, {1, 0.05f, -0.01f}, {-1, 0.05f, -0.01f}};
    ASSERT_EQ(ctx.pushPortal(touching, 0), 1);
    EXPECT_EQ(ctx.winHalfW, full.halfW);
    EXPECT_EQ(ctx.portalDepth, 2);
    ctx.popPortal();

    const T_Vector aside[4] = {{40, 10, 1}, {45, 10, 1}, {45, 10, -1}, {40, 10, -1}};
    EXPECT_EQ(ctx.pushPortal(aside, 0), 0);
    EXPECT_EQ(ctx.portalDepth, 1);

    const T_Vector door[4] = {{-2, 10, 2}, {2, 10, 2}, {2, 10, -2}, {-2, 10, -2}};
    int entered = 0;
    while (ctx.pushPortal(door, 0) == 1)
        ++entered;
    EXPECT_EQ(entered, vrRenderContext::kMatrixLimit - 1);
    EXPECT_EQ(ctx.portalDepth, vrRenderContext::kMatrixLimit);
    for (int i = 0; i < entered; ++i)
        ctx.popPortal();
    EXPECT_EQ(ctx.portalDepth, 1);
    EXPECT_EQ(ctx.winHalfW, full.halfW);
}

TEST_F(ClipTest, MirrorDoorReflectsWhatLiesBehindIt)
{
    // A mirror in the plane y = 10 facing the viewer: a point 2 behind it appears 2 in front.
    const T_Vector mirror[4] = {{-2, 10, 2}, {2, 10, 2}, {2, 10, -2}, {-2, 10, -2}};
    ASSERT_EQ(ctx.pushPortal(mirror, 1), 1);
    const T_Vector p = T_Vector(0, 12, 0) * ctx.worldStack[ctx.worldDepth - 1];
    EXPECT_NEAR(p.y, 8.0f, 1e-4);
    ctx.popPortal();
}

TEST_F(ClipTest, ViewerInFrontOfAPlane)
{
    EXPECT_EQ(ctx.viewerInFront({0, -1, 0, 5}), 1);    // the eye at the origin, plane y = 5 facing it
    EXPECT_EQ(ctx.viewerInFront({0, 1, 0, -5}), 0);
    EXPECT_EQ(ctx.viewerInFront({0, 1, 0, 0.001f}), 0);  // not beyond the margin
}

}  // namespace
