// Engine window basics and the software memory frame.
#include "engine/window.h"

#include <algorithm>

#include "engine/sys_appl.h"
#include "platform/window.h"

// Keeps an 8-bit picture in memory and gives windows their basic show, hide, clear and present
// behaviour. A window passes its drawing to the surface it owns, and without one it reports size 0
// and draws nothing. The visible flag gates clearing and presenting, while a mode change gives the
// root window a surface from the display and sends other windows through follow_root.
vrMemoryFrame::vrMemoryFrame(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(size_t(width_) * size_t(height_), 0) {
  // Until a palette is set: a grey ramp, so that any index is visible.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i << 16 | i << 8 | i;
}

void vrMemoryFrame::clear(int colour) {
  std::fill(pixels_.begin(), pixels_.end(), uint8_t(colour));
}

void vrMemoryFrame::present() {
  platform::present_frame(pixels_.data(), width_, height_, width_, platform::frame_8bit, palette);
}

void vrMemoryFrame::hline(int y, int x0, int x1, int colour) {
  // The cut ends are inclusive: on a frame 320 wide, 330 and -5 become 0 to 319, while 330 and 340
  // leave nothing to draw.
  if (y < 0 || y >= height_ || !cut_line(x0, x1, width_)) return;
  for (int x = x0; x <= x1; ++x) pixels_[size_t(y) * size_t(width_) + size_t(x)] = uint8_t(colour);
}

void vrMemoryFrame::vline(int x, int y0, int y1, int colour) {
  if (x < 0 || x >= width_ || !cut_line(y0, y1, height_)) return;
  for (int y = y0; y <= y1; ++y) pixels_[size_t(y) * size_t(width_) + size_t(x)] = uint8_t(colour);
}

// The 3 is window_visible | window_drawn, so the window starts shown, but without becoming the
// focus shell as show() would make it.
vrWindow::vrWindow(std::unique_ptr<vrWindowSurface> s) : surface(std::move(s)), flags(3) {}

vrWindow::~vrWindow() = default;

int vrWindow::width() const { return surface ? surface->width() : 0; }
int vrWindow::height() const { return surface ? surface->height() : 0; }
int vrWindow::depth() const { return surface ? surface->depth() : 0; }

void hide_window(vrWindow* w) {
  if (w) w->flags &= ~uint32_t(window_visible | window_drawn);
}

void vrWindow::show() {
  flags |= window_visible | window_drawn;
  if (vrSysAppl* app = sys_appl()) app->focusShell = this;
}

void vrWindow::setMode(int width, int height, int bytesPerPixel, uint32_t modeFlags) {
  // The root window gets a new root surface; sub-windows wait for the engine windows of the
  // display layer.
  vrSysAppl* app = sys_appl();
  if (app && app->rootWindow == this) {
    surface = app->display().create_root_surface(width, height, bytesPerPixel, modeFlags);
    if (surface) surface->clear(0);
  } else {
    // follow_root measures the root window, so the root's own mode change has to run first.
    follow_root(modeFlags);
  }
}

void vrWindow::activate() {
  if (surface) surface->make_target();
}

void vrWindow::clear(int colour) {
  if ((flags & window_visible) && colour >= 0 && surface) surface->clear(colour);
}

void vrWindow::present() {
  if (!(flags & window_visible) || !surface) return;
  surface->make_target();
  surface->present();
}

bool vrWindow::contains(int x, int y) const {
  if (!surface) return false;
  int l = surface->left(), t = surface->top();
  // Right and bottom are exclusive: left 10 and width 20 accept x from 10 to 29. The flags are not
  // looked at, so a hidden window still contains points.
  return x >= l && y >= t && x < l + surface->width() && y < t + surface->height();
}
