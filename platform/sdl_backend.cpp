// The SDL back-end: a real window, the 20 ms timer, key and mouse events, frame presentation.
#include "platform/sdl_library.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/backend_impl.h"
#include "platform/posted.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/gl_context.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/sdl_keys.h"
#include "platform/window.h"

namespace platform::detail {
namespace {

constexpr double timer_period_ms = 20.0;
constexpr double frame_period_ms = 1000.0 / 60.0;
// The mouse a motion sent again by the back-end comes from (SDL's own mice count from 0).
constexpr Uint32 resent_pointer = 0x7E5E47;

SDL_Window* current_window = nullptr;
SDL_Window* sdl_window() { return current_window; }

// The window an error box stands over. SDL's X11 box centres itself by its parent's place in the
// parent's own parent and then moves that from the parent to the screen: a window no manager frames
// sits in the screen itself, its place counts twice, and the box stands partly outside it, the
// farther the more the window is off the screen's corner. Such a window is where it was made,
// centred on the screen (or covering it), where SDL puts a box that has no parent.
SDL_Window* box_parent() {
  SDL_Window* window = sdl_window();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!window || !driver || std::strcmp(driver, "x11") != 0) return window;
  int top = 0, left = 0, bottom = 0, right = 0;
  const bool framed = SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
                      (top | left | bottom | right) != 0;
  return framed || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) ? window : nullptr;
}

// The window system's connection lost. Xlib reports it once, to its I/O error handler, and ends
// the program from there; every later call on the dead connection (SDL's window destruction in
// that ending) waits for an answer that never comes, and the program spun for good. The loss is
// taken as the player's quit instead, and from then on the window's calls go nowhere.
std::atomic<bool> display_gone{false};
std::function<void()>& display_lost_handler() {
  static std::function<void()> handler;
  return handler;
}

// Xlib's handler type, with the display as an opaque pointer: only its address is passed on.
using XIOErrorHandlerFn = int (*)(void*);

// The game's own process: SDL shows the window system's message box (a fatal error's) from a copy
// of it, which meets the lost connection on its own.
pid_t x_owner = 0;

int x_connection_lost(void*) {
  // The box's copy ends at once and leaves the ending to the game, which waits for it: the game's
  // clean-up run there would wait for good on threads the copy does not have.
  if (x_owner != 0 && ::getpid() != x_owner) ::_exit(1);
  // From here on the window's calls go nowhere: on the dead connection they would wait for good.
  const bool again = display_gone.exchange(true);
  // Met while the program already ends (the teardown after a fatal error's box): that ending
  // stands, with its status.
  if (process_exiting()) exit_process(0);
  // Met under the box on the way out (a fatal error's): the ending the box announces.
  if (const std::optional<int> status = closing_box_status()) exit_process(*status);
  // Reached again from the quit's own clean-up: the program is ending already.
  if (again) ::_exit(0);
  static const char text[] = "The display is gone: the game ends as at a quit.\n";
  [[maybe_unused]] const ssize_t written = ::write(2, text, sizeof text - 1);
  if (std::function<void()> handler = display_lost_handler()) handler();
  exit_process(0);
  return 0;
}

// A request the X server refused (a protocol error). Xlib's own handler prints it and ends the
// program with the C library's exit from inside the call that met it, in the middle of a frame.
// The error is kept instead, and the frame loop settles it between frames: a window that another
// program destroyed under the game (every drawing on it then fails) ends the game as its loss does,
// as at a quit; any other refusal ends it as a fatal fault, through exit_process.
struct XErrorView {  // Xlib's XErrorEvent, as its header lays it out
  int type;
  void* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};
using XErrorHandlerFn = int (*)(void*, XErrorView*);
using XGetGeometryFn = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                               unsigned*);
constexpr unsigned char kBadWindow = 3, kBadDrawable = 9;

XGetGeometryFn x_get_geometry = nullptr;
// The first error, to be settled (written where Xlib reports it, on the thread whose call met it):
// none, being written, or kept.
enum XErrorState { x_error_none, x_error_writing, x_error_kept };
std::atomic<int> x_error_state{x_error_none};
XErrorView x_error{};
// While the loop asks whether a drawable still exists: the refusal is the answer.
std::atomic<bool> x_probing{false};
std::atomic<bool> x_probe_refused{false};

int x_protocol_error(void*, XErrorView* error) {
  // The box's copy of the game ends, and the game goes on to its end without the box.
  if (x_owner != 0 && ::getpid() != x_owner) ::_exit(1);
  if (x_probing.load()) {
    x_probe_refused.store(true);
    return 0;
  }
  // The window's calls go nowhere already, or the program ends: nothing is left to settle.
  if (display_gone.load() || process_exiting()) return 0;
  int none = x_error_none;
  if (x_error_state.compare_exchange_strong(none, x_error_writing)) {
    x_error = *error;
    x_error_state.store(x_error_kept);
  }
  return 0;
}

// Whether the window or pixmap still exists on the server.
bool x_drawable_exists(void* display, unsigned long drawable) {
  if (!x_get_geometry || !display || drawable == 0) return false;
  unsigned long root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  x_probe_refused.store(false);
  x_probing.store(true);
  const int status = x_get_geometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth);
  x_probing.store(false);
  return status != 0 && !x_probe_refused.load();
}

// Between frames, on the main thread.
void settle_x_error() {
  if (x_error_state.load() != x_error_kept) return;
  const XErrorView error = x_error;
  if ((error.error_code == kBadWindow || error.error_code == kBadDrawable) &&
      !x_drawable_exists(error.display, error.resourceid)) {
    display_gone.store(true);
    static const char text[] = "The game's window is gone: the game ends as at a quit.\n";
    [[maybe_unused]] const ssize_t written = ::write(2, text, sizeof text - 1);
    if (std::function<void()> handler = display_lost_handler()) handler();
    exit_process(0);
  }
  std::fprintf(stderr,
               "X Error of failed request: error code %d, request %d.%d, resource 0x%lx: the game cannot go on.\n",
               error.error_code, error.request_code, error.minor_code, error.resourceid);
  exit_process(1);
}

// SDL's X11 driver opens Xlib itself (dlopen): the handlers go into that same library, found
// among those already loaded, so that a program without a window never loads it.
void watch_x_connection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Setter = XIOErrorHandlerFn (*)(XIOErrorHandlerFn);
  using ErrorSetter = XErrorHandlerFn (*)(XErrorHandlerFn);
  x_owner = ::getpid();
  if (auto set = reinterpret_cast<Setter>(::dlsym(xlib, "XSetIOErrorHandler"))) set(x_connection_lost);
  x_get_geometry = reinterpret_cast<XGetGeometryFn>(::dlsym(xlib, "XGetGeometry"));
  // SDL's own (set as its driver starts) passes every error on to Xlib's, which ends the program.
  if (auto set = reinterpret_cast<ErrorSetter>(::dlsym(xlib, "XSetErrorHandler"))) set(x_protocol_error);
  // The handle is kept: the library stays as long as SDL's video does.
}

// SIGTERM (SIGINT alike) reaches SDL's handler, which asks the game to quit through the window's
// events as the close button does. A program that no longer reads them (its loop over, or stuck)
// would outlive the request: a second one, or one that comes after the loop ended or the display
// went, ends the process at once, as the signal ends any program.
struct sigaction sdl_end_action[2];
volatile sig_atomic_t end_requests = 0;
constexpr int kEndSignals[2] = {SIGTERM, SIGINT};

void end_signal(int sig) {
  const int i = sig == SIGTERM ? 0 : 1;
  const bool again = end_requests != 0;
  end_requests = 1;
  if (again || quit_flag || display_gone.load()) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  const struct sigaction& sdl = sdl_end_action[i];
  if (!(sdl.sa_flags & SA_SIGINFO) && sdl.sa_handler != SIG_DFL && sdl.sa_handler != SIG_IGN) sdl.sa_handler(sig);
}

void watch_end_signals() {
  for (int i = 0; i < 2; ++i) {
    struct sigaction current {};
    if (::sigaction(kEndSignals[i], nullptr, &current) != 0) continue;
    // Only SDL's own handler is wrapped: a signal left to its default ends the program already,
    // an ignored one stays ignored.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN ||
        current.sa_handler == end_signal)
      continue;
    sdl_end_action[i] = current;
    struct sigaction wrapped = current;
    wrapped.sa_handler = end_signal;
    ::sigaction(kEndSignals[i], &wrapped, nullptr);
  }
}

// Where the window's calls go once the display is gone: nowhere.
class LostDisplay final : public WindowBackend {
 public:
  bool create_window(const WindowConfig&, std::string& error) override {
    error = "the display is gone";
    return false;
  }
  void show_window() override {}
  void destroy_window() override {}
  void set_window_mode(int, int, bool) override {}
  void screen_size(int& w, int& h) override {
    w = 640;
    h = 480;
  }
  int run_message_loop(const EventHandler&) override { return quit_code; }
  void frame_finished() override {}
  void set_cursor_pos(int, int) override {}
  void capture_mouse(bool) override {}
  void show_system_cursor(bool) override {}
  void show_frame(const PageView&) override {}
};

class Sdl final : public WindowBackend {
 public:
  // Video on a display someone can see. Without one SDL falls back to drivers that draw into
  // nothing ("offscreen", "dummy"), and the game would run unseen until killed; such a driver
  // counts only when SDL_VIDEODRIVER asks for it.
  static bool open_video(std::string& error) {
    static const char hint[] = "; HAULWAY_PLATFORM=headless runs the game without a window";
    if (!load_sdl(error)) {
      error += hint;
      return false;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL video: ") + SDL_GetError() + hint;
        return false;
      }
      watch_x_connection();
      watch_end_signals();
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !(asked && *asked)) {
      error = std::string("no display was found (DISPLAY or WAYLAND_DISPLAY), only SDL's \"") + driver +
              "\" video driver, which shows nothing" + hint;
      return false;
    }
    return true;
  }

  bool create_window(const WindowConfig& config, std::string& error) override {
    if (!open_video(error)) return false;
    client_w_ = config.client_width;
    client_h_ = config.client_height;
    // OpenGL-capable, so that the hardware drawing device can take the window over.
    opengl_ = config.opengl;
    Uint32 flags = SDL_WINDOW_HIDDEN | (opengl_ ? SDL_WINDOW_OPENGL : 0);
    if (config.fullscreen) flags = SDL_WINDOW_FULLSCREEN_DESKTOP | (opengl_ ? SDL_WINDOW_OPENGL : 0);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, config.minimize_on_focus_loss ? "1" : "0");
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int w = client_w_, h = client_h_;
    if (!config.fullscreen) fit_to_screen(w, h);
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    given_w_ = w;
    given_h_ = h;
    if (window_) SDL_GetWindowPosition(window_, &pointer_left_, &pointer_top_);
    if (!window_) {
      error = std::string("SDL window: ") + SDL_GetError();
      return false;
    }
    current_window = window_;
    if (!make_renderer(error)) {
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      return false;
    }
    SDL_StartTextInput();
    install_message_box();
    return true;
  }

  // A window of w x h that the screen cannot hold would be centred half off it, its frame's edges
  // out of sight: it gets the largest size of the same shape that the screen's usable area holds,
  // and the frame is shown scaled into it (the software frame by the renderer's logical size, the
  // OpenGL frame by its presentation), as a window the player makes smaller shows it.
  void fit_to_screen(int& w, int& h) {
    SDL_Rect area{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) screen_size(area.w, area.h);
    if (w <= area.w && h <= area.h) return;
    const double scale = std::min(double(area.w) / w, double(area.h) / h);
    w = std::max(1, int(w * scale));
    h = std::max(1, int(h * scale));
  }

  // The renderer that shows software frames (absent while the OpenGL device owns the window).
  bool make_renderer(std::string& error) {
    // Frames are shown at the display's refresh where it offers that, rather than as fast as the
    // frame loop can draw them; the loop's own timing is unchanged.
    if (!opengl_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("SDL renderer: ") + SDL_GetError();
      return false;
    }
    // Mouse positions then arrive in client pixels of the configured size, however the window
    // is stretched.
    SDL_RenderSetLogicalSize(renderer_, client_w_, client_h_);
    SDL_GetRendererOutputSize(renderer_, &out_w_, &out_h_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    return true;
  }

  void drop_renderer() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    tex_w_ = tex_h_ = 0;
    tex_format_ = 0;
    shown_valid_ = false;
  }

  bool gl_attach(bool vsync, std::string& error) override {
    if (!window_) {
      error = "no window";
      return false;
    }
    if (gl_) return true;
    drop_renderer();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_ || SDL_GL_MakeCurrent(window_, gl_) != 0) {
      error = std::string("SDL OpenGL context: ") + SDL_GetError();
      if (gl_) SDL_GL_DeleteContext(gl_);
      gl_ = nullptr;
      std::string ignored;
      make_renderer(ignored);
      return false;
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    return true;
  }

  void gl_detach() override {
    if (!gl_) return;
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
    std::string ignored;
    if (window_) make_renderer(ignored);
  }

  void gl_swap() override {
    if (gl_) SDL_GL_SwapWindow(window_);
  }

  // The pointer in the frame's pixels. The software frame's renderer does it by its logical
  // size; the OpenGL frame is scaled into the window by its presentation, so its pointer is taken
  // back through the place the frame is shown at (a 320x200 frame on the whole screen).
  void to_frame(int& x, int& y) const {
    if (!gl_ || !window_ || !gl::is_open()) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int fw = gl::frame_width(), fh = gl::frame_height();
    if (w == fw && h == fh) return;
    area_point_to_frame(w, h, fw, fh, x, y);
  }

  void gl_drawable_size(int& w, int& h) override {
    w = h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  }

  // Error and message boxes as real boxes over the window; stderr when SDL cannot show one.
  void install_message_box() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    platform::MessageBoxHandler fallback = platform::set_message_box_handler(nullptr);
    platform::set_message_box_handler([fallback](const char* caption, const char* text) {
      // No box can open without the display: the text goes where the fallback puts it.
      if (display_gone.load()) return fallback ? fallback(caption, text) : 1;
      SDL_Window* parent = box_parent();
      if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, box_text(caption).c_str(), box_text(text).c_str(),
                                   parent) == 0)
        return 1;
      return fallback ? fallback(caption, text) : 1;
    });
  }

  void show_title(const Bitmap& picture, bool) override {
    std::string error;
    if (!open_video(error)) return;  // the main window reports it
    // The title's picture goes straight to the window system: SDL would otherwise make an OpenGL
    // renderer (and load the driver) for this one still picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    title_ = SDL_CreateWindow("Haulway", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture.width,
                              picture.height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (!title_) return;
    title_picture_ = &picture;
    draw_title();
  }

  void refresh_title() override {
    if (!title_) return;
    SDL_PumpEvents();
    // Only the title window exists while start-up waits: its window events are its own.
    SDL_Event e;
    bool exposed = false;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0)
      exposed = exposed || e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN;
    if (exposed) draw_title();
  }

  void close_title() override {
    if (title_) SDL_DestroyWindow(title_);
    title_ = nullptr;
    title_picture_ = nullptr;
    // Destroying the title window may leave no OpenGL context current, and the device that was
    // opened on the game window meanwhile draws on with its own.
    if (gl_) SDL_GL_MakeCurrent(window_, gl_);
  }

  void draw_title() {
    SDL_Surface* target = SDL_GetWindowSurface(title_);
    if (!target) return;
    const Bitmap& p = *title_picture_;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (!p.rgb.empty()) {
      SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.rgb.data()), p.width,
                                                               p.height, 32, p.width * 4, SDL_PIXELFORMAT_RGB888);
      if (source) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
      }
    }
    SDL_UpdateWindowSurface(title_);
  }

  void show_window() override { SDL_ShowWindow(window_); }

  void destroy_window() override {
    // The device's objects go before the context that holds them.
    if (gl_) gl::close();
    if (gl_) SDL_GL_DeleteContext(gl_);
    gl_ = nullptr;
    drop_renderer();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    current_window = nullptr;
    SDL_StopTextInput();
  }

  void set_window_mode(int w, int h, bool fullscreen) override {
    client_w_ = w;
    client_h_ = h;
    bool was_full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (fullscreen && !was_full) {
      // The window is given the screen's size itself first: without a window manager the
      // full-screen state alone leaves the window at its old size while the renderer draws for
      // the whole screen (the window showed a corner of the frame, enlarged).
      int sw = 0, sh = 0;
      screen_size(sw, sh);
      SDL_SetWindowPosition(window_, 0, 0);
      SDL_SetWindowSize(window_, sw, sh);
    }
    if (was_full != fullscreen)
      SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    int cw, ch, fw = w, fh = h;
    SDL_GetWindowSize(window_, &cw, &ch);
    fit_to_screen(fw, fh);
    // A size the user dragged the window to is kept, its place too, and the new mode's frame is
    // shown scaled into it; a window still at the size the program gave it takes the new mode's
    // size, centred. Leaving the full screen always gives the window the mode's size back.
    const bool dragged = !was_full && (cw != given_w_ || ch != given_h_);
    if (!fullscreen && !dragged && (cw != fw || ch != fh || was_full)) {
      SDL_SetWindowSize(window_, fw, fh);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      given_w_ = fw;
      given_h_ = fh;
    }
    if (renderer_) SDL_RenderSetLogicalSize(renderer_, w, h);
    pointer_stale_ = true;
  }

  void set_window_resizable(bool on) override {
    SDL_SetWindowResizable(window_, on ? SDL_TRUE : SDL_FALSE);
  }

  void screen_size(int& w, int& h) override {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      w = mode.w;
      h = mode.h;
    } else {
      w = 640;
      h = 480;
    }
  }

  int run_message_loop(const EventHandler& handler) override {
    double next_tick = clock_ms() + timer_period_ms;
    while (!quit_flag) {
      settle_x_error();
      SDL_Event e;
      // Input first: the timer is handed out only when no other event waits, so that a slow frame
      // never holds the keys back.
      int handled = 0;
      while (!quit_flag && handled < 256 && SDL_PollEvent(&e)) {
        translate(e, handler);
        ++handled;
      }
      if (quit_flag) break;
      if (pointer_stale_) {
        pointer_stale_ = false;
        if (post_pointer()) continue;
      }
      deliver_posted_events(handler);
      if (quit_flag) break;
      double now = clock_ms();
      if (now >= next_tick) {
        // One timer message however late: a burst that overran the period is followed by the
        // next one at once.
        next_tick = now + timer_period_ms;
        handler(Event{EventType::timer});
        continue;
      }
      if (SDL_WaitEventTimeout(&e, int(next_tick - now) + 1)) translate(e, handler);
    }
    return quit_code;
  }

  // The frame's place in the window changes under a pointer that stands still: a mode change
  // inside a window the player sized (a race's 640x360 frame between bars in a 640x480 window),
  // the window resized or moved. No motion comes then, and the cross stayed where the pointer was
  // in the old frame (60 px below it) while a click acted where the pointer is. The pointer's
  // place is read again and sent as a motion, which takes the way into the frame that the
  // pointer's own motions take. False when the pointer is not over the window.
  bool post_pointer() {
    if (!window_ || SDL_GetMouseFocus() != window_) return false;
    // SDL keeps the pointer's place in the window as of its last motion; a window moved since
    // then (a mode change centres it) has moved under it.
    int px = 0, py = 0, left = 0, top = 0, w = 0, h = 0;
    SDL_GetMouseState(&px, &py);
    SDL_GetWindowPosition(window_, &left, &top);
    SDL_GetWindowSize(window_, &w, &h);
    px += pointer_left_ - left;
    py += pointer_top_ - top;
    if (px < 0 || py < 0 || px >= w || py >= h) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window_);
    e.motion.x = px;
    e.motion.y = py;
    e.motion.which = resent_pointer;
    return SDL_PushEvent(&e) == 1;
  }

  // Frames follow one another at the display's rate at most. A frame that shows nothing new is not
  // presented, so no wait for the refresh paces it, and the idle menu would otherwise draw as fast
  // as the processor allows.
  void frame_finished() override {
    // A picture that stands still (an idle menu) is drawn at half the rate: a pointer that moves
    // or a key that changes it brings the full rate back with the next frame.
    const double period = unchanged_ ? 2 * frame_period_ms : frame_period_ms;
    const double now = clock_ms();
    if (now < next_frame_ms_) {
      SDL_Delay(Uint32(next_frame_ms_ - now) + 1);
      next_frame_ms_ += period;
    } else {
      next_frame_ms_ = now + period;
    }
  }

  void set_cursor_pos(int x, int y) override {
    if (!window_) return;
    int ww, wh;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (client_w_ > 0 && client_h_ > 0)
      SDL_WarpMouseInWindow(window_, x * ww / client_w_, y * wh / client_h_);
  }

  void capture_mouse(bool on) override {
    if (window_) SDL_SetWindowGrab(window_, on ? SDL_TRUE : SDL_FALSE);
  }

  void show_system_cursor(bool on) override { SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE); }

  // Pages of 16 and 32 bits go to a texture of their own pixel format as they are; 8-bit pages are
  // turned into RGB straight into the texture's memory.
  long frames_shown() const override { return presents_; }

  void show_frame(const PageView& page) override {
    if (!renderer_) return;
    // A frame that equals the one on screen is not shown again (the idle menu draws the same
    // picture frame after frame); the window shows the texture it holds.
    // A window of a new size needs the frame again, whatever it shows, and the first frame after
    // the change may still be drawn into a buffer of the old size.
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    if (out_w != out_w_ || out_h != out_h_) {
      out_w_ = out_w;
      out_h_ = out_h;
      resized_presents_ = 3;
    }
    unchanged_ = !frame_changed(page);
    if (unchanged_ && resized_presents_ == 0) return;
    if (resized_presents_ > 0) --resized_presents_;
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    switch (page.format) {
      case frame_565: format = SDL_PIXELFORMAT_RGB565; break;
      case frame_555: format = SDL_PIXELFORMAT_RGB555; break;
      case frame_24bit: format = SDL_PIXELFORMAT_BGR24; break;
      case frame_32bit: format = SDL_PIXELFORMAT_RGB888; break;
      default: break;
    }
    if (!texture_ || tex_w_ != page.width || tex_h_ != page.height || tex_format_ != format) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, page.width, page.height);
      if (!texture_) return void(shown_valid_ = false);
      tex_w_ = page.width;
      tex_h_ = page.height;
      tex_format_ = format;
    }
    if (page.format == frame_8bit) {
      void* pixels;
      int pitch;
      if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return void(shown_valid_ = false);
      convert_page(page, static_cast<uint8_t*>(pixels), pitch);
      SDL_UnlockTexture(texture_);
    } else if (SDL_UpdateTexture(texture_, nullptr, page.pixels, page.pitch) != 0) {
      return void(shown_valid_ = false);
    }
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    ++presents_;
  }

 private:
  // Compares the page (and, for 8 bits, its colours) with the last one shown and keeps a copy.
  bool frame_changed(const PageView& page) {
    const int bytes = page.format == frame_8bit ? 1 : page.format == frame_24bit ? 3 : page.format == frame_32bit ? 4 : 2;
    const size_t row = size_t(page.width) * size_t(bytes);
    const size_t colours = page.format == frame_8bit && page.colours ? 256 * sizeof(uint32_t) : 0;
    const size_t size = row * size_t(page.height) + colours;
    bool same = shown_valid_ && shown_.size() == size && shown_w_ == page.width && shown_h_ == page.height &&
                shown_format_ == page.format;
    if (shown_.size() != size) shown_.resize(size);
    uint8_t* out = shown_.data();
    for (int y = 0; y < page.height; ++y, out += row) {
      const uint8_t* in = static_cast<const uint8_t*>(page.pixels) + size_t(y) * size_t(page.pitch);
      if (same && std::memcmp(out, in, row) == 0) continue;
      same = false;
      std::memcpy(out, in, row);
    }
    if (colours) {
      if (same && std::memcmp(out, page.colours, colours) != 0) same = false;
      std::memcpy(out, page.colours, colours);
    }
    shown_valid_ = true;
    shown_w_ = page.width;
    shown_h_ = page.height;
    shown_format_ = page.format;
    return !same;
  }

  static void send_char(const EventHandler& handler, int code) {
    Event c{EventType::character};
    c.key = code;
    handler(c);
  }

  // The window an event belongs to; 0 for events of no window.
  static Uint32 event_window(const SDL_Event& e) {
    switch (e.type) {
      case SDL_WINDOWEVENT: return e.window.windowID;
      case SDL_KEYDOWN:
      case SDL_KEYUP: return e.key.windowID;
      case SDL_TEXTINPUT: return e.text.windowID;
      case SDL_MOUSEMOTION: return e.motion.windowID;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: return e.button.windowID;
      default: return 0;
    }
  }

  void translate(const SDL_Event& e, const EventHandler& handler) {
    // Input and window events that were meant for the title window are not the game's.
    const Uint32 id = event_window(e);
    if (id != 0 && window_ && id != SDL_GetWindowID(window_)) return;
    switch (e.type) {
      case SDL_QUIT:
        handler(Event{EventType::close});
        break;
      case SDL_WINDOWEVENT:
        window_event(e.window, handler);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int code = virtual_key_from_scancode(e.key.keysym.scancode);
        if (!code) break;
        bool down = e.type == SDL_KEYDOWN;
        // Alt makes every key a system key, and F10 is one on its own: the engine keeps its Alt
        // shortcuts apart from the driving keys that way.
        bool alt = (e.key.keysym.mod & KMOD_ALT) || code == vk::menu || code == vk::f10;
        Event k{alt ? (down ? EventType::sys_key_down : EventType::sys_key_up)
                    : (down ? EventType::key_down : EventType::key_up)};
        k.key = code;
        handler(k);
        // These keys also type characters, which the text fields and dialog boxes take; SDL's text input
        // does not send them.
        if (down && !alt) {
          if (code == vk::return_ || code == vk::back || code == vk::escape || code == vk::tab)
            send_char(handler, code);
        }
        break;
      }
      case SDL_TEXTINPUT: {
        if (SDL_GetModState() & KMOD_ALT) break;
        std::string text = utf8_to_cp1251(e.text.text);
        for (char c : text) send_char(handler, static_cast<unsigned char>(c));
        break;
      }
      case SDL_MOUSEMOTION: {
        if (e.motion.which != resent_pointer) SDL_GetWindowPosition(window_, &pointer_left_, &pointer_top_);
        Event m{EventType::mouse_move};
        m.x = e.motion.x;
        m.y = e.motion.y;
        to_frame(m.x, m.y);
        handler(m);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        Event b;
        if (e.button.button == SDL_BUTTON_LEFT)
          b.type = down ? EventType::lbutton_down : EventType::lbutton_up;
        else if (e.button.button == SDL_BUTTON_RIGHT)
          b.type = down ? EventType::rbutton_down : EventType::rbutton_up;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
          b.type = down ? EventType::mbutton_down : EventType::mbutton_up;
        else
          break;
        b.x = e.button.x;
        b.y = e.button.y;
        to_frame(b.x, b.y);
        handler(b);
        break;
      }
      default:
        break;
    }
  }

  void window_event(const SDL_WindowEvent& w, const EventHandler& handler) {
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE:
        handler(Event{EventType::close});
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST: {
        Event a{EventType::activate};
        a.active = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        handler(a);
        break;
      }
      case SDL_WINDOWEVENT_MOVED:
        pointer_stale_ = true;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        resized_presents_ = 3;
        pointer_stale_ = true;
        Event s{EventType::size};
        s.width = w.data1;
        s.height = w.data2;
        s.maximised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
        handler(s);
        break;
      }
      case SDL_WINDOWEVENT_EXPOSED:
        if (renderer_ && texture_) {
          SDL_RenderClear(renderer_);
          SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
          SDL_RenderPresent(renderer_);
        }
        break;
      default:
        break;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  SDL_Window* title_ = nullptr;
  const Bitmap* title_picture_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  Uint32 tex_format_ = 0;
  int client_w_ = 0, client_h_ = 0;
  int given_w_ = 0, given_h_ = 0;  // the window size the program set last
  bool opengl_ = true;  // the window may be handed to the OpenGL device
  std::vector<uint8_t> shown_;
  bool shown_valid_ = false;
  int shown_w_ = 0, shown_h_ = 0, shown_format_ = 0;
  double next_frame_ms_ = 0.0;
  long presents_ = 0;
  int resized_presents_ = 0;
  bool unchanged_ = false;
  bool pointer_stale_ = false;  // the frame moved under the pointer since its last motion
  int pointer_left_ = 0, pointer_top_ = 0;  // the window's place at the pointer's last motion
  int out_w_ = 0, out_h_ = 0;
};

}  // namespace

// Never destroyed: the application object, a static too, may still close the window while
// the program exits.
WindowBackend& sdl_backend() {
  static Sdl* s = new Sdl;
  static LostDisplay* gone = new LostDisplay;
  if (display_gone.load()) return *gone;
  return *s;
}

}  // namespace platform::detail

namespace platform {

void set_display_lost_handler(std::function<void()> handler) {
  detail::display_lost_handler() = std::move(handler);
}

bool display_lost() { return detail::display_gone.load(); }

}  // namespace platform
