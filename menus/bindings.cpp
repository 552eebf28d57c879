// The menus' binding tables, their defaults, the profile block and the game's input state.
#include "menus/bindings.h"

#include <string>

#include "engine/diagnostics.h"
#include "menus/driver_names.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/viewer.h"

namespace {

// Actions whose key acts while held.
bool held_action(int a) { return a <= 5 || a == 10 || a == 11 || a == 14; }

}  // namespace

MenuBindings& menu_bindings() {
  static MenuBindings bindings = [] {
    MenuBindings b;
    init_default_bindings(b);
    return b;
  }();
  return bindings;
}

void init_default_bindings(MenuBindings& b) {
  KeyState ks;
  KeyTableInit(ks);
  for (int a = 0; a < kBindingWords; ++a) {
    const uint16_t code = ks.bindings[a] ? uint16_t(ks.bindings[a] - ks.keys) : 0;
    for (uint16_t& c : b.codes[a].code) c = code;
  }
  static const uint16_t mouse[4] = {256, 265, 264, 258}, joystick[4] = {271, 269, 268, 270};
  for (int a = 0; a < 4; ++a) {
    b.codes[a].code[1] = mouse[a];
    b.codes[a].code[2] = joystick[a];
  }
}

void apply_bindings(const MenuBindings& b) {
  KeyState& ks = key_state();
  const int device = b.device >= 0 && b.device <= 2 ? b.device : 0;
  for (int e = 0; e < kKeyEntries; ++e) ks.keys[e].held = 0;
  // The viewer reads an axis only while its pair's flag is set: each pair ends as its last action
  // in action order left it.
  int32_t& pedals = analog_throttle_mode();
  int32_t& steering = analog_steering_mode();
  pedals = steering = 0;
  for (int a = 0; a < kBindingWords; ++a) {
    const int code = b.codes[a].code[device];
    if (a <= 3 && code >= kFirstAxisCode && code < kInputCodes) {
      // Mouse X, mouse Y, joystick axes 1..4; the even code is the positive direction.
      KeyAxis* axis = &ks.axes[1 + (code - kFirstAxisCode) / 2];
      if ((code & 1) == 0) axis->invert = a >= 2 ? 1 : 0;
      if (a == 0 || a == 3) {
        ks.throttleAxis = axis;
        pedals = 1;
      } else {
        ks.steerAxis = axis;
        steering = 1;
      }
      continue;
    }
    if (code < 0 || code >= kKeyEntries) continue;
    ks.bindings[a] = &ks.keys[code];
    if (held_action(a)) ks.keys[code].held = 1;
    if (a == 0 || a == 3) pedals = 0;
    if (a == 1 || a == 2) steering = 0;
  }
  // A truck already driven takes the new modes at once; a later one takes them when attached.
  if (_Viewer* viewer = current_viewer()) viewer->apply_analog_modes();
}

void load_key_bindings() {
  MenuBindings& b = menu_bindings();
  const std::string path = driver_profile_path(current_driver_name().c_str());
  if (!path.empty()) read_profile_bindings(path, b.codes);
  apply_bindings(b);
}

void save_key_bindings() {
  MenuBindings& b = menu_bindings();
  const std::string path = driver_profile_path(current_driver_name().c_str());
  std::string error;
  if (!path.empty() && !write_profile_bindings(path, b.codes, error) && !error.empty()) warn_log(error.c_str(), 0);
  apply_bindings(b);
}
