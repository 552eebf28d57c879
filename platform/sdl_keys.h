// SDL scancodes to the original platform's virtual-key codes (internal to platform/).
#pragma once

#include <SDL.h>

namespace platform::detail {

// The virtual-key code of a physical key, or 0 when the original keyboard had none.
int virtual_key_from_scancode(SDL_Scancode code);

}  // namespace platform::detail
