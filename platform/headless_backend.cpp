// The headless back-end: no window, a virtual clock, scripted input, frames kept in memory.
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/backend_impl.h"
#include "platform/posted.h"
#include "platform/clock.h"
#include "platform/frame_lengths.h"
#include "platform/input_script.h"
#include "platform/joystick.h"
#include "platform/keys.h"

namespace platform {
namespace detail {
namespace {

constexpr long max_frames = 2147483647;

// Digits only (no sign, blank or suffix), at most max_frames; -1 for anything else.
long frame_count_setting(const char* text) {
  long n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    if (n > max_frames) return -1;
  }
  return n;
}

class Headless final : public WindowBackend {
 public:
  bool create_window(const WindowConfig& config, std::string& error) override {
    width_ = config.client_width;
    height_ = config.client_height;
    frame_limit_ = -1;
    idle_ticks_ = 0;
    // A run whose limit was mistyped would never end: anything but a whole number stops it here.
    if (const char* frames = std::getenv("HAULWAY_FRAMES"); frames && *frames) {
      frame_limit_ = frame_count_setting(frames);
      if (frame_limit_ < 0) {
        error = std::string("HAULWAY_FRAMES=") + frames + " is not a whole number of frames from 0 to " +
                std::to_string(max_frames);
        return false;
      }
    }
    // A window's frames are of uneven length, its first after loading a long one: the setting
    // gives the headless clock such frames, from their first again with every window.
    std::string lengths_error;
    const char* lengths = std::getenv("HAULWAY_FRAME_LENGTHS");
    if (!frame_lengths_.parse(lengths ? lengths : "", lengths_error)) {
      error = "HAULWAY_FRAME_LENGTHS=" + lengths_error;
      return false;
    }
    exit_sent_ = false;
    return true;
  }
  void show_window() override {}
  void destroy_window() override {}
  void set_window_mode(int w, int h, bool) override {
    width_ = w;
    height_ = h;
  }
  void screen_size(int& w, int& h) override {
    w = 1024;
    h = 768;
  }

  int run_message_loop(const EventHandler& handler) override {
    handler_ = &handler;
    while (!quit_flag) {
      deliver_due();
      if (quit_flag) break;
      advance_virtual_clock(virtual_tick_ms);
      deliver_posted_events(handler);
      if (quit_flag) break;
      long before = frame_count;
      handler(Event{EventType::timer});
      idle_ticks_ = frame_count == before ? idle_ticks_ + 1 : 0;
      // A limited run whose frames stopped (the application never became ready again) is
      // closed after a virtual minute rather than left spinning.
      if (frame_limit_ >= 0 && idle_ticks_ > 3000 && !quit_flag) handler(Event{EventType::close});
    }
    handler_ = nullptr;
    return quit_code;
  }

  void frame_finished() override {
    advance_virtual_clock(frame_lengths_.next(virtual_frame_ms));
    deliver_due();
  }

  void set_cursor_pos(int, int) override {}
  void capture_mouse(bool) override {}
  void show_system_cursor(bool) override {}
  void show_frame(const PageView&) override {}

  void queue(const std::vector<ScriptEvent>& events) {
    pending_.insert(pending_.end(), events.begin(), events.end());
  }

 private:
  void send(const Event& e) {
    if (handler_) (*handler_)(e);
  }

  void send_key(int code, bool down) {
    if (code == vk::menu) alt_ = down;
    Event e;
    e.key = code;
    // Keys pressed while Alt is held (Alt and F10 themselves too) arrive as system keys, as the window
    // back-end sends them.
    e.type = alt_ || code == vk::menu || code == vk::f10
                 ? (down ? EventType::sys_key_down : EventType::sys_key_up)
                                      : (down ? EventType::key_down : EventType::key_up);
    send(e);
  }

  void send_mouse(const ScriptEvent& s) {
    Event move{EventType::mouse_move};
    move.x = s.x;
    move.y = s.y;
    send(move);
    struct Button {
      int bit;
      EventType down, up;
    };
    for (Button b : {Button{1, EventType::lbutton_down, EventType::lbutton_up},
                     Button{2, EventType::rbutton_down, EventType::rbutton_up},
                     Button{4, EventType::mbutton_down, EventType::mbutton_up}}) {
      if ((s.buttons & b.bit) == (buttons_ & b.bit)) continue;
      Event e{(s.buttons & b.bit) ? b.down : b.up};
      e.x = s.x;
      e.y = s.y;
      send(e);
    }
    buttons_ = s.buttons;
  }

  // Delivers the scripted events whose frame has come, then the frame limit's exit.
  void deliver_due() {
    if (!handler_) return;
    while (!pending_.empty() && pending_.front().frame <= frame_count && !quit_flag) {
      ScriptEvent s = pending_.front();
      pending_.pop_front();
      switch (s.kind) {
        case ScriptEvent::key: send_key(s.code, s.down); break;
        case ScriptEvent::character: {
          Event e{EventType::character};
          e.key = s.code;
          send(e);
          break;
        }
        case ScriptEvent::mouse: send_mouse(s); break;
        case ScriptEvent::quit: send(Event{EventType::close}); break;
        case ScriptEvent::joystick: {
          JoystickPosition& at = headless_joystick().position;
          at.axis[0] = uint32_t(s.x);
          at.axis[1] = uint32_t(s.y);
          at.axis[2] = uint32_t(s.z);
          at.buttons = uint32_t(s.buttons);
          break;
        }
      }
    }
    if (frame_limit_ < 0 || quit_flag) return;
    if (!exit_sent_ && frame_count + 1 >= frame_limit_) {
      // Alt+F4 as the keyboard sends it, so that the last frame ends the program.
      exit_sent_ = true;
      bool alt = alt_;
      send_key(vk::menu, true);
      send_key(vk::f4, true);
      send_key(vk::f4, false);
      if (!alt) send_key(vk::menu, false);
    } else if (exit_sent_ && frame_count > frame_limit_ + 1) {
      // The keys did not end it (a ring that is never drained): close the window instead.
      send(Event{EventType::close});
    }
  }

  const EventHandler* handler_ = nullptr;
  std::deque<ScriptEvent> pending_;
  int width_ = 0, height_ = 0;
  long frame_limit_ = -1;
  bool exit_sent_ = false;
  long idle_ticks_ = 0;
  FrameLengths frame_lengths_;
  bool alt_ = false;
  int buttons_ = 0;
};

// Never destroyed: the application object, a static too, may still close the window while
// the program exits.
Headless& headless() {
  static Headless* h = new Headless;
  return *h;
}

}  // namespace

WindowBackend& headless_backend() { return headless(); }

}  // namespace detail

void queue_script_events(const std::vector<ScriptEvent>& events) {
  detail::headless().queue(events);
}

}  // namespace platform
