// SDL scancodes to the engine's virtual-key codes (internal to platform/).
#pragma once

#include <SDL.h>

namespace platform::detail {

// The virtual-key code of a physical key, or 0 for a key the engine has no code for.
int virtual_key_from_scancode(SDL_Scancode code);

}  // namespace platform::detail
