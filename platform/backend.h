// Which platform back-end runs the program: a real SDL window or the headless one.
#pragma once

namespace platform {

enum class Backend { sdl, headless };

// The back-end in use: set_backend's choice, else HAULWAY_PLATFORM ("sdl" or "headless",
// default sdl), read once.
Backend backend();
void set_backend(Backend b);
inline bool headless() { return backend() == Backend::headless; }

}  // namespace platform
