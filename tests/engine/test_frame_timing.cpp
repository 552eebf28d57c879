// The engine clock and the frame-timing module.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/application.h"
#include "engine/frame_timing.h"
#include "platform/backend.h"
#include "platform/clock.h"

// Feeds the timing and pose functions chosen inputs and compares the results with values worked
// out by hand. FrameStep and AbsoluteTime take no application argument, yet follow the fields of
// the one the test has set up. The clock test uses the headless backend, where time moves only
// when set. Points are row vectors multiplied from the left of the matrix.
TEST(FrameTiming, TheDegreeTableTruncatesToWholeDegrees) {
  vrApplication app;
  InitDegreeTable(&app);
  // The last case is 30.5 degrees and expects the sine of 30, so the lookup must not round or
  // interpolate.
  struct Case {
    float angle, sine;
  } cases[] = {{0.0f, 0.0f},
               {3.1415926f / 2, 1.0f},
               {6.28f, float(std::sin(359 * 3.1415926 * 2.0 / 360.0))},  // entry 359
               {6.2832f, 0.0f},                                          // index 360
               {-0.02f, 0.0f},                                           // index -1
               {-0.01f, 0.0f},                                           // -0.57 degrees reads 0
               {0.5f * 3.1415926f / 180.0f * 61.0f, float(std::sin(30 * 3.1415926 / 180.0))}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DegreeTableLookup(c.angle), c.sine) << c.angle;
  // The true sine of 6.28 is about -0.003; the table gives that of 359 whole degrees, about
  // -0.0175.
  EXPECT_NEAR(DegreeTableLookup(6.28f), -0.0175f, 1e-4f);
}

TEST(FrameTiming, TheFrameStepIsCappedAtAQuarterSecond) {
  vrApplication app;
  InitDegreeTable(&app);
  for (auto [length, step] : {std::pair{0.1, 0.1f}, {0.25, 0.25f}, {0.3, 0.25f}, {0.0, 0.0f}}) {
    app.frameLength = length;
    EXPECT_FLOAT_EQ(FrameStep(), step) << length;
  }
  app.absoluteTime = 12.5;
  EXPECT_FLOAT_EQ(AbsoluteTime(), 12.5f);
}

TEST(FrameTiming, TheEngineClockCountsWholeMillisecondsAndWrapsLikeA32BitCounter) {
  platform::set_backend(platform::Backend::headless);
  // Virtual time is in milliseconds, and the fraction .75 is dropped.
  platform::set_virtual_clock(1234.75);
  EXPECT_EQ(engine_time(), 1234.0);
  platform::set_virtual_clock(4294967296.0 + 20.0);  // 2^32 ms later
  EXPECT_EQ(engine_time(), 20.0);
  // The virtual clock outlives the test, so it is set back to zero for whatever runs next.
  platform::set_virtual_clock(0.0);
}

TEST(FrameTiming, ThePoseMatrixTurnsAboutYThenXThenZThenMoves) {
  T_Matrix m;
  const float half_pi = 1.5707963f;
  MakePoseMatrix(m, T_Vector{1, 2, 3}, half_pi, 0.0f, half_pi);
  // +Z turns to +X about Y first, then +X turns to +Y about Z; the translation comes last.
  T_Vector p = T_Vector{0, 0, 1} * m;
  // Traced: (0, 0, 1) becomes (1, 0, 0), then (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3).
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 3.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  T_Vector origin = T_Vector{0, 0, 0} * m;
  EXPECT_NEAR(origin.x, 1.0f, 1e-6f);
  EXPECT_NEAR(origin.y, 2.0f, 1e-6f);
  EXPECT_NEAR(origin.z, 3.0f, 1e-6f);
}

// The difference of two angles brought into [-pi, pi].
static double turn_difference(double x, double y) {
  // The remainder is taken to the nearest whole turn: 3.1 and -3.1 differ by 6.2, which becomes
  // about -0.083.
  return std::remainder(x - y, 2 * 3.14159265358979);
}

TEST(FrameTiming, APoseSplitFromItsMatrixGivesThePoseBackModuloATurn) {
  struct Pose {
    // The middle angle b stays within a quarter turn either way; beyond that, a different set of
    // angles describes the same matrix and the split could not be compared directly.
    float a, b, c;
  } poses[] = {{0.3f, -0.4f, 1.1f}, {-2.5f, 1.2f, -0.7f}, {3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -3.0f}};
  for (const Pose& p : poses) {
    T_Matrix m;
    MakePoseMatrix(m, T_Vector{4, -5, 6}, p.a, p.b, p.c);
    float x, y, z, a, b, c;
    GetPoseFromMatrix(m, &x, &y, &z, &a, &b, &c);
    EXPECT_FLOAT_EQ(x, 4.0f);
    EXPECT_FLOAT_EQ(z, 6.0f);
    EXPECT_NEAR(turn_difference(a, p.a), 0.0, 1e-4);
    EXPECT_NEAR(turn_difference(b, p.b), 0.0, 1e-4);
    EXPECT_NEAR(turn_difference(c, p.c), 0.0, 1e-4);
  }
}

TEST(FrameTiming, ComponentOperationsFollowFloatingPointDivision) {
  T_Vector out;
  Vec3MulComponents(out, {1, 2, 3}, {4, 5, -6});
  EXPECT_FLOAT_EQ(out.z, -18.0f);
  // Zero divisors are not caught: 1/0 gives plus infinity, -2/0 minus infinity and 0/0 NaN, so
  // callers must expect these.
  Vec3DivComponents(out, {1, -2, 0}, {0, 0, 0});
  EXPECT_TRUE(std::isinf(out.x) && out.x > 0);
  EXPECT_TRUE(std::isinf(out.y) && out.y < 0);
  EXPECT_TRUE(std::isnan(out.z));
}
