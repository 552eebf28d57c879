// The interface each back-end implements behind platform/window.h (internal to platform/).
#pragma once

#include "platform/window.h"

namespace platform::detail {

// A software frame as handed over: the page's own pixels (rows `pitch` bytes apart) in one of
// the FrameFormat codes, and for 8-bit frames the palette's colours (0x00RRGGBB).
struct PageView {
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0, format = 0;
  const uint32_t* colours = nullptr;
};
// Rows of a page turned into 0x00RRGGBB pixels, `out_pitch` bytes apart.
void convert_page(const PageView& page, uint8_t* out, int out_pitch);

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual bool create_window(const WindowConfig& config, std::string& error) = 0;
  virtual void show_window() = 0;
  virtual void destroy_window() = 0;
  virtual void set_window_mode(int w, int h, bool fullscreen) = 0;
  virtual void screen_size(int& w, int& h) = 0;
  virtual void set_window_resizable(bool) {}
  virtual int run_message_loop(const EventHandler& handler) = 0;
  virtual void frame_finished() = 0;
  virtual void set_cursor_pos(int x, int y) = 0;
  virtual void capture_mouse(bool on) = 0;
  virtual void show_system_cursor(bool on) = 0;
  // Shows a software frame; the page's pixels are only valid during the call.
  virtual void show_frame(const PageView& page) = 0;
  // How many frames the window really presented (unchanged frames are not presented again).
  virtual long frames_shown() const { return 0; }
  // An OpenGL context on the window (the hardware drawing device); false where there is none.
  virtual bool gl_attach(bool /*vsync*/, std::string& error) {
    error = "no window";
    return false;
  }
  virtual void gl_detach() {}
  virtual void gl_swap() {}
  virtual void gl_drawable_size(int& w, int& h) { w = h = 0; }
  // The title window: shown (picture null for a blank one), kept drawn, closed.
  virtual void show_title(const Bitmap&, bool) {}
  virtual void refresh_title() {}
  virtual void close_title() {}
};

// The back-end of the program's window (headless or SDL).
WindowBackend& window_backend();
// A frame drawn by the OpenGL device was shown: the kept last frame is read from `source` when
// it is next asked for.
using FrameSource = void (*)(FrameCopy& into);
void device_frame_presented(FrameSource source);

WindowBackend& sdl_backend();
WindowBackend& headless_backend();

// Shared loop state.
extern bool quit_flag;
extern int quit_code;
extern long frame_count;

}  // namespace platform::detail
