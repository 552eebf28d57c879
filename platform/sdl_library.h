// SDL's library, opened when the first window, sound device or joystick needs it rather than when
// the program starts: it brings some forty libraries of its own (the X11 and Wayland clients, the
// sound servers' and their codecs), whose loading and relocation cost a headless run or a program
// that never opens a window a good part of its start. The back-ends call SDL's functions as they
// always did: inside namespace platform these names are pointers to the library's functions, which
// open the library on their first call.
#pragma once

#include <SDL.h>

#include <string>

// Every SDL function the back-ends call (SDL_BlitSurface is SDL_UpperBlit).
#define HAULWAY_SDL_FUNCTIONS(X)                                                                              \
  X(SDL_CloseAudioDevice) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_CreateRenderer) X(SDL_CreateTexture)    \
  X(SDL_CreateWindow) X(SDL_Delay) X(SDL_DestroyRenderer) X(SDL_DestroyTexture) X(SDL_DestroyWindow)          \
  X(SDL_FillRect) X(SDL_FreeSurface) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext)                          \
  X(SDL_GL_GetDrawableSize) X(SDL_GL_MakeCurrent) X(SDL_GL_SetAttribute) X(SDL_GL_SetSwapInterval)            \
  X(SDL_GL_SwapWindow) X(SDL_GetCurrentAudioDriver) X(SDL_GetCurrentVideoDriver) X(SDL_GetDesktopDisplayMode) \
  X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetModState) X(SDL_GetMouseFocus)                       \
  X(SDL_GetMouseState) X(SDL_GetRendererOutputSize) X(SDL_GetWindowBordersSize) X(SDL_GetWindowFlags)         \
  X(SDL_GetWindowID) X(SDL_GetWindowPosition) X(SDL_GetWindowSize) X(SDL_GetWindowSurface)                    \
  X(SDL_InitSubSystem) X(SDL_JoystickClose)                                                                   \
  X(SDL_JoystickGetAttached) X(SDL_JoystickGetAxis) X(SDL_JoystickGetButton) X(SDL_JoystickNumAxes)           \
  X(SDL_JoystickNumButtons) X(SDL_JoystickOpen) X(SDL_JoystickUpdate) X(SDL_LockAudioDevice)                  \
  X(SDL_LockTexture) X(SDL_MapRGB) X(SDL_NumJoysticks) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice)         \
  X(SDL_PeepEvents) X(SDL_PollEvent) X(SDL_PumpEvents) X(SDL_PushEvent) X(SDL_RenderClear) X(SDL_RenderCopy) \
  X(SDL_RenderPresent) X(SDL_RenderSetLogicalSize) X(SDL_SetHint) X(SDL_SetRenderDrawColor)                   \
  X(SDL_SetWindowFullscreen) X(SDL_SetWindowGrab) X(SDL_SetWindowPosition) X(SDL_SetWindowResizable)          \
  X(SDL_SetWindowSize) X(SDL_ShowCursor) X(SDL_ShowSimpleMessageBox) X(SDL_ShowWindow) X(SDL_StartTextInput)  \
  X(SDL_StopTextInput) X(SDL_UnlockAudioDevice) X(SDL_UnlockTexture) X(SDL_UpdateTexture)                     \
  X(SDL_UpdateWindowSurface) X(SDL_UpperBlit) X(SDL_WaitEventTimeout) X(SDL_WarpMouseInWindow) X(SDL_WasInit) \
  X(SDL_getenv)

namespace platform {

#define HAULWAY_SDL_POINTER(name) extern decltype(&::name) name;
HAULWAY_SDL_FUNCTIONS(HAULWAY_SDL_POINTER)
#undef HAULWAY_SDL_POINTER

// Opens SDL's library and finds its functions, once; false with the reason in `error` when the
// library or one of its functions is missing (the back-end then reports it as its own failure).
bool load_sdl(std::string& error);

}  // namespace platform
