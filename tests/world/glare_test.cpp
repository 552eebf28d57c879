// The glare of the sun and moon: its intensity by the camera's turn, the 8-bit palette flash and its
// one restore, the sun's and moon's one-step bits, and pictures converted only once.
#include <gtest/gtest.h>

#include <cmath>

#include "display/palette.h"
#include "effect_scene.h"
#include "world/effects/glare.h"

namespace {

constexpr double kHalfTurn = 3.14159265358979;
constexpr double kOneDegree = kHalfTurn / 180.0;

TEST(Glare, IntensityByTheCameraTurn) {
    struct Case {
        double azimuth, elevation, heading, pitch, intensity;
    };
    const Case cases[] = {
        {0.3, 0.2, 0.3, 0.2, 1.0},                          // looking at the source
        {0.0, 0.0, 90 * kOneDegree, 0.0, std::pow(0.75, 32)},  // a quarter turn away
        {0.0, 0.0, kHalfTurn, 0.0, std::pow(0.5, 32)},            // behind
        {350 * kOneDegree, 0.0, 0.0, 0.0, std::pow((std::cos(10 * kOneDegree) + 3.0) / 4.0, 32)},  // as -10 degrees
        {-170 * kOneDegree, 0.0, 170 * kOneDegree, 0.0, std::pow((std::cos(20 * kOneDegree) + 3.0) / 4.0, 32)},
        {0.0, 0.0, kHalfTurn, kHalfTurn, 0.0},
        {0.0, 0.0, 0.0, -kHalfTurn / 2, std::pow(0.75, 32)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(glare_intensity(c.azimuth, c.elevation, c.heading, c.pitch), c.intensity, 1e-9)
            << c.azimuth << " " << c.heading;
}

class GlareTask : public ::testing::Test {
protected:
    void SetUp() override {
        s.set_depth(1);
        for (int i = 0; i < 256; ++i) palette.colours[i][0] = palette.colours[i][1] = palette.colours[i][2] = 100;
        glare_flashed() = false;
    }
    void TearDown() override { glare_flashed() = false; }
    EffectScene s{8};
    ibPalette palette;
    ibMask* pictures[7] = {};
};

TEST_F(GlareTask, TheFlashWhitensThePaletteAndIsUndoneOnce) {
    auto* glare = new _LightOnGlass(&s.scene, 0.0, 0.0, pictures, 215, _LightOnGlass::kPaletteFlash);
    glare->palette = &palette;
    glare->post_restart(1);
    s.tick(2);
    // Looking straight at it: entries 8..215 towards white by 200, those above towards black.
    EXPECT_EQ(palette.colours[7][0], 100);
    EXPECT_EQ(palette.colours[8][0], (255 * 200 + 100 * 55) >> 8);
    EXPECT_EQ(palette.colours[216][0], (100 * 55) >> 8);
    EXPECT_TRUE(glare_flashed());
    // Turned away: one refresh request brings the frame's palette back, then none.
    s.scene.pose[3] = kHalfTurn / 2;
    s.scene.paletteChangePending = 0;
    s.tick();
    EXPECT_EQ(s.scene.paletteChangePending, 1);
    EXPECT_FALSE(glare_flashed());
    s.scene.paletteChangePending = 0;
    s.tick(3);
    EXPECT_EQ(s.scene.paletteChangePending, 0);
    // Without the flash bit, or in a wide mode, the palette is left alone.
    s.scene.pose[3] = 0.0;
    glare->flags = 0;
    palette.colours[8][0] = 100;
    s.tick();
    EXPECT_EQ(palette.colours[8][0], 100);
}

TEST_F(GlareTask, TheSunsRowHidesForOneStepAndTheMoonRunsOnlyWhenTurned) {
    auto* sun = new _CarSun(&s.scene, false, pictures);
    ASSERT_NE(sun->fore, nullptr);
    sun->post_restart(1);
    s.tick(2);
    sun->flags |= _LightOnGlass::kRowHidden;
    s.tick();
    EXPECT_EQ(sun->fore->flags & 0x80, 0x80);  // mirrored for this step's row
    EXPECT_EQ(sun->flags & _LightOnGlass::kRowHidden, 0);
    s.tick();
    EXPECT_EQ(sun->fore->flags & 0x80, 0);

    auto* moon = new _CarMoon(&s.scene, pictures);
    EXPECT_EQ(moon->fore, nullptr);
    moon->post_restart(1);
    s.tick(2);
    EXPECT_TRUE(moon->flags & _LightOnGlass::kDisabled);
    const double before = moon->intensity;
    s.scene.pose[3] = moon->azimuth;  // looking at it changes nothing while it is disabled
    s.tick();
    EXPECT_EQ(moon->intensity, before);
    moon->set_direction(10 * kOneDegree, 0.0, _LightOnGlass::kKeepElevation);
    moon->flags &= ~_LightOnGlass::kDisabled;
    s.tick();
    EXPECT_NEAR(moon->azimuth, 10 * kOneDegree, 1e-12);
    EXPECT_NEAR(moon->elevation, -0.31415926, 1e-12);
    EXPECT_TRUE(moon->flags & _LightOnGlass::kDisabled);
}

TEST_F(GlareTask, DeletingTheGlareTakesItsRowAlong) {
    auto* glare = new _LightOnGlass(&s.scene, 0.0, 0.0, pictures, 255, 0);
    glare->post_restart(1);
    s.tick(2);
    glare->post_delete(1);
    s.tick(2);  // the row's run due with the deletions finds its owner gone
    EXPECT_EQ(s.scene.tasks.tasks, nullptr);
}

}  // namespace
