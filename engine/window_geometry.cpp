// Engine windows as rectangles: sub-windows of the root, their place through mode changes and
// moves, and the size of the main window's frame.
#include <algorithm>

#include "engine/diagnostics.h"
#include "engine/widgets/dialog.h"
#include "engine/sys_appl.h"
#include "engine/window.h"
#include "engine/window_frame.h"
#include "platform/window.h"

namespace {

itRect whole(const vrWindow* parent) {
  return itRect{0, 0, parent ? parent->width() : 0, parent ? parent->height() : 0};
}

vrWindowSurface* surface_or_null(vrWindow* w) { return w ? w->surface.get() : nullptr; }

}  // namespace

vrWindow::vrWindow(vrWindow* parent, const itRect& rect, uint32_t surfaceFlags) : flags(3) {
  const bool empty = !rect.x0 && !rect.y0 && !rect.x1 && !rect.y1;
  if (empty) flags |= window_anchor_left | window_full_width | window_anchor_top | window_full_height;
  surface = make_sub_surface(surface_or_null(parent), empty ? whole(parent) : rect, surfaceFlags & display_zbuffer);
  remember_rect();
}

void vrWindow::remember_rect() {
  placed_[0] = placed_[1] = 0;
  placed_[2] = placed_[3] = -1;
  if (!surface) return;
  placed_[0] = surface->left();
  placed_[1] = surface->top();
  placed_[2] = placed_[0] + surface->width() - 1;
  placed_[3] = placed_[1] + surface->height() - 1;
}

itRect& vrWindow::get_rect(itRect& out) const {
  // Inclusive, as sub-surfaces are made from it.
  if (placed_[2] >= placed_[0]) {
    out = itRect{placed_[0], placed_[1], placed_[2], placed_[3]};
  } else if (surface) {
    out = itRect{surface->left(), surface->top(), surface->left() + surface->width() - 1,
                 surface->top() + surface->height() - 1};
  } else {
    out = itRect{};
  }
  return out;
}

itRect vrWindow::anchored(itRect r, int width, int height) const {
  auto follow = [this](uint32_t anchor, uint32_t full, int32_t& a0, int32_t& a1, int size) {
    const int old = a1 - a0;
    if ((flags & anchor) && (flags & full)) {
      a0 = 0;
      a1 = size;
    } else if (flags & anchor) {
      a0 = 0;
      a1 = old;
    } else if (size <= a0) {
      // Beyond the new edge: moved to end at it.
      a1 = size;
      a0 = std::max(size - old, 0);
    }
  };
  follow(window_anchor_left, window_full_width, r.x0, r.x1, width);
  follow(window_anchor_top, window_full_height, r.y0, r.y1, height);
  return r;
}

void vrWindow::follow_root(uint32_t modeFlags) {
  vrSysAppl* app = sys_appl();
  vrWindow* root = app ? app->rootWindow : nullptr;
  if (!root || root == this) return;
  const int W = root->width(), H = root->height();
  itRect r;
  get_rect(r);
  r = anchored(r, W, H);
  surface = make_sub_surface(root->surface.get(), r, modeFlags & display_zbuffer);
  remember_rect();
}

void vrWindow::setRect(const itRect& rect) {
  vrSysAppl* app = sys_appl();
  vrWindow* root = app ? app->rootWindow : nullptr;
  if (!root || root == this) return;
  // The z-buffer flag of the old surface stays; the engine's surfaces do not carry it, so the
  // display layer's maker reads it from the mode flags as at creation.
  const uint32_t depthFlag = app->displayFlags & display_zbuffer;
  surface = make_sub_surface(root->surface.get(), rect, depthFlag);
  remember_rect();
  activate();
}

int window_adjust_rect(int which) {
  int extraWidth = 0, extraHeight = 0;
  platform::window_border_size(extraWidth, extraHeight);
  if (extraWidth < 0 || extraHeight < 0) internal_error("WindowAdjustRect fail");
  if (which == 2) return extraWidth;
  if (which == 4) return extraHeight;
  return 0;
}
