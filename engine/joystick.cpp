// Joystick calibration and polling over the platform's joystick.
#include "engine/joystick.h"

#include "platform/joystick.h"

namespace {
JoystickCalibration calibration{};
// Axes scaled in two halves around their centre: x and y.
constexpr bool centred_axis[4] = {true, true, false, false};

// A part of a range scaled to 0..1; a device that reports no span there reads as the middle.
double ratio(double num, double den) { return den > 0.0 ? num / den : 0.5; }
}  // namespace

JoystickCalibration& joystick_calibration() { return calibration; }

void joystick_scale(const JoystickCalibration& c, const uint32_t raw[3], JoystickState& state) {
  for (int i = 0; i < 3; ++i) state.axis[i] = double(raw[i]);
  for (int i = 0; i < 4; ++i) {
    if (!(c.axis_mask & (1 << i))) {
      state.axis[i] = 0.5;
      continue;
    }
    double v = state.axis[i];
    if (!centred_axis[i])
      state.axis[i] = ratio(v - c.minimum[i], c.maximum[i] - c.minimum[i]);
    else if (c.centre[i] <= c.minimum[i] || c.maximum[i] <= c.centre[i])
      state.axis[i] = 0.5;
    else if (v <= c.centre[i])
      state.axis[i] = ratio(v - c.minimum[i], c.centre[i] - c.minimum[i]) * 0.5;
    else
      state.axis[i] = ratio(v - c.centre[i], c.maximum[i] - c.centre[i]) * 0.5 + 0.5;
  }
  state.axis[3] = 0.5;
}

int joy_open(int* axis_mask) {
  platform::JoystickCaps caps;
  if (!platform::joystick_caps(caps)) return 1;
  calibration.axis_mask = caps.axes == 1 ? 1 : caps.axes == 2 ? 3 : 7;
  for (int i = 0; i < 3; ++i) {
    calibration.minimum[i] = caps.min[i];
    calibration.maximum[i] = caps.max[i];
    calibration.centre[i] = (calibration.minimum[i] + calibration.maximum[i]) * 0.5;
  }
  if (axis_mask) *axis_mask = calibration.axis_mask;
  JoystickState scratch;
  return joy_read(&scratch);
}

int joy_read(JoystickState* state, int* buttons) {
  platform::JoystickPosition pos;
  platform::JoystickResult r = platform::joystick_poll(pos);
  if (r == platform::joystick_unplugged) return 2;
  if (r != platform::joystick_ok) return 1;
  if (buttons) *buttons = int(pos.buttons & 0xF);
  joystick_scale(calibration, pos.axis, *state);
  return 0;
}
