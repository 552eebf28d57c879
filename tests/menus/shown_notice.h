// The notice the game shows in its own picture (the front end's notice screen, or the engine's
// message box over a screen or a scene), found as a player meets it: the shell with the focus, its
// lines, and where its OK button lies in the window. And the three ways a player leaves it.
#pragma once

#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/sys_appl.h"
#include "engine/widgets/dialog.h"
#include "menus/options_menu.h"
#include "platform/keys.h"
#include "platform/process.h"

struct ShownNotice {
  vrShell* shell = nullptr;  // null: no notice has the focus
  itRect ok{};               // OK's rectangle in the window (inclusive)
  std::vector<std::string> lines;

  // Only while the notice is up: the engine's box goes after the frame it is left in.
  bool shown() const { return shell && (shell->window()->flags & window_visible); }
  bool ok_in(int width, int height) const {
    return ok.x0 >= 0 && ok.y0 >= 0 && ok.x1 < width && ok.y1 < height && ok.x1 > ok.x0 && ok.y1 > ok.y0;
  }
};

namespace shown_notice_detail {

// The rectangle of `target` in its shell's coordinates: each parent places its children from its
// own corner.
inline bool place_of(itParent* parent, const itItem* target, int dx, int dy, itRect& out) {
  for (itItem* c = parent->children; c; c = c->next()) {
    if (c == target) {
      out = {dx + c->x0, dy + c->y0, dx + c->x1, dy + c->y1};
      return true;
    }
    if (c->is_container() && place_of(static_cast<itParent*>(c), target, dx + c->x0, dy + c->y0, out)) return true;
  }
  return false;
}

}  // namespace shown_notice_detail

// The notice that holds the focus now, if one does.
inline ShownNotice shown_notice() {
  ShownNotice n;
  vrSysAppl* app = sys_appl();
  if (!app) return n;
  auto* box = dynamic_cast<vrMBShell*>(app->focusShell);
  auto* screen = dynamic_cast<MessMenu*>(app->focusShell);
  if (!box && !screen) return n;
  n.shell = box ? static_cast<vrShell*>(box) : screen;
  n.lines = box ? box->lines : screen->lines;
  itItem* ok = box ? box->okButton : n.shell->widgets()->findById(1);
  itRect r{};
  if (ok && shown_notice_detail::place_of(n.shell->widgets(), ok, 0, 0, r)) {
    const itRect window = n.shell->get_rect();
    n.ok = {window.x0 + r.x0, window.y0 + r.y0, window.x0 + r.x1, window.y0 + r.y1};
  }
  return n;
}

enum class LeaveBy { click, escape, return_key };

// The player's input that leaves the notice: the left button pressed and let go on OK's middle,
// or a key.
inline void leave_notice(const ShownNotice& n, LeaveBy way) {
  if (way == LeaveBy::click) {
    const int16_t x = int16_t((n.ok.x0 + n.ok.x1) / 2), y = int16_t((n.ok.y0 + n.ok.y1) / 2);
    kbmo_queue_push({kbmo_mouse_move, x, y, 0});
    kbmo_queue_push({kbmo_lbutton_down, x, y, 0});
    kbmo_queue_push({kbmo_lbutton_up, x, y, 0});
    return;
  }
  const int16_t key = int16_t(way == LeaveBy::escape ? platform::vk::escape : platform::vk::return_);
  kbmo_queue_push({kbmo_key_down, 0, 0, key});
  kbmo_queue_push({kbmo_key_up, 0, 0, key});
}

inline const char* way_name(LeaveBy way) {
  return way == LeaveBy::click ? "a click on OK" : way == LeaveBy::escape ? "Escape" : "Return";
}

// While it lives, a box of the window system counts instead of opening: none may open while the
// game's window is up.
class SystemBoxes {
 public:
  SystemBoxes() {
    saved_ = platform::set_message_box_handler([this](const char* caption, const char* text) {
      shown.push_back(std::string(caption) + ": " + text);
      return 1;
    });
  }
  ~SystemBoxes() { platform::set_message_box_handler(saved_); }
  SystemBoxes(const SystemBoxes&) = delete;
  SystemBoxes& operator=(const SystemBoxes&) = delete;
  std::vector<std::string> shown;

 private:
  platform::MessageBoxHandler saved_;
};
