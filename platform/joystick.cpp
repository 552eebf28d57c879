// Joystick 1 through SDL; raw axes are shifted to 0..65535, the range the calibration expects.
#include "platform/joystick.h"

#include <string>

#include "platform/backend.h"
#include "platform/sdl_library.h"

namespace platform {
namespace {

// Opened by open_device through joystick_caps; joystick_poll only reads it, so polling a real
// joystick fails until joystick_caps has succeeded once.
SDL_Joystick* device = nullptr;

SDL_Joystick* open_device() {
  std::string error;
  if (headless() || !load_sdl(error)) return nullptr;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
  // An attached device is reused. An unplugged one is closed first, so that a joystick plugged in
  // again can be opened in its place; SDL's first joystick is taken.
  if (device && SDL_JoystickGetAttached(device)) return device;
  if (device) {
    SDL_JoystickClose(device);
    device = nullptr;
  }
  if (SDL_NumJoysticks() > 0) device = SDL_JoystickOpen(0);
  return device;
}

}  // namespace

HeadlessJoystick& headless_joystick() {
  static HeadlessJoystick joystick;
  return joystick;
}

bool joystick_caps(JoystickCaps& caps) {
  if (headless()) {
    if (!headless_joystick().present) return false;
    caps = headless_joystick().caps;
    return true;
  }
  SDL_Joystick* j = open_device();
  if (!j) return false;
  caps.axes = SDL_JoystickNumAxes(j);
  for (int i = 0; i < 3; ++i) {
    caps.min[i] = 0;
    caps.max[i] = 65535;
  }
  caps.buttons = SDL_JoystickNumButtons(j);
  return true;
}

JoystickResult joystick_poll(JoystickPosition& position) {
  if (headless()) {
    if (!headless_joystick().present) return joystick_failed;
    position = headless_joystick().position;
    return joystick_ok;
  }
  if (!device) return joystick_failed;
  SDL_JoystickUpdate();
  // The device is not closed here, so this answer repeats until joystick_caps opens a joystick
  // anew.
  if (!SDL_JoystickGetAttached(device)) return joystick_unplugged;
  int axes = SDL_JoystickNumAxes(device);
  // SDL's -32768..32767 becomes 0..65535: a reading of -32768 gives 0, and 0 gives 32768. An axis
  // the device lacks reads as centred.
  for (int i = 0; i < 3; ++i)
    position.axis[i] = i < axes ? uint32_t(int(SDL_JoystickGetAxis(device, i)) + 32768) : 32767;
  position.buttons = 0;
  int buttons = SDL_JoystickNumButtons(device);
  for (int b = 0; b < 4 && b < buttons; ++b)
    if (SDL_JoystickGetButton(device, b)) position.buttons |= 1u << b;
  return joystick_ok;
}

}  // namespace platform
