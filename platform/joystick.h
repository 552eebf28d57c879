// The first joystick through the platform: capabilities and polled position.
#pragma once

#include <cstdint>

namespace platform {

struct JoystickCaps {
  int axes = 0;             // number of axes the device has
  uint32_t min[3] = {};     // raw range of x, y and z
  uint32_t max[3] = {};
  int buttons = 0;
};

struct JoystickPosition {
  uint32_t axis[3] = {};    // raw x, y and z
  uint32_t buttons = 0;     // bit 0 for button 1, ...
};

enum JoystickResult { joystick_ok = 0, joystick_failed = 1, joystick_unplugged = 2 };

// The capabilities of joystick 1; false when there is none (under headless: unless the headless
// joystick is present).
bool joystick_caps(JoystickCaps& caps);
// Polls joystick 1.
JoystickResult joystick_poll(JoystickPosition& position);

// The headless back-end's joystick: absent until a test plugs it in; then its capabilities and
// position are what the two calls above report.
struct HeadlessJoystick {
  bool present = false;
  JoystickCaps caps;
  JoystickPosition position;
};
HeadlessJoystick& headless_joystick();

}  // namespace platform
