// Engine windows as the frame loop needs them: the shell list's members and their surfaces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/element.h"

struct ibSurface;
struct ibMask;
struct KBMOQueueEntry;
struct itRect;

// Orders a line's ends and cuts them to 0 .. size - 1; false when nothing of the line is left.
inline bool cut_line(int& a, int& b, int size) {
  if (a > b) std::swap(a, b);
  a = std::max(a, 0);
  b = std::min(b, size - 1);
  return a <= b;
}

// A window's drawing surface as the engine sees it. The engine lies below the display layer, so
// the display layer supplies its surfaces through this seam (vrDisplayServices, sys_appl.h); the
// engine's own is the plain memory frame below.
class vrWindowSurface {
 public:
  virtual ~vrWindowSurface() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int depth() const = 0;  // bytes per pixel
  // Position of the surface's top-left corner in root-surface pixels.
  virtual int left() const { return 0; }
  virtual int top() const { return 0; }
  virtual void clear(int colour) = 0;
  virtual void clear_depth() {}
  virtual void make_target() {}  // the render target from now on
  virtual void present() = 0;    // shows the finished picture
  virtual void hline(int y, int x0, int x1, int colour) = 0;
  virtual void vline(int x, int y0, int y1, int colour) = 0;
  virtual void draw_mask(const ibMask*, int /*x*/, int /*y*/) {}
  // The display layer's surface behind this one, when there is one.
  virtual ibSurface* surface() { return nullptr; }
};

// The software frame: an 8-bit palettised memory frame shown through the platform layer.
class vrMemoryFrame : public vrWindowSurface {
 public:
  vrMemoryFrame(int width, int height);
  int width() const override { return width_; }
  int height() const override { return height_; }
  int depth() const override { return 1; }
  void clear(int colour) override;
  void present() override;
  void hline(int y, int x0, int x1, int colour) override;
  void vline(int x, int y0, int y1, int colour) override;

  uint8_t* pixels() { return pixels_.data(); }
  uint8_t pixel(int x, int y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
  uint32_t palette[256];  // 0x00RRGGBB, applied when the frame is presented

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// The cursor record a window may carry as its attachment; no picture gives the drawn cross.
struct vrCursorRecord {
  const ibMask* picture = nullptr;
  int32_t hotX = 0, hotY = 0;
};

enum vrWindowFlag : uint32_t {
  window_visible = 0x1,
  window_drawn = 0x2,
  window_dialog_box = 0x4,
};

class vrWindow;
// Neither shown nor drawn (the focus stays where it is); none is fine.
void hide_window(vrWindow* w);

// A rectangle of the screen with its own surface, kept in the system application's shell list.
class vrWindow : public Element {
 public:
  vrWindow() = default;  // no surface
  explicit vrWindow(std::unique_ptr<vrWindowSurface> surface);
  // A sub-window: a child viewport of the parent's surface at rect (inclusive, in the parent);
  // the empty rect covers the whole parent and follows its size through mode changes.
  vrWindow(vrWindow* parent, const itRect& rect, uint32_t surfaceFlags);
  ~vrWindow() override;

  virtual int width() const;
  virtual int height() const;
  virtual int depth() const;
  // Visible and drawn, and the focus shell.
  virtual void show();
  virtual void setMode(int width, int height, int bytesPerPixel, uint32_t modeFlags);
  virtual void draw() {}
  virtual void on_message(KBMOQueueEntry&) {}
  virtual void on_keydown(KBMOQueueEntry& message) { on_message(message); }
  // Makes the window's surface the render target.
  virtual void activate();
  virtual int statistics(vrWindow* /*root*/, int row) { return row; }
  // Moves and resizes a sub-window (the root window ignores it), then makes it the target.
  virtual void setRect(const itRect& rect);

  // The surface's rectangle in its parent.
  itRect& get_rect(itRect& out) const;

  // Fills the surface when visible and the colour is not negative.
  void clear(int colour);
  // Shows the surface when visible.
  void present();
  bool contains(int x, int y) const;  // root-surface pixels
  vrWindow* next_window() const { return static_cast<vrWindow*>(next); }
  vrWindow* prev_window() const { return static_cast<vrWindow*>(prev); }

  std::unique_ptr<vrWindowSurface> surface;
  uint32_t flags = 0;
  double totalTime = 0.0;     // ms of the window's whole pass in the last frame
  double endSceneTime = 0.0;  // ms spent ending its scene
  double prepareTime = 0.0;   // ms from the start of its pass to its draw
  std::unique_ptr<vrCursorRecord> attachment;

 protected:
  // A sub-window's rectangle r after the root became width x height, by its anchoring: anchored
  // edges go to 0, a full window spans the root, one beyond the new edge is moved to end at it.
  itRect anchored(itRect r, int width, int height) const;
  // A sub-window's new surface on the root window's after a mode change, by its anchoring.
  void follow_root(uint32_t modeFlags);
  // A sub-window's rectangle in the root, kept because the old surface may not outlive the
  // root's during a mode change (x0, y0, x1, y1 inclusive; x1 < x0 when unknown).
  int32_t placed_[4] = {0, 0, -1, -1};
  void remember_rect();
};
