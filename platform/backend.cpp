// Back-end selection from HAULWAY_PLATFORM.
#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {
// Negative until a choice is made, then a Backend value as int; set_backend called before the
// first backend() therefore keeps the environment from being consulted.
int chosen = -1;
}

Backend backend() {
  if (chosen < 0) {
    const char* env = std::getenv("HAULWAY_PLATFORM");
    // Set first, so an unset, empty or unknown value leaves sdl; just the unknown one is reported.
    chosen = int(Backend::sdl);
    if (env && std::strcmp(env, "headless") == 0)
      chosen = int(Backend::headless);
    else if (env && *env && std::strcmp(env, "sdl") != 0)
      std::fprintf(stderr, "HAULWAY_PLATFORM=%s is neither sdl nor headless; using sdl\n", env);
  }
  return Backend(chosen);
}

void set_backend(Backend b) { chosen = int(b); }

}  // namespace platform
