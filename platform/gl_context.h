// The OpenGL context of the hardware drawing device: opened on the window or headless, with the
// offscreen frame it draws into, what the driver offers, presentation and read-back.
#pragma once

#include <cstdint>
#include <string>

namespace platform::gl {

// Texture layouts the device may offer (the display's format-mask bits).
enum FormatBit : uint32_t {
  format_565 = 0x2,
  format_555 = 0x4,
  format_4444 = 0x10,
};

// What the driver offers, lowered by HAULWAY_GL_LIMITS (texmem=N,maxtex=N,formats=565+555+4444,units=N).
struct Limits {
  long long freeTextureMemory = -1;  // bytes; -1 when the driver does not say (no limit)
  int maxTextureSize = 0;
  int textureUnits = 0;              // at most 8 are used
  uint32_t formats = 0;              // FormatBit
};

// Lets the headless driver go once the context is closed, so that the next open starts it again
// (and it reads its settings, such as Mesa's thread count, anew).
void reset_driver();

// Opens the context and a width x height frame: on the SDL window when one is open (the window
// shows the frame scaled), else headless through EGL. vsync waits for the display on present.
// False with error set when no OpenGL 3.3 core context can be had.
bool open(int width, int height, bool vsync, std::string& error);
void close();
bool is_open();
// Changes the frame's size; what it showed is lost.
void resize(int width, int height);
int frame_width();
int frame_height();
// Counts the opens since the program started: objects made in an older context are dead.
uint32_t generation();
// True on the thread that opened the context (GL calls are made only there).
bool on_context_thread();

// What the driver offers (the context must be open).
Limits limits();
const std::string& renderer_name();
// Lowers the limits by a HAULWAY_GL_LIMITS text (null: nothing): texmem=N,maxtex=N,formats=565+555+4444,units=N.
void lower_limits(Limits& limits, const char* text);

// Shows the frame: scaled into the window, or kept as the platform's last frame when headless.
void present();

// Reads a rectangle of the frame (x, y from the top-left) into 16-bit pixels, 565 or 555, top
// row first, pitch in bytes.
void read_pixels16(int x, int y, int width, int height, bool layout565, uint16_t* out, int pitch);
// Reads the whole frame as 0x00RRGGBB, top row first.
void read_rgb(uint32_t* out);

// The first error the context reported since the last call (0 none), with its name.
uint32_t take_error();
const char* error_name(uint32_t code);

}  // namespace platform::gl
