// The program's one window, its message loop with the 20 ms timer, and frame presentation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

// What the message loop delivers to the engine's main window.
enum class EventType {
  timer,         // the 20 ms frame timer (one pending at a time: a late frame brings no burst)
  key_down,      // key: virtual-key code
  key_up,
  sys_key_down,  // a key pressed while Alt is held (Alt itself included)
  sys_key_up,
  character,     // key: the typed character in code page 1251
  mouse_move,    // x, y: client position
  lbutton_down,
  lbutton_up,
  rbutton_down,
  rbutton_up,
  mbutton_down,
  mbutton_up,
  close,         // the close button (or a scripted quit)
  activate,      // active: the program gained or lost the input focus
  size,          // width, height: new client size; maximised: the window fills the screen
  movie,         // a movie ended or was paused; x: its position in milliseconds
};

struct Event {
  EventType type = EventType::timer;
  int key = 0;
  int x = 0, y = 0;
  bool active = false;
  int width = 0, height = 0;
  bool maximised = false;
};

using EventHandler = std::function<void(const Event&)>;

// The largest frame side, in pixels, that a window or a screen mode is made with.
inline constexpr int max_frame_side = 4096;

struct WindowConfig {
  std::string title;
  int client_width = 320;  // the window's drawing area in screen pixels
  int client_height = 200;
  bool fullscreen = false;
  bool resizable = true;
  // A full-screen window that loses the focus gives the screen back (is minimised); otherwise it
  // stays where it is.
  bool minimize_on_focus_loss = true;
  // Whether the OpenGL device may take the window over. A window that only ever shows software
  // frames is made without OpenGL and shows them through SDL's software renderer: the OpenGL
  // driver it would otherwise load (Mesa's llvmpipe and LLVM on a machine without a GPU) held
  // more memory than the whole race.
  bool opengl = true;
};

// Creates the window hidden (windowed) or shown (full screen). False with window_error() set
// when the back-end cannot open one.
bool create_window(const WindowConfig& config);
const std::string& window_error();
bool window_exists();
void show_window();
void destroy_window();
// The window system's connection is gone (the X server ended, as at a logout): nothing can be
// shown any more. The program then ends at once: `handler` runs first, as the window's close
// would (the game quits and keeps what a quit keeps), then the process ends with a quit's status,
// 0. From the loss on, no call of the window reaches the window system (which would wait on the
// dead connection for good). Null: no handler.
void set_display_lost_handler(std::function<void()> handler);
bool display_lost();
// A new client size and mode; the window is centred on the screen when windowed.
void set_window_mode(int client_width, int client_height, bool fullscreen);
void screen_size(int& width, int& height);
// Whether the player may resize the window (a fixed-size window keeps its configured size).
void set_window_resizable(bool on);
// The frame that the window manager adds around a client area (0 where it draws its own).
void window_border_size(int& extra_width, int& extra_height);

// Runs the message loop: delivers input and window events and a timer event every 20 ms to
// `handler` until post_quit; returns the code given to post_quit.
int run_message_loop(const EventHandler& handler);
void post_quit(int code);
bool quit_posted();

// Called by the frame loop after every frame: the headless back-end advances its virtual clock
// by one frame's time, counts the frame and delivers the scripted input that is due.
void frame_finished();
// Frames finished since the window was created (counted by frame_finished).
long frames_finished();

// Moves the system cursor to a client position; mouse capture and the cursor's visibility.
void set_cursor_pos(int x, int y);
void capture_mouse(bool on);
void show_system_cursor(bool on);

// The title window shown while the program starts: a window without a frame, centred on the
// screen, showing the picture (a blank one of 100 x 200 pixels when there is none). It needs no
// main window. refresh_title_window keeps it drawn while start-up waits.
void show_title_window(const Bitmap* picture);
void refresh_title_window();
void close_title_window();
bool title_window_open();
// What the title window showed last, kept after it closed.
const Bitmap& title_picture();

// Where a frame of frameWidth x frameHeight stands when shown in an area of width x height:
// scaled to fit with its shape kept, centred, bars on the rest (the whole area for an empty one).
struct FrameArea {
  int x = 0, y = 0, width = 0, height = 0;
};
FrameArea frame_area(int width, int height, int frameWidth, int frameHeight);
// A point of that area (x, y) in the frame's pixels; outside the frame on the bars.
void area_point_to_frame(int width, int height, int frameWidth, int frameHeight, int& x, int& y);

// Frame formats of present_frame (the engine's image format codes).
enum FrameFormat { frame_8bit = 1, frame_565 = 2, frame_555 = 3, frame_24bit = 6, frame_32bit = 7 };

// Shows a software frame stretched over the whole client area. 8-bit frames are looked up in
// `palette_rgb` (256 entries 0x00RRGGBB) at this moment, so palette changes show at once.
void present_frame(const void* pixels, int width, int height, int pitch, int format,
                   const uint32_t* palette_rgb);

// The last presented frame as 0x00RRGGBB pixels (kept by both back-ends).
struct FrameCopy {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  long presents = 0;  // how many frames were presented so far
};
const FrameCopy& last_frame();
// How many frames a real window presented; a frame equal to the one on screen is not presented.
long window_frames_shown();
// Writes the last frame as a binary PPM picture; false when there is none or the write fails.
bool save_last_frame(const char* path);

}  // namespace platform
