// The main window's message handlers and the timer-driven frame burst.
#include "engine/main_window.h"

#include <algorithm>

#include "engine/diagnostics.h"
#include "engine/input.h"
#include "engine/sys_appl.h"
#include "platform/clock.h"
#include "platform/input_script.h"

float frame_clear_time = 0.0f;
float frame_swap_time = 0.0f;

namespace {
void push(int message, int x, int y, int key) {
  KBMOQueueEntry e{int16_t(message), int16_t(x), int16_t(y), int16_t(key)};
  kbmo_queue_push(e);  // a full ring drops the entry
}
}  // namespace

CVrWindow::CVrWindow(vrSysAppl& app) : app_(app) {}

CVrWindow::~CVrWindow() {
  platform::set_display_lost_handler(nullptr);
  if (!destroyed) platform::destroy_window();
}

void CVrWindow::create() {
  platform::WindowConfig config;
  config.title = "Haulway";
  // The mode is checked after the window exists. A size no window can have is the one the check
  // will refuse: the window starts at the default mode's size, to which the check falls back,
  // rather than as a strip that is resized later.
  const long long w = (long long)app_.xres * app_.xstretch, h = (long long)app_.yres * app_.ystretch;
  const bool usable = w >= 1 && h >= 1 && w <= platform::max_frame_side && h <= platform::max_frame_side;
  config.client_width = usable ? int(w) : 640;
  config.client_height = usable ? int(h) : 480;
  config.fullscreen = (app_.displayFlags & display_full_screen) != 0;
  config.minimize_on_focus_loss = app_.altTab != 0;
  // Only a game that asked for the OpenGL device (d3d=on) hands it the window.
  config.opengl = (app_.displayFlags & display_direct3d) != 0;
  if (!platform::create_window(config)) FatalErrorf("Cannot open the window: %s",
                                                    platform::window_error().c_str());
  // A display that goes away (the X server ended) is the player's quit: the devices close as the
  // close button closes them, and the program ends as a quit ends it.
  platform::set_display_lost_handler([this] { OnClose(); });
  if (config.fullscreen) platform::show_window();
  // The engine draws its own cursor; the system's stays hidden over the window.
  platform::show_system_cursor(false);
  // The window's creation starts the 20 ms timer (the message loop delivers its ticks).
  timerId = 1;
  std::string script_error = platform::load_input_script();
  if (!script_error.empty()) FatalError(script_error.c_str());
}

void CVrWindow::handle(const platform::Event& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::timer: OnTimer(); break;
    case EventType::key_down: OnKeyDown(e.key); break;
    case EventType::key_up: OnKeyUp(e.key); break;
    case EventType::sys_key_down: OnSysKeyDown(e.key); break;
    case EventType::sys_key_up: break;  // nothing reacts to a system key's release
    case EventType::character: OnChar(e.key); break;
    case EventType::mouse_move: OnMouse(kbmo_mouse_move, e.x, e.y); break;
    case EventType::lbutton_down: OnMouse(kbmo_lbutton_down, e.x, e.y); break;
    case EventType::lbutton_up: OnMouse(kbmo_lbutton_up, e.x, e.y); break;
    case EventType::rbutton_down: OnMouse(kbmo_rbutton_down, e.x, e.y); break;
    case EventType::rbutton_up: OnMouse(kbmo_rbutton_up, e.x, e.y); break;
    case EventType::mbutton_down: OnMouse(kbmo_mbutton_down, e.x, e.y); break;
    case EventType::mbutton_up: OnMouse(kbmo_mbutton_up, e.x, e.y); break;
    case EventType::close: OnClose(); break;
    case EventType::activate: OnActivateApp(e.active); break;
    case EventType::size: OnSize(e.maximised ? 2 : 0, e.width, e.height); break;
    case EventType::movie: OnMovieMessage(); break;
  }
}

void CVrWindow::OnMovieMessage() { app_.movie_hook(); }

void CVrWindow::OnActivateApp(bool active) {
  if (!app_.started) return;
  // A full-screen game keeps running when another window takes the focus unless ENV alttab lets
  // it go: the deactivation is refused.
  if (!active && (app_.displayFlags & display_full_screen) && !app_.altTab) return;
  app_.active = app_.ready = active ? 1 : 0;
  if (active && app_.rootWindow) app_.rootWindow->activate();
}

void CVrWindow::OnSize(int type, int client_width, int client_height) {
  if ((app_.displayFlags & display_full_screen) || (app_.options & option_fixed_size)) return;
  if (type != 0 && type != 2) return;
  int w = client_width / app_.xstretch;
  int h = client_height / app_.ystretch;
  w = (w + 1) & ~3;
  if (w <= 0 || h <= 0) return;  // a window shrunk to nothing has no mode
  app_.requestedX = w;
  app_.requestedY = h;
}

void CVrWindow::OnKeyDown(int key) { push(kbmo_key_down, 0, 0, key); }
void CVrWindow::OnKeyUp(int key) { push(kbmo_key_up, 0, 0, key); }
void CVrWindow::OnSysKeyDown(int key) { push(kbmo_sys_key_down, 0, 0, key); }
void CVrWindow::OnChar(int code) { push(kbmo_char, 0, 0, code); }
// The client area is the frame stretched: positions go into the ring in frame pixels, the
// coordinates of the root surface that the cursor and the windows use.
void CVrWindow::OnMouse(int message, int x, int y) {
  push(message, x / std::max(app_.xstretch, 1), y / std::max(app_.ystretch, 1), 0);
}

void CVrWindow::OnTimer() {
  if (!app_.ready) return;
  app_.ready = 0;
  double t0 = platform::clock_ms();
  for (;;) {
    if (platform::clock_ms() >= t0 + 60.0) {
      app_.ready = 1;
      return;
    }
    app_.step();
    platform::frame_finished();
    if (app_.exitRequested) {
      app_.delete_shells();
      DestroyWindow();
      return;
    }
  }
}

void CVrWindow::OnClose() { DestroyWindow(); }

void CVrWindow::DestroyWindow() {
  if (destroyed) return;
  destroyed = true;
  OnDestroy();
  platform::destroy_window();
}

void CVrWindow::OnDestroy() {
  if (app_.ready) {
    app_.ready = 0;
    app_.exitRequested = 1;
  }
  // The device shut-down: the exit-hook chain (network, sound, display), then the input devices.
  call_exit_hook();
  input_device_stop_keyboard();
  input_device_stop_mouse();
  input_device_stop_joystick();
  platform::post_quit(0);
}
