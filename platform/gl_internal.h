// What the OpenGL context and the drawing share inside the platform layer.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

namespace platform::gl::detail {

// The offscreen frame every draw goes to.
struct Frame {
  GLuint framebuffer = 0, colour = 0, depth = 0;
  GLuint movieTexture = 0, movieFramebuffer = 0;  // a movie picture on its way into the frame
  int width = 0, height = 0;
};
Frame& frame();

// Makes the drawing's objects (programs, samplers, the streaming buffers) in a new context and
// drops them with it.
void start_drawing();
void stop_drawing();
// Sends a draw that is still being joined; called before anything else touches the frame.
void finish_pending();
// Deletes what other threads released (on the context's thread).
void run_deferred_deletes();

// Notes a GL error (the first since take_error).
void note_error(GLenum code);
void check_errors();

}  // namespace platform::gl::detail
