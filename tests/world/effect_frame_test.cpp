// The effect frame: the animated segment's half ring, its first run, frames and life; the clouds'
// drift, growth and drawing; the flame's frames; and values that would divide by zero.
#include <gtest/gtest.h>

#include <cmath>

#include "../engine/core_fixture.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "effect_scene.h"
#include "world/effects/flashes.h"
#include "world/effects/particles.h"

namespace {

TEST(EffectFrame, HalfRingOpensTowardsTheTop) {
    EffectScene s;
    struct Case {
        int n, face;
        float a0, a1, c0, c1;  // lower corners across and along the view
        float u0, u1;
    };
    // Width 2: w = 1; with n = 2, a = pi/2.
    const Case cases[] = {{1, 0, -1, 1, 0, 0, 0, 1}, {2, 0, -1, 0, 0, -0.9f, 0, 0.5f}, {2, 1, 0, 1, -0.9f, 0, 0.5f, 1}};
    for (const Case& c : cases) {
        auto* m = new _MotionTexture(&s.scene, nullptr, T_Vector(1, 2, 3), 2.0f, 1.0f, "flash", 4, 2, 2, 0.1f, 0.0f,
                                     100, c.n);
        const vrRFace& f = m->faces[size_t(c.face)];
        const float h = c.n > 1 ? 1.5f : 1.0f;
        EXPECT_NEAR(f.a[0], c.a0, 1e-6) << c.n << "/" << c.face;
        EXPECT_NEAR(f.a[1], c.a1, 1e-6);
        EXPECT_NEAR(f.a[2], 1.5f * c.a1, 1e-6);
        EXPECT_NEAR(f.a[3], 1.5f * c.a0, 1e-6);
        EXPECT_NEAR(f.c[0], c.c0, 1e-6);
        EXPECT_NEAR(f.c[1], c.c1, 1e-6);
        EXPECT_NEAR(f.c[2], 1.5f * c.c1, 1e-6);
        EXPECT_EQ(f.b, (std::vector<float>{0, 0, h, h}));
        // u over half a column (2 columns), v one row (2 rows) from the top.
        EXPECT_NEAR(f.u[0], c.u0 * 0.5f, 1e-6);
        EXPECT_NEAR(f.u[1], c.u1 * 0.5f, 1e-6);
        EXPECT_EQ(f.v, (std::vector<float>{0.5f, 0.5f, 0, 0}));
        EXPECT_EQ(f.material, 2);  // "flash"
        EXPECT_TRUE(m->hidden());
        EXPECT_EQ(m->parent, &s.room);
        delete m;
    }
    EXPECT_EQ(s.children(), 0);
}

TEST(EffectFrame, FirstRunShowsAndRestartsTheClockFramesWrapWithoutLife) {
    EffectScene s;
    auto* m = new _MotionTexture(&s.scene, nullptr, T_Vector(), 2.0f, 1.0f, "flash", 3, 2, 2, 0.125f, 0.0f, 100, 1);
    m->elapsed = 5.0;  // a late first run starts at 0 all the same
    m->post_restart(1);
    s.tick();
    EXPECT_TRUE(m->hidden());
    s.tick();
    EXPECT_FALSE(m->hidden());
    EXPECT_EQ(m->frame, 0);
    std::vector<int> frames;
    for (int i = 0; i < 14; ++i) {
        s.tick();
        frames.push_back(m->frame);
    }
    // Two ticks a frame, 3 frames: 0 0 1 1 2 2 0 0 ...
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1}));
    // Frame 1 is column 1 of row 0: u from 0.5, v the top row.
    s.tick();
    EXPECT_EQ(m->frame, 1);
    EXPECT_NEAR(m->faces[0].u[0], 0.5f, 1e-6);
    EXPECT_EQ(m->faces[0].v, (std::vector<float>{0.5f, 0.5f, 0, 0}));
    // A restart starts the clock again.
    m->post_restart(1);
    s.tick(2);
    EXPECT_EQ(m->frame, 0);
    EXPECT_EQ(s.children(), 1);
}

TEST(EffectFrame, AnExplosionPlaysItsSheetOnceThenEnds) {
    EffectScene s;
    // A tick per frame: 16 frames live one second.
    auto* e = new _Explosion(&s.scene, nullptr, T_Vector(), 4.0f, "flash", "nosuchsound", 4, 0.0625f);
    EXPECT_DOUBLE_EQ(e->life, 1.0);
    EXPECT_EQ(e->faces.size(), 1u);  // no window surface: one byte per pixel
    e->post_restart(1);
    s.tick(2);
    std::vector<int> frames;
    for (int i = 0; i < 40 && s.children() == 1; ++i) {
        frames.push_back(e->frame);
        s.tick();
    }
    // Frames 0..15 one a tick, a last look past the life, then the deletion.
    ASSERT_GE(frames.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frames[size_t(i)], i);
    EXPECT_LE(frames.size(), 18u);
    EXPECT_EQ(s.children(), 0);
}

TEST(EffectFrame, DriftBrakesToAStopOnce) {
    struct Case {
        double deceleration;
        int steps;
        float speed;  // |velocity| after the steps
        float x;      // position after the steps
    };
    // dt 0.1: deceleration 0 keeps 5 units/s; 9 units/s^2 brakes 0.9 a step and stops at the 6th.
    const Case cases[] = {{0.0, 10, 5.0f, 5.0f}, {9.0, 3, 2.3f, 0.1f * (4.1f + 3.2f + 2.3f)}, {9.0, 10, 0.0f, 0.1f * (4.1f + 3.2f + 2.3f + 1.4f + 0.5f)}};
    for (const Case& c : cases) {
        T_Vector v(5, 0, 0), p;
        double d = c.deceleration;
        for (int i = 0; i < c.steps; ++i) drift_step(v, d, p, 0.1);
        EXPECT_NEAR(v.length(), c.speed, 1e-4) << c.deceleration << " " << c.steps;
        EXPECT_NEAR(p.x, c.x, 1e-4);
        if (c.speed == 0.0f) {
            EXPECT_EQ(d, 0.0);  // stopped once and for all
        }
    }
}

TEST(EffectFrame, AQuadCloudGrowsFadesAndEnds) {
    EffectScene s;
    auto* c = new _DustCloud2(&s.scene, nullptr, T_Vector(), 0.5, 2.0, 0.1, 0.5, "msmoke", 4, 100);
    EXPECT_TRUE(c->material->flags & kMatTransparent);
    c->velocity = T_Vector(0, 0, 1);
    c->post_restart(1);
    s.tick(3);
    // The second run, an eighth into the life: size 1/8 x 2.0 + 7/8 x 0.5, drifted two ticks.
    EXPECT_NEAR(c->faces[0].a[1], 0.34375f, 1e-6);
    EXPECT_NEAR(c->position.z, 0.125f, 1e-6);
    c->render(0, nullptr);
    EXPECT_NEAR(c->material->transparency, 0.25f, 1e-6);
    s.tick(20);
    EXPECT_EQ(s.children(), 0);
}

class CloudDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        surface.set_palette(&palette);
        ctx.setCamera(T_Matrix(), T_Matrix());
        ctx.beginFrame(0);
        ctx.setModuleTables(nullptr, 0, own, 1, nullptr);
        surface.blend = 0.25f;
        surface.drawMode = kDrawCoverage;
    }
    void TearDown() override { surface.set_palette(nullptr); }
    void expect_state_kept() {
        EXPECT_EQ(ctx.maskSource.table, own);
        EXPECT_EQ(ctx.maskSource.count, 1);
        EXPECT_EQ(surface.blend, 0.25f);
        EXPECT_EQ(surface.drawMode, kDrawCoverage);
    }
    int drawn() const {
        int n = 0;
        for (int i = 0; i < surface.width * surface.height; ++i) n += surface.page()[i] == 9;
        return n;
    }
    EffectScene s{16 * 4 * 8};
    ibSurface surface{64, 48, 1, 0};
    ibPalette palette;
    vrRenderContext ctx{&surface};
    ibMask* own[1] = {nullptr};
};

TEST_F(CloudDrawing, ACloudDrawsItsLayersAndLeavesTheStateAsFound) {
    auto* c = new _DustCloud(&s.scene, nullptr, 2.0, 0, 16, 4, 0.5, 2.0, T_Vector(0, 10, 0));
    EXPECT_EQ(c->parent, &s.room);
    EXPECT_EQ(c->thresholds[3], 4.0f);  // layer 0's widths
    EXPECT_EQ(c->render(0, &ctx), 1);
    EXPECT_GT(drawn(), 0);
    expect_state_kept();
    auto* f = new _Flame(&s.scene, nullptr, 0.1, 0.1, 0, 12, 4, 8, 1.0, 4.0, T_Vector(0, 10, 0));
    EXPECT_EQ(f->render(0, &ctx), 1);
    expect_state_kept();
}

TEST(EffectFrame, LayerOpacityFadesAndVanishesBelowOnePercent) {
    struct Case {
        int j;
        double a;
        float opacity;
    };
    for (const Case& c : {Case{0, 1.0, 1.0f}, Case{2, 1.0, 0.75f}, Case{0, 0.5, 0.5f}, Case{3, 0.012, 0.0f},
                          Case{0, 0.012, 0.012f}, Case{0, -0.5, 0.0f}})
        EXPECT_NEAR(_DustCloud::layer_opacity(c.j, 4, c.a), c.opacity, 1e-6) << c.j << " " << c.a;
}

TEST(EffectFrame, AFlameShowsFrameZeroFirstAndRepeats) {
    EffectScene s(12 * 4 * 8);
    auto* f = new _Flame(&s.scene, nullptr, 0.125, 0.125, 0, 12, 4, 8, 1.0, 4.0, T_Vector());
    f->post_restart(1);
    s.scene.frameLength = 0.0;
    s.tick(2);
    EXPECT_EQ(f->frame, 0);
    s.scene.frameLength = 0.125;
    std::vector<int> frames;
    for (int i = 0; i < 9; ++i) {
        s.tick();
        frames.push_back(f->frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST(EffectFrame, CloudsWithoutTheirPicturesDrawNothing) {
    EffectScene s(10);  // fewer masks than a cloud's run
    auto* c = new _DustCloud(&s.scene, nullptr, 2.0, 0, 16, 4, 0.5, 2.0, T_Vector());
    ibSurface surface{8, 8, 1, 0};
    vrRenderContext ctx{&surface};
    EXPECT_EQ(c->render(0, &ctx), 0);
}

class EffectRefusals : public CoreFixture {};

TEST_F(EffectRefusals, ValuesThatWouldDivideAreRefused) {
    EffectScene s(64);
    EXPECT_NE(EXIT_CODE_OF(_MotionTexture(&s.scene, nullptr, T_Vector(), 1, 1, "flash", 4, 2, 2, 0.0f, 0, 100, 1)), -1);
    EXPECT_NE(EXIT_CODE_OF(_MotionTexture(&s.scene, nullptr, T_Vector(), 1, 1, "flash", 0, 2, 2, 0.1f, 0, 100, 1)), -1);
    EXPECT_NE(EXIT_CODE_OF(_MotionTexture(&s.scene, nullptr, T_Vector(), 1, 1, "flash", 4, 0, 2, 0.1f, 0, 100, 1)), -1);
    EXPECT_NE(EXIT_CODE_OF(_MotionTexture(&s.scene, nullptr, T_Vector(), 1, 1, "flash", 4, 2, 0, 0.1f, 0, 100, 1)), -1);
    EXPECT_NE(EXIT_CODE_OF(_DustCloud2(&s.scene, nullptr, T_Vector(), 1, 2, 0.1, 0.0, "msmoke", 4, 100)), -1);
    EXPECT_NE(EXIT_CODE_OF(_DustCloud(&s.scene, nullptr, 0.0, 0, 16, 4, 1, 2, T_Vector())), -1);
    EXPECT_NE(EXIT_CODE_OF(_Flame(&s.scene, nullptr, 0.0, 0.1, 0, 12, 4, 1, 1, 2, T_Vector())), -1);
    EXPECT_NE(EXIT_CODE_OF(_Flame(&s.scene, nullptr, 0.1, 0.1, 0, 12, 4, 0, 1, 2, T_Vector())), -1);
    EXPECT_EQ(s.children(), 0);
}

}  // namespace
