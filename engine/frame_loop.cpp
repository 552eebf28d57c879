// One frame of the system application: draw the shells, drain the input ring, present.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/joystick.h"
#include "engine/main_window.h"
#include "engine/render_stats.h"
#include "engine/sys_appl.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace {

// Runs a frame in a fixed order: the shells are drawn, the queued input is handed out, the cursor
// goes on top, and the windows are presented. Input therefore acts on the picture of the next
// frame, except for the cursor, which already shows the newest position. Deleting shells and
// changing the video mode wait until after presenting, when the frame's walks over the window list
// are over. The pause flag, the cursor position and the options are shared by these steps, and
// set_screen_mode changes the display outside that sequence.
double engine_ms() { return platform::clock_ms(); }

// Moves an entry's position from root-surface to the window's surface coordinates.
void to_window(vrWindow* w, KBMOQueueEntry& e) {
  // Without a window or a surface the entry keeps its root coordinates.
  if (!w || !w->surface) return;
  e.x = int16_t(e.x - w->surface->left());
  e.y = int16_t(e.y - w->surface->top());
}

bool is_mouse(int message) {
  return message == kbmo_mouse_move || message == kbmo_lbutton_down ||
         message == kbmo_lbutton_up || message == kbmo_rbutton_down || message == kbmo_rbutton_up;
}

}  // namespace

void vrSysAppl::joystick_pointer_step() {
  // The flag is set before the attempt, so the joystick is opened once and not tried again on
  // every frame.
  if (!joystickPointerOpened) {
    joystickPointerOpened = 1;
    joy_open();
  }
  JoystickState state{};
  int buttons = 0;
  if (joy_read(&state, &buttons) != 0) return;
  // A stick off its centre moves the pointer up to 10 pixels a frame; a small dead zone keeps a
  // worn stick from creeping.
  auto step = [](double value) {
    // An axis runs from 0 to 1 with its rest at 0.5: 0.75 gives 0.5 and so 5 pixels, 0.54 gives
    // 0.08 and falls in the dead zone.
    const double off = (value - 0.5) * 2.0;
    return std::abs(off) < 0.1 ? 0 : int(std::lround(off * 10.0));
  };
  const int dx = step(state.axis[0]), dy = step(state.axis[1]);
  const int w = rootWindow && rootWindow->surface ? rootWindow->surface->width() : xres;
  const int h = rootWindow && rootWindow->surface ? rootWindow->surface->height() : yres;
  // The inner max keeps the upper bound from dropping below 0 for an empty surface, which
  // std::clamp does not allow.
  const int x = std::clamp(cursorX + dx, 0, std::max(0, w - 1)), y = std::clamp(cursorY + dy, 0, std::max(0, h - 1));
  // The cursor itself is not moved here; render_frame does that when it pops the entry, just as
  // for a real mouse.
  auto push = [&](int message) { kbmo_queue_push({int16_t(message), int16_t(x), int16_t(y), 0}); };
  if (x != cursorX || y != cursorY) push(kbmo_mouse_move);
  // Only buttons that changed since the last successful read send a message. Going from 1 to 2
  // changes both bits, so it pushes a left release and then a right press.
  const int changed = buttons ^ joystickPointerButtons;
  if (changed & 1) push(buttons & 1 ? kbmo_lbutton_down : kbmo_lbutton_up);
  if (changed & 2) push(buttons & 2 ? kbmo_rbutton_down : kbmo_rbutton_up);
  joystickPointerButtons = buttons & 3;
}

void vrSysAppl::render_frame() {
  render_stats.nodeTests = 0;
  render_stats.renderedNodes = 0;
  double tFrame = engine_ms();
  if (!paused) {
    if (rootWindow) {
      rootWindow->clear(clearColour);
      rootWindow->activate();
    }
    frame_clear_time = float(engine_ms() - tFrame);
    frame_hook();
    for (vrWindow* w = firstShell; w; w = w->next_window()) {
      if (w == rootWindow || !(w->flags & window_drawn)) continue;
      double t1 = engine_ms();
      w->activate();
      if (w->surface) w->surface->clear_depth();
      display().begin_scene();
      w->prepareTime = engine_ms() - t1;
      w->draw();
      double t2 = engine_ms();
      display().end_scene();
      double t3 = engine_ms();
      w->endSceneTime = t3 - t2;
      w->totalTime = t3 - t1;
    }
    if (rootWindow) rootWindow->activate();
    show_fps();
    // After a pause, pausedTime holds the pause's length through one drawn frame, so the frame
    // hook and the windows can read it before it is reset here.
    pausedTime = 0.0;
  } else {
    if (rootWindow) rootWindow->activate();
    show_fps();
  }

  // Input: the joystick's pointer moves first, then the ring is drained with its moves in it.
  if (focusShell && joystickPointer) joystick_pointer_step();
  if (focusShell) {
    KBMOQueueEntry e;
    while (kbmo_queue_pop(e) == 0) {
      if (is_mouse(e.message)) {
        // The cursor takes the root coordinates before to_window rewrites the entry for its
        // target. It follows the mouse during a pause too, though no window is told.
        cursorX = e.x;
        cursorY = e.y;
        vrWindow* target = (options & option_modal) ? focusShell : window_at(cursorX, cursorY);
        if (target && !paused) {
          to_window(target, e);
          target->on_message(e);
        }
        continue;
      }
      to_window(focusShell, e);
      if (e.message == kbmo_key_down && e.key == platform::vk::pause) {
        if (!paused) {
          paused = 1;
          // While the pause lasts this field holds its starting time; the key press that ends it
          // turns the value into a duration.
          pausedTime = engine_ms();
        } else {
          paused = 0;
          pausedTime = engine_ms() - pausedTime;
        }
      }
      // This stands before the pause test, so the program can be closed while paused.
      if (e.message == kbmo_sys_key_down && e.key == platform::vk::f4) request_exit();
      // The key press that starts a pause is dropped here, while the one that ends it goes on to
      // the shell. The focus is tested again because a handler called earlier in this loop may
      // have taken it away.
      if (paused || !focusShell) continue;
      if (e.message == kbmo_key_down && protectInput)
        focusShell->on_keydown(e);
      else
        focusShell->on_message(e);
    }
  }

  // The cursor, while a dialog box has the focus.
  if (focusShell && (focusShell->flags & window_dialog_box) && rootWindow && rootWindow->surface) {
    vrWindowSurface* root = rootWindow->surface.get();
    root->make_target();
    vrWindow* owner = (options & option_modal) ? focusShell : window_at(cursorX, cursorY);
    const vrCursorRecord* cursor = owner ? owner->attachment.get() : nullptr;
    display().begin_scene();
    if (cursor && cursor->picture) {
      // The hot spot, not the picture's corner, lands on the cursor position: with the cursor at
      // 100 and hotX 8 the picture starts at 92.
      root->draw_mask(cursor->picture, cursorX - cursor->hotX, cursorY - cursor->hotY);
    } else {
      int s = cursorSize;
      // Larger crosses are drawn two pixels thick, with the far ends one pixel longer to make up
      // for the second line.
      if (s > 3) {
        root->hline(cursorY + 1, cursorX - s, cursorX + s + 1, 5);
        root->hline(cursorY, cursorX - s, cursorX + s + 1, 5);
        root->vline(cursorX, cursorY - s, cursorY + s + 1, 5);
        root->vline(cursorX + 1, cursorY - s, cursorY + s + 1, 5);
      } else {
        root->hline(cursorY, cursorX - s, cursorX + s, 5);
        root->vline(cursorX, cursorY - s, cursorY + s, 5);
      }
    }
    display().end_scene();
  }

  if ((display().render_options() & 0x80) && rootWindow) rootWindow->clear(clearColour);

  double tSwap = engine_ms();
  for (vrWindow* w = firstShell; w; w = w->next_window()) w->present();
  frame_swap_time = float(engine_ms() - tSwap);

  // Equal indices mean an empty ring, so its ten slots can hold at most nine waiting shells. The
  // index moves on, from 9 back to 0, before the shell is deleted.
  while (deleteRead != deleteWrite) {
    vrWindow* shell = deleteRing[deleteRead];
    deleteRead = (deleteRead + 1) % 10;
    delete_shell(shell);
  }

  if (xres != requestedX || yres != requestedY)
    change_video_mode(requestedX, requestedY, cres, int(displayFlags));
}

void vrSysAppl::step() {
  render_frame();
  // Tested after the frame, so a quit request made by a message handler in it takes effect in the
  // same step. It is cleared as it is passed on.
  if (currentApp && currentApp->quitRequest) {
    currentApp->quitRequest = 0;
    exitRequested = 1;
  }
  active = 0;
}

void vrSysAppl::show_fps() {
  if (!(options & option_statistics) || !rootWindow || !menuFont) return;
  // A paused frame is not redrawn: the read-out of the last frame drawn stays on it as it was.
  // Drawn again on the kept picture it would pile up, its digits into a blot and the longest
  // bar of all the paused frames. Its clock goes on, so the first frame after the pause shows
  // its own time rather than the pause's length.
  if (paused) {
    lastReadout = engine_ms();
    return;
  }
  double now = engine_ms();
  double dt = now - lastReadout;
  // The floor keeps the division below from meeting zero and caps the read-out at 1000 fps. A dt
  // of 20 prints 50 fps.
  if (dt < 1.0) dt = 1.0;
  display().begin_scene();
  vrWindowSurface* root = rootWindow->surface.get();
  int y = yres - 20;
  char text[96];
  std::snprintf(text, sizeof text, "%d", int(dt));
  display().draw_text(root, 50, y, menuFont, text, 5);
  int x1 = 100 + int(dt * timeBarScale);
  for (int row = 0; row < 3; ++row) root->hline(y - row, 100, x1, 7);
  std::snprintf(text, sizeof text, "%d fps,%d xres,%d yres", int(1000.0 / dt), xres, yres);
  display().draw_text(root, 50, y - 10, menuFont, text, 7);
  // The full option may span several bits, and all of them must be set. Each window's statistics
  // return the row from which the next window's are placed.
  if ((options & option_full_statistics) == option_full_statistics) {
    int row = y - 10;
    for (vrWindow* w = firstShell; w; w = w->next_window())
      if (w != rootWindow && (w->flags & window_visible)) row = w->statistics(rootWindow, row - 20);
  }
  lastReadout = engine_ms();
  display().end_scene();
}

int vrSysAppl::set_screen_mode(int width, int height, int new_cres, int flags) {
  bool leaving = (displayFlags & display_full_screen) && !(uint32_t(flags) & display_full_screen);
  // The mode is checked before any member changes, so a refusal returns 0 with the old settings
  // intact. For the depth and the flags, -1 means keep the current value.
  if (!display().check_mode(width, height, new_cres == -1 ? cres : new_cres,
                            (flags == -1 ? displayFlags : uint32_t(flags)) & 0xF00))
    return 0;
  if (new_cres != -1) cres = new_cres;
  if (flags != -1) displayFlags = uint32_t(flags);
  bool full = (displayFlags & display_full_screen) != 0;
  int bw = 0, bh = 0;
  platform::window_border_size(bw, bh);
  // With borders inside, the requested size is that of the whole window. At 800 by 600 with
  // borders of 8 and 27 the picture becomes 792 by 573, and adding the borders back below gives
  // 800 by 600 again when the stretch is 1.
  if ((options & option_borders_inside) && !full) {
    width -= bw;
    height -= bh;
  }
  change_video_mode(width, height, cres, int(displayFlags));
  uint32_t saved = options;
  // The fixed-size option is lifted only while the window is resized. Restoring the whole word
  // also undoes any other option changed during that call.
  options &= ~option_fixed_size;
  platform::set_window_mode(width * xstretch + (full ? 0 : bw), height * ystretch + (full ? 0 : bh),
                            full);
  options = saved;
  (void)leaving;
  return 1;
}
