// Render context state: window size, transform, light and clip-plane stacks, lamps, fog and detail.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"

namespace {

// Exercises the render context on a 64 by 48 surface of one byte per pixel: its limited transform,
// light and clip-plane stacks, lamp levels and reach, and the fog, detail and camera values it
// derives. The fixture sets a camera before each test, so the context's tests start from a base
// frame, push and pop on it, then read its public fields directly. The lamp tests need no context
// and call the lamp's own methods. Fog range and the transform counter live outside the context,
// so tests that use them first set or read their starting value.
T_Matrix translation(float x, float y, float z)
{
    T_Matrix m;
    return T_Matrix::translation(m, T_Vector(x, y, z));
}

class RenderContextTest : public ::testing::Test {
protected:
    // Declared before the context, which takes its address, so the surface is built first and
    // destroyed last.
    ibSurface surface{64, 48, 1, 0};
    std::unique_ptr<vrRenderContext> ctx = std::make_unique<vrRenderContext>(&surface);
    void SetUp() override { ctx->setCamera(T_Matrix(), T_Matrix()); }
};

TEST_F(RenderContextTest, NewContextCoversTheTarget)
{
    vrRenderContext fresh(&surface);
    EXPECT_EQ(fresh.windowWidth(), 64);
    EXPECT_EQ(fresh.windowHeight(), 48);
    // Half of the width less one, with 20 fractional bits: 63 / 2 = 31.5, and 31.5 * 2^20 equals
    // 63 << 19.
    EXPECT_EQ(fresh.winHalfW, 63 << 19);
    EXPECT_EQ(fresh.drawPath, 0);
    EXPECT_DOUBLE_EQ(fresh.ambient, 0.3);
    EXPECT_DOUBLE_EQ(fresh.farDist, 100000.0);
}

TEST_F(RenderContextTest, TransformStackHoldsEighteenFramesAndIgnoresMore)
{
    // The base frame already takes one of the 18 places, so 17 pushes fill the stack.
    for (int i = 0; i < 17; ++i)
        ctx->pushMatrix(translation(1, 0, 0), 1);
    EXPECT_EQ(ctx->cameraDepth, 18);
    EXPECT_EQ(ctx->worldDepth, 18);
    const uint32_t stamp = ctx->transformStamp;
    ctx->pushMatrix(translation(5, 0, 0), 1);
    EXPECT_EQ(ctx->cameraDepth, 18);
    // A refused push leaves the stamp alone too, since no transform has changed.
    EXPECT_EQ(ctx->transformStamp, stamp);
    EXPECT_FLOAT_EQ(ctx->worldStack[17].row[3].x, 17.0f);
}

TEST_F(RenderContextTest, PopAfterARefusedPushKeepsTheParentsEntry)
{
    for (int i = 0; i < 17; ++i)
        ctx->pushMatrix(translation(1, 0, 0), 1);
    // Two nested children whose pushes are refused, then their pops in reverse order.
    ctx->pushMatrix(translation(9, 0, 0), 1);
    // A refused push must still be matched by its pop. If these two pops removed real entries, the
    // depth would fall to 16 and the parent would go on drawing with the wrong transform.
    ctx->pushMatrix(translation(9, 0, 0), 1);
    ctx->popMatrix();
    ctx->popMatrix();
    EXPECT_EQ(ctx->cameraDepth, 18);
    EXPECT_FLOAT_EQ(ctx->worldStack[ctx->worldDepth - 1].row[3].x, 17.0f);
    ctx->popMatrix();  // the parent's own pop
    EXPECT_EQ(ctx->cameraDepth, 17);

    vrLamp lamp;
    lamp.type = 2;
    for (int i = 0; i < 20; ++i) {
        lamp.intensity = static_cast<float>(i);
        ctx->pushLight(lamp);
    }
    lamp.intensity = 99.0f;
    ctx->pushLight(lamp);  // refused
    ctx->popLight();       // its pop
    EXPECT_EQ(ctx->lightCount, 20);
    // lastLight has to follow the top of the stack: intensity 19 is the twentieth lamp, not the
    // refused 99, and the next real pop brings back 18.
    EXPECT_FLOAT_EQ(ctx->lastLight.intensity, 19.0f);
    ctx->popLight();
    EXPECT_EQ(ctx->lightCount, 19);
    EXPECT_FLOAT_EQ(ctx->lastLight.intensity, 18.0f);

    T_Plane plane{0, 1, 0, 0};
    for (int i = 0; i < 21; ++i)
        ctx->pushClipPlane(plane);
    ctx->popClipPlane();
    EXPECT_EQ(ctx->clipPlaneCount, 20);
    EXPECT_EQ(ctx->hasClipPlanes(), 1);
}

TEST_F(RenderContextTest, PopsNeverGoBelowTheBase)
{
    ctx->popMatrix();
    ctx->popLight();
    ctx->popClipPlane();
    // The base frame stays, so the matrix depth stops at 1 while lights and clip planes stop at 0.
    EXPECT_EQ(ctx->cameraDepth, 1);
    EXPECT_EQ(ctx->lightCount, 0);
    EXPECT_EQ(ctx->clipPlaneCount, 0);
    EXPECT_EQ(ctx->hasClipPlanes(), 0);
}

TEST_F(RenderContextTest, PushedLightsAreCarriedToWorldCoordinates)
{
    ctx->pushMatrix(translation(10, 0, 0), 0);
    vrLamp lamp;
    lamp.type = 2;
    lamp.position = {1, 2, 3};
    ctx->pushLight(lamp);
    // The lamp is moved by the transform on top when it is pushed: x is 1 + 10 = 11, while z stays
    // 3.
    EXPECT_FLOAT_EQ(ctx->lights[0].position.x, 11.0f);
    EXPECT_FLOAT_EQ(ctx->lastLight.position.z, 3.0f);
    // The sphere is given in node coordinates and moved the same way.
    EXPECT_EQ(ctx->lightingClass(T_Vector(1, 2, 3), 1.0f), 2);
}

TEST_F(RenderContextTest, LightLevelsSumAndClampAtOne)
{
    const T_Vector point(0, 0, 0), normal(0, 0, 1);
    EXPECT_DOUBLE_EQ(ctx->lightLevel(point, normal, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(ctx->directionalLightLevel(normal, 0.25), 0.25);
    vrLamp sun;
    sun.type = 1;
    sun.direction = {0, 0, -1};  // shining straight onto the normal
    ctx->pushLight(sun);
    // The light runs opposite to the normal, so it adds its full 1.0 to the ambient 0.0.
    EXPECT_DOUBLE_EQ(ctx->lightLevel(point, normal, 0.0), 1.0);
    ctx->pushLight(sun);
    // The plain sum would be 0.5 + 1 + 1 = 2.5; the result is held at 1.
    EXPECT_DOUBLE_EQ(ctx->lightLevel(point, normal, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(ctx->directionalLightLevel(normal, 0.5), 1.0);
}

TEST(LampTest, InfluenceOfPointAndSpotLamps)
{
    vrLamp point;
    point.type = 2;
    point.position = {100, 0, 0};
    EXPECT_EQ(point.influence(T_Vector(0, 0, 0), 1.0f), 2);  // no attenuation reaches everything
    point.attenuation2 = 1.0f;
    // With quadratic attenuation, a lamp 100 units from a sphere of radius 1 no longer counts.
    EXPECT_EQ(point.influence(T_Vector(0, 0, 0), 1.0f), 0);
    EXPECT_EQ(point.influence(T_Vector(0, 0, 0), 200.0f), 2);  // the lamp lies inside the sphere

    vrLamp spot;
    spot.type = 3;
    spot.direction = {1, 0, 0};
    EXPECT_EQ(spot.influence(T_Vector(10, 3, 0), 1.0f), 2);
    EXPECT_EQ(spot.influence(T_Vector(-10, 3, 0), 1.0f), 0);  // behind the lamp

    vrLamp other;
    // A lamp whose type is left at its default influences nothing, whereas type 1 gives 1 without
    // needing a position.
    EXPECT_EQ(other.influence(T_Vector(0, 0, 0), 1.0f), 0);
    other.type = 1;
    EXPECT_EQ(other.influence(T_Vector(0, 0, 0), 1.0f), 1);
}

TEST(LampTest, SpotLevelFallsLinearlyAcrossThePenumbra)
{
    vrLamp spot;
    spot.type = 3;
    spot.direction = {1, 0, 0};
    spot.cone = 0.2f;
    spot.penumbra = 0.2f;
    const T_Vector normal(0, 0, 1);
    // Points lie on a unit circle round the lamp, so only the angle from its axis changes between
    // samples.
    auto at = [&](double angle) {
        return spot.levelAt(T_Vector(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0),
                            normal, 0.0);
    };
    EXPECT_NEAR(at(0.1), 1.0, 1e-5);
    // The level falls from 1 at 0.2 to 0 at 0.2 + 0.2 = 0.4 radians, so 0.3 is halfway and 0.35
    // leaves a quarter.
    EXPECT_NEAR(at(0.3), 0.5, 1e-3);
    EXPECT_NEAR(at(0.35), 0.25, 1e-3);
    EXPECT_FLOAT_EQ(at(0.5), 0.0f);
    EXPECT_FLOAT_EQ(spot.levelAt(T_Vector(1, 0, 0), normal, 0.4), 1.0f);
}

TEST_F(RenderContextTest, LevelFractionFollowsTheThresholdWithinZeroAndOne)
{
    const struct {
        int threshold;
        double fraction;
    } cases[] = {{-5, 0.0}, {0, 0.0}, {40, 0.4}, {100, 1.0}, {150, 1.0}};
    for (const auto& c : cases) {
        ctx->levelThreshold = c.threshold;
        // The fraction is read after a new setCamera call, which brings it up to date with the
        // threshold: 40 gives 40 / 100 = 0.4.
        ctx->setCamera(T_Matrix(), T_Matrix());
        EXPECT_DOUBLE_EQ(ctx->levelFraction, c.fraction) << c.threshold;
    }
}

TEST_F(RenderContextTest, FogIsDividedByTheNearDistanceAndANegativeColourKeepsTheRange)
{
    ctx->nearDist = 2.0;
    // Gives the shared range a known end, so that the call with colour -1 can be seen to leave
    // 2000 in place while the context's own fogStart and fogEnd change.
    set_fog_range(1.0f, 2000.0f, 4);
    ctx->setFog(300.0, 900.0, -1);
    EXPECT_FLOAT_EQ(ctx->fogStart, 150.0f);
    EXPECT_FLOAT_EQ(ctx->fogEnd, 450.0f);
    EXPECT_FLOAT_EQ(fog_range().end, 2000.0f);
    ctx->setFog(300.0, 900.0, 8);
    EXPECT_FLOAT_EQ(fog_range().end, 450.0f);
    EXPECT_EQ(fog_range().colourIndex, 8);
}

TEST_F(RenderContextTest, CameraSetsTheNearPlaneAtDepthOneAndCountsStamps)
{
    ctx->nearDist = 4.0;
    const uint32_t before = transformCounter;
    ctx->setCamera(translation(0, -10, 0), T_Matrix());
    EXPECT_EQ(ctx->transformStamp, before + 1);
    // A point 14 units ahead in the world is 4 units from the eye: depth 1 after the 1/near scale.
    const T_Vector p = T_Vector(0, 14, 0) * ctx->cameraStack[0];
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(ctx->eyePosition().y, 10.0f);
    EXPECT_FLOAT_EQ(ctx->topPosition().y, 10.0f);
    // The width less one times 1/near, halved: 63 * 0.25 / 2 = 7.875.
    EXPECT_FLOAT_EQ(ctx->pixelScale, static_cast<float>(63 * 0.25 / 2.0));
}

TEST_F(RenderContextTest, BeginFrameClearsCountersLightsAndTarget)
{
    ibPalette palette;
    surface.set_palette(&palette);
    vrLamp lamp;
    ctx->pushLight(lamp);
    ctx->frameWords[0] = 7;
    ctx->beginFrame(3);
    EXPECT_EQ(ctx->lightCount, 0);
    EXPECT_EQ(ctx->frameWords[0], 0u);
    EXPECT_EQ(surface.page()[0], 3);
    // The last byte of the page, index 3071, shows that the clear reaches the far corner.
    EXPECT_EQ(surface.page()[64 * 48 - 1], 3);
    // The palette is local to this test and the surface outlives it, so the pointer is dropped
    // before the palette goes away.
    surface.set_palette(nullptr);
}

}  // namespace
