// Driving with the mouse and the joystick chosen in the options: the bindings' axes reach the
// truck in a race played headless in process, and steer it the way the input moves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../race/race_fixture.h"
#include "driving_input.h"
#include "race/cockpit/key_state.h"
#include "race/race_scene.h"

namespace {

class AnalogDriving : public RaceFixture {
 protected:
  void TearDown() override {
    reset_driving_input();
    RaceFixture::TearDown();
  }
  // The race from the start: `input` acts before each frame; returns the heading's turn over
  // frames 400-500 (input centred) and over 500-560 (input to the right).
  std::pair<float, float> drive(const std::function<void(int)>& input) {
    float at400 = 0, at500 = 0, at560 = 0;
    for (int f = 1; f <= 560; ++f) {
      input(f);
      frame();
      const float h = heading_of(player()->body_matrix);
      if (f == 400) at400 = h;
      if (f == 500) at500 = h;
      if (f == 560) at560 = h;
    }
    return {turned_between(at400, at500), turned_between(at500, at560)};
  }
  static void mouse(int message, int x, int y) { kbmo_queue_push({int16_t(message), int16_t(x), int16_t(y), 0}); }
};

TEST_F(AnalogDriving, TheMouseChosenSteersByItsPlaceAcrossTheScreen) {
  start();
  choose_driving_device(1);  // the left button accelerates, the mouse across the picture steers
  ASSERT_NE(player(), nullptr);
  ASSERT_NE(race_scene()->surface, nullptr);
  const int cx = race_scene()->surface->left() + race_scene()->surface->width() / 2;
  const int cy = race_scene()->surface->top() + race_scene()->surface->height() / 2;
  const auto [centred, right] = drive([&](int f) {
    if (f == 10) mouse(kbmo_mouse_move, cx, cy), mouse(kbmo_lbutton_down, cx, cy);
    if (f == 500) mouse(kbmo_mouse_move, cx + 40, cy);
  });
  EXPECT_LT(std::abs(centred), 0.05f);
  EXPECT_LT(right, -0.1f);  // clockwise from above: to the right
}

TEST_F(AnalogDriving, TheJoystickChosenSteersByItsAxes) {
  platform::HeadlessJoystick& joy = plug_in_joystick(2, 0);
  start();
  ASSERT_EQ(key_state().joystickEnabled, 1);
  choose_driving_device(2);  // the stick's second axis is the pedals, its first the steering
  ASSERT_NE(player(), nullptr);
  const auto [centred, right] = drive([&](int f) {
    if (f == 10) joy.position.axis[1] = 0;          // pushed forward: full throttle
    if (f == 500) joy.position.axis[0] = 49151;     // halfway to the right
  });
  EXPECT_LT(std::abs(centred), 0.05f);
  EXPECT_LT(right, -0.1f);
}

}  // namespace
