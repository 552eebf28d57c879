// The joystick: calibration from the device's axis ranges and normalised polled positions.
#pragma once

#include <cstdint>

// The caller's record: four axis values in 0..1 (x, y, z and a fourth that is always 0.5).
struct JoystickState {
  double axis[4];
};

// Reads joystick 1's capabilities and calibrates the axes; polls once. Returns 1 when there is
// no joystick, else the poll's result. `axis_mask` receives 1, 3 or 7 (one, two, more axes).
int joy_open(int* axis_mask = nullptr);

// Polls joystick 1: 0 with the state (and buttons, bit 0 for button 1 .. bit 3 for button 4)
// filled, 2 when the device is unplugged, 1 for any other failure (state left untouched).
int joy_read(JoystickState* state, int* buttons = nullptr);

// The calibration in use and the scaling of raw positions (the pure part, for tests).
struct JoystickCalibration {
  double minimum[4], centre[4], maximum[4];
  int axis_mask;
};
JoystickCalibration& joystick_calibration();
void joystick_scale(const JoystickCalibration& calibration, const uint32_t raw[3],
                    JoystickState& state);
