// SDL's library opened on first use; each function pointer starts at a stand-in that opens it.
#include "platform/sdl_library.h"

#include "platform/process.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// A stand-in with the function's own signature: it opens the library, which points the pointer at
// the real function, and calls that. A call that finds no library ends the program with the reason,
// as the loader would have ended it at the start.
template <class Function>
struct SdlStandIn;

template <class Result, class... Args>
struct SdlStandIn<Result (*)(Args...)> {
  template <Result (**pointer)(Args...)>
  static Result call(Args... args) {
    std::string error;
    if (!load_sdl(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      exit_process(1);
    }
    return (*pointer)(args...);
  }
};

}  // namespace

#define HAULWAY_SDL_POINTER(name) \
  decltype(&::name) name = SdlStandIn<decltype(&::name)>::call<&name>;
HAULWAY_SDL_FUNCTIONS(HAULWAY_SDL_POINTER)
#undef HAULWAY_SDL_POINTER

bool load_sdl(std::string& error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      failure = std::string("SDL's library ") + kSdlLibrary + " could not be opened (" +
                (reason ? reason : "not found") + "): the window, sound and joystick need it";
      return;
    }
    // All found before any is set: a library without one of them is not used at all.
#define HAULWAY_SDL_FIND(name) void* found_##name = dlsym(library, #name);
    HAULWAY_SDL_FUNCTIONS(HAULWAY_SDL_FIND)
#undef HAULWAY_SDL_FIND
#define HAULWAY_SDL_CHECK(name)                                                                      \
    if (!found_##name && failure.empty())                                                            \
      failure = std::string("SDL's library ") + kSdlLibrary + " has no " #name ": it is too old for the game";
    HAULWAY_SDL_FUNCTIONS(HAULWAY_SDL_CHECK)
#undef HAULWAY_SDL_CHECK
    if (!failure.empty()) return;
#define HAULWAY_SDL_SET(name) name = reinterpret_cast<decltype(&::name)>(found_##name);
    HAULWAY_SDL_FUNCTIONS(HAULWAY_SDL_SET)
#undef HAULWAY_SDL_SET
  });
  error = failure;
  return failure.empty();
}

}  // namespace platform
