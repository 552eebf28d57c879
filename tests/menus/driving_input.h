// The player's driving input as a test leaves it for the next: the default bindings on the chosen
// device (the keyboard unless said), the key table fresh, no joystick plugged in.
#pragma once

#include "menus/bindings.h"
#include "platform/joystick.h"
#include "race/cockpit/key_state.h"

inline void choose_driving_device(int device) {
  MenuBindings& b = menu_bindings();
  init_default_bindings(b);
  b.device = device;
  apply_bindings(b);
}

inline void reset_driving_input() {
  choose_driving_device(0);
  KeyTableInit(key_state());
  platform::headless_joystick() = platform::HeadlessJoystick{};
}
