// The cockpit's arithmetic: steering-wheel frames, look steps, the cab view's rectangle, the
// gauges' digits and needle, the driving keys into the truck's input, the head's lean and the
// engine loops' levels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/keys.h"
#include "race/cockpit/cab_view.h"
#include "race/cockpit/cockpit_gauges.h"
#include "race/cockpit/driver_input.h"
#include "race/cockpit/key_state.h"
#include "race/sounds/truck_sound_levels.h"

namespace {

TEST(CockpitPanel, SteeringWheelFrames) {
  struct Case {
    float steering;
    int frame;
  };
  // a = trunc(-steering x 90): up to 5 one frame per degree, then ever wider bands.
  for (Case c : {Case{0.0f, 19}, Case{0.5f, 4}, Case{-0.5f, 34}, Case{-0.05f, 23}, Case{-0.12f, 26},
                 Case{-0.2f, 30}, Case{0.7f, 2}, Case{1.0f, 0}, Case{-1.0f, 38}}) {
    SCOPED_TRACE(c.steering);
    EXPECT_EQ(steering_wheel_frame(c.steering), c.frame);
  }
}

TEST(CockpitPanel, LookStepsOnShortTicksAndReleases) {
  int32_t dir = 0, tick = 0;
  // Short ticks: 0 -> 1 at once, 1 -> 2 only two ticks later.
  step_look_direction(dir, tick, 10, true, false, true, true);
  EXPECT_EQ(dir, 1);
  step_look_direction(dir, tick, 11, true, false, true, true);
  EXPECT_EQ(dir, 1);
  step_look_direction(dir, tick, 12, true, false, true, true);
  EXPECT_EQ(dir, 2);
  step_look_direction(dir, tick, 13, true, false, true, true);
  EXPECT_EQ(dir, 2);
  // Released: 2 -> 1 -> 0.
  step_look_direction(dir, tick, 14, false, false, true, true);
  EXPECT_EQ(dir, 1);
  step_look_direction(dir, tick, 15, false, false, true, true);
  EXPECT_EQ(dir, 0);
  // Long ticks step every tick; the other key from a side goes straight back ahead.
  step_look_direction(dir, tick, 16, false, true, true, false);
  step_look_direction(dir, tick, 17, false, true, true, false);
  EXPECT_EQ(dir, -2);
  step_look_direction(dir, tick, 18, true, false, true, false);
  EXPECT_EQ(dir, 0);
  // Outside the cab the keys do nothing.
  step_look_direction(dir, tick, 19, true, false, false, false);
  step_look_direction(dir, tick, 20, true, false, false, false);
  EXPECT_EQ(dir, 0);
}

// The cab is laid out for 640 x 480 and scaled to the window by the largest factor that keeps it
// whole: the view's rows scale with it (where 800 x 600 and larger windows used to keep the 640 x 480
// rows, moved down 50, beside a panel drawn in the corner).
TEST(CockpitPanel, CabViewRectangles) {
  const PanelGeometry g;
  struct Case {
    int w, h, look, x0, y0;
    ViewRect r;
  };
  for (Case c : {Case{640, 480, 0, 0, 0, {0, 10, 640, 390}},
                 Case{800, 600, 0, 0, 0, {0, 12, 800, 12 + 475}},    // x 1.25
                 Case{1024, 768, 0, 0, 0, {0, 16, 1024, 16 + 608}},  // x 1.6
                 // Narrower than 4:3 the width sets the scale (x 2) and the height term the extra rows.
                 Case{1280, 1024, 0, 0, 0, {0, int(2 * (10 + 32 / 4.85)), 1280, int(2 * (10 + 32 / 4.85)) + 760}},
                 // Wider than 4:3 the height sets it (x 200 / 480).
                 Case{320, 200, 0, 0, 0, {0, 4, 320, 4 + 158}},
                 Case{640, 360, 0, 0, 0, {0, 7, 640, 7 + 285}},
                 // Sway offsets move it in window pixels; the top and bottom stay inside the window.
                 Case{640, 480, 0, 5, -30, {5, 0, 640, 360}},
                 Case{800, 600, 0, 5, 30, {5, 12 + 30, 800, 12 + 30 + 475}},
                 Case{512, 384, 0, 0, 0, {0, 8, 512, 8 + 304}},
                 Case{640, 200, 0, 0, 30, {0, 34, 640, 192}}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(cab_view_rect(g, c.w, c.h, c.look, c.x0, c.y0), c.r);
  }
  EXPECT_EQ(panel_scale(640, 480), 1.0);
  EXPECT_EQ(panel_scale(1600, 1200), 2.5);
  EXPECT_EQ(chase_view_band(640, 480), (ViewRect{0, 50, 640, 400}));
  EXPECT_EQ(chase_view_band(1280, 960), (ViewRect{0, 100, 1280, 800}));
  EXPECT_EQ(chase_view_band(320, 200), (ViewRect{0, 21, 320, 166}));
}

TEST(CockpitPanel, GaugeDigits) {
  GaugeDigits g = gauge_digits(5, 0, 0, 20);
  EXPECT_EQ(g.firstSpeed, 2);  // one big digit, drawn at x + 20
  EXPECT_EQ(g.speed[2], 5);
  g = gauge_digits(1234, 0, 0, 20);
  EXPECT_EQ(g.speed[0] * 100 + g.speed[1] * 10 + g.speed[2], 999);
  g = gauge_digits(-42, 0, 0, 20);
  EXPECT_EQ(g.firstSpeed, 1);
  EXPECT_EQ(g.speed[1] * 10 + g.speed[2], 42);
  // The odometer shows 100000s down to 10s; a million and more stays on 999999.
  g = gauge_digits(0, 123456, 0, 20);
  const int32_t shown[5] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g.odometer[i], shown[i]);
  g = gauge_digits(0, 5.0e6, 0, 20);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g.odometer[i], 9);
  // The needle: frame trunc(r / (m x 2.5) x 17), at most 16.
  EXPECT_EQ(gauge_digits(0, 0, 25, 20).needle, 8);
  EXPECT_EQ(gauge_digits(0, 0, 100, 20).needle, 16);
  EXPECT_EQ(gauge_digits(0, 0, -5, 20).needle, 0);
  EXPECT_EQ(gauge_digits(0, 0, NAN, 20).needle, 0);
  // Miles by the factor the gauges use.
  EXPECT_EQ(display_speed(27.8f, speed_unit(1)), 100);
  EXPECT_EQ(display_speed(27.8f, speed_unit(0)), 60);
  EXPECT_EQ(display_speed(-27.8f, speed_unit(1)), 100);
}

TEST(CockpitPanel, PanelOrigin) {
  int x, y;
  panel_origin(640, 480, 0, 0, x, y);
  EXPECT_EQ(x, -80);
  EXPECT_EQ(y, -30);
  // Scaled with the window; the offsets are window pixels.
  panel_origin(1024, 768, 3, 4, x, y);
  EXPECT_EQ(x, -128 + 3);
  EXPECT_EQ(y, -48 + 4);
  panel_origin(320, 200, 0, 0, x, y);
  EXPECT_EQ(x, int(-80 * 200 / 480.0));
  EXPECT_EQ(y, int(-30 * 200 / 480.0));
  // A window narrower than 4:3 has layout rows to spare below: the panel moves down by their term.
  panel_origin(640, 512, 0, 0, x, y);
  EXPECT_EQ(x, -80);
  EXPECT_EQ(y, int(32 / 4.85 - 30.0));
}

class DriverKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyTableInit(keys); }
  void hold(int action) { keys.bindings[action]->state = 1; }
  KeyState keys;
};

TEST_F(DriverKeysTest, GearCommands) {
  struct Case {
    std::vector<int> actions;
    int gear;
  };
  for (const Case& c : {Case{{}, 0}, Case{{6}, 1}, Case{{6, 8}, 10003}, Case{{7}, -1}, Case{{7, 9}, 10000},
                        Case{{6, 7}, 10001}, Case{{6, 8, 7, 9}, 10001}, Case{{9}, 10000}, Case{{8}, 10003},
                        Case{{8, 9}, 10001}, Case{{6, 9}, 10001}}) {
    KeyTableInit(keys);
    for (int a : c.actions) hold(a);
    EXPECT_EQ(driver_input(keys, 0, 0, 0, 0, 1, 1).gear, c.gear);
    // Without the mode byte no gear command goes through.
    EXPECT_EQ(driver_input(keys, 0, 0, 0, 0, 0, 1).gear, 0);
  }
}

TEST_F(DriverKeysTest, DigitalAndAnalogPedalsAndSteering) {
  hold(action_accelerate);
  hold(action_left);
  DriverInput d = driver_input(keys, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(d.accelerate, 1);
  EXPECT_EQ(d.left, 1);
  EXPECT_EQ(d.right, 0);
  hold(4);
  hold(action_brake);
  d = driver_input(keys, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(d.accelerate, 2);
  EXPECT_EQ(d.brake, 2);
  EXPECT_EQ(d.third, 1);
  // The second level of accelerate needs the physics word.
  EXPECT_EQ(driver_input(keys, 0, 0, 0, 0, 1, 0).accelerate, 1);
  // Analog: a negative throttle axis brakes.
  KeyTableInit(keys);
  d = driver_input(keys, 1, -0.4f, 1, 0.25f, 1, 1);
  EXPECT_FLOAT_EQ(d.throttle, 0.0f);
  EXPECT_FLOAT_EQ(d.brakeAxis, 0.4f);
  EXPECT_EQ(d.accelerate, 0);
  EXPECT_FLOAT_EQ(d.steering, 0.25f);
  d = driver_input(keys, 1, 0.7f, 0, 0, 1, 1);
  EXPECT_FLOAT_EQ(d.throttle, 0.7f);
  EXPECT_FLOAT_EQ(d.brakeAxis, 0.0f);
}

TEST(CockpitHead, WheelLeanSkipsCentredWheelsAndHoldsTheArcSine) {
  const T_Vector d[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0.1f, 0}, {-1, 1, 0}};
  // Wheel 0 at r = 0 adds nothing; wheel 2 has 0.7 x 1 / 0.1 = 7, past the arc sine's range.
  const float s[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  const HeadLean lean = wheel_lean(s, d);
  EXPECT_FLOAT_EQ(lean.sum, 2.0f);
  EXPECT_TRUE(std::isfinite(lean.lean.x) && std::isfinite(lean.lean.y));
  // Wheel 2 alone: asin(1) x 0.7 / 0.1 about the axis across (0, 0.1).
  EXPECT_NEAR(lean.lean.x, -1.5707964f * 0.7f, 1e-3f);
  EXPECT_NEAR(lean.lean.y, 0.0f, 1e-6f);
  const float none[4] = {};
  EXPECT_FLOAT_EQ(wheel_lean(none, d).lean.x, 0.0f);
}

TEST(CockpitHead, CabSwingByLookWord) {
  // Looking left turns the view's forward axis towards -X by 30 degrees, right by 42.
  for (auto [word, angle] : {std::pair{1, 0.5235988f}, std::pair{2, 1.5707964f}, std::pair{-1, -0.7330383f},
                             std::pair{-2, -1.5707964f}, std::pair{0, 0.0f}}) {
    const T_Matrix m = software_cab_matrix(word, 0.0f);
    EXPECT_NEAR(m.row[1].x, -std::sin(angle), 1e-5f) << word;
    EXPECT_NEAR(m.row[1].y, std::cos(angle), 1e-5f) << word;
  }
  // The seat lifts the eye, then tips the view down by a quarter of its lift.
  EXPECT_NEAR(software_cab_matrix(0, 0.2f).row[3].z, 0.2f * std::cos(0.05f), 1e-6f);
  EXPECT_NEAR(software_cab_matrix(0, 0.2f).row[1].z, -std::sin(0.05f), 1e-6f);
}

TEST(TruckSounds, EngineLoopLevels) {
  EngineLoops e = engine_loops(1, 10.0f, 20.0f, 0.5f);
  EXPECT_FALSE(e.full);
  EXPECT_FLOAT_EQ(e.idleLevel, 0.8f);
  EXPECT_FLOAT_EQ(e.idleRate, 1.05f);
  e = engine_loops(3, 10.0f, 20.0f, 0.5f);
  EXPECT_TRUE(e.full);
  EXPECT_FLOAT_EQ(e.fullLevel, 0.6f);
  EXPECT_FLOAT_EQ(e.fullRate, 0.8f);
  EXPECT_FLOAT_EQ(e.idleLevel, 0.15f);
  EXPECT_FLOAT_EQ(e.idleRate, 0.95f);
  EXPECT_FLOAT_EQ(engine_loops(3, 100.0f, 20.0f, 0).idleLevel, 1.0f);
  EXPECT_FLOAT_EQ(brake_speed_factor(1.0f), 0.3f);
  EXPECT_FLOAT_EQ(brake_speed_factor(12.5f), 0.65f);
  EXPECT_FLOAT_EQ(brake_speed_factor(25.0f), 1.0f);
}

}  // namespace
