// The display layer's services for the widget toolkit and its dialog windows.
#pragma once

#include <cstdint>
#include <memory>

#include "display/rect.h"
#include "display/surface.h"
#include "engine/widgets/widget_paint.h"
#include "engine/window.h"

// An engine window's surface made of a display surface: a memory root, or a child viewport.
class ibWindowSurface : public vrWindowSurface {
public:
    // A root surface of its own pixels.
    ibWindowSurface(int width, int height, int bytesPerPixel, uint32_t flags);
    // A child viewport of parent at rect (inclusive, clamped to the parent).
    ibWindowSurface(ibWindowSurface& parent, const ibRect& rect, uint32_t flags);

    int width() const override { return surface_->width; }
    int height() const override { return surface_->height; }
    int depth() const override { return surface_->bytesPerPixel; }
    int left() const override { return left_; }
    int top() const override { return top_; }
    void clear(int colour) override;
    void clear_depth() override;
    void make_target() override;
    void present() override;
    void hline(int y, int x0, int x1, int colour) override;
    void vline(int x, int y0, int y1, int colour) override;
    void draw_mask(const ibMask* mask, int x, int y) override;
    ibSurface* surface() override { return surface_.get(); }

private:
    std::unique_ptr<ibSurface> surface_;
    int left_ = 0, top_ = 0;
};

// The toolkit's drawing through the display layer's 2D routines and fonts.
itPaint& display_widget_paint();

// Installs the drawing services and the sub-window surfaces (children of display surfaces).
void install_widget_display_services();
