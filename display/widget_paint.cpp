// The display layer's services for the widget toolkit: 2D routines, fonts and window surfaces.
#include "display/widget_paint.h"

#include "display/device.h"

#include "display/draw2d.h"
#include "display/font.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/text.h"
#include "engine/widgets/dialog.h"

// Presents display surfaces to the engine as window surfaces and passes the widget toolkit's
// drawing on to the 2D functions. An ibWindowSurface owns one ibSurface, either a root or a
// viewport into its parent's, and forwards its calls to it. DisplayWidgetPaint keeps no state of
// its own; settings such as blend and tint are stored in the surface it is given.
// install_widget_display_services hands the engine the shared paint object and the function that
// makes sub-windows.
ibWindowSurface::ibWindowSurface(int width, int height, int bytesPerPixel, uint32_t flags)
    : surface_(std::make_unique<ibSurface>(width, height, bytesPerPixel, flags))
{
}

ibWindowSurface::ibWindowSurface(ibWindowSurface& parent, const ibRect& rect, uint32_t flags)
    : surface_(std::make_unique<ibSurface>())
{
    // The surface is still empty at this point; create_viewport has to place it before its
    // rectangle is read.
    create_viewport(surface_.get(), parent.surface(), rect, flags);
    // The position is read back from the surface, not taken from rect, because clamping to the
    // parent may have changed it.
    const ibRect placed = surface_->rect();
    // Offsets add up through nested windows: a parent at 100 with a child placed at 20 gives 120.
    // They are worked out once, here.
    left_ = parent.left() + placed.x0;
    top_ = parent.top() + placed.y0;
}

void ibWindowSurface::clear(int colour)
{
    clear_surface(surface_.get(), colour, 0);
}

void ibWindowSurface::clear_depth()
{
    clear_depth_buffer(surface_.get());
}

void ibWindowSurface::make_target()
{
    set_render_target(surface_.get());
}

void ibWindowSurface::present()
{
    present_surface(surface_.get());
}

void ibWindowSurface::hline(int y, int x0, int x1, int colour)
{
    draw_hline(surface_.get(), y, x0, x1, colour, 0);
}

void ibWindowSurface::vline(int x, int y0, int y1, int colour)
{
    draw_vline(surface_.get(), x, y0, y1, colour, 0);
}

void ibWindowSurface::draw_mask(const ibMask* mask, int x, int y)
{
    // The cast is needed because blit_mask takes a mutable mask while the window interface passes
    // a const one.
    blit_mask(surface_.get(), x, y, const_cast<ibMask*>(mask), 0);
}

namespace {

class DisplayWidgetPaint final : public itPaint {
public:
    // The leading :: picks the free function; without it the method would call itself. A null font
    // or text needs no test here, as that function returns 0 for it.
    int text_width(const ibFont* font, const char* text) override { return ::text_width(font, text); }
    int font_height(const ibFont* font) override { return font ? font->glyphHeight : 0; }
    int font_cell_width(const ibFont* font) override { return font ? font->cellWidth : 0; }
    int font_char_width(const ibFont* font, int ch) override { return font ? ::font_char_width(font, ch) : 0; }
    int font_string_width(const ibFont* font, const char* text, int n) override
    {
        return font ? ::font_string_width(font, text, n) : 0;
    }
    void image_size(const ibImage* image, int& w, int& h) override
    {
        // Both outputs are written even for a null image, so the caller reads 0 by 0 and not stale
        // values.
        w = image ? image->width : 0;
        h = image ? image->height : 0;
    }
    void mask_size(const ibMask* mask, int& w, int& h) override
    {
        w = mask ? mask->width : 0;
        h = mask ? mask->height : 0;
    }
    int surface_width(const ibSurface* s) override { return s ? s->width : 0; }
    int surface_height(const ibSurface* s) override { return s ? s->height : 0; }
    // A null surface gives 0, the same value as kDrawSolid.
    int set_draw_mode(ibSurface* s, int mode) override { return s ? s->set_draw_mode(mode) : 0; }
    void set_blend(ibSurface* s, float blend) override
    {
        if (s)
            s->blend = blend;
    }
    void set_tint(ibSurface* s, int colour) override
    {
        // Only the low eight bits are kept, so 300 becomes 44.
        if (s)
            s->tint = static_cast<uint8_t>(colour);
    }
    void fill_rect(ibSurface* s, int x0, int y0, int x1, int y1, int colour) override
    {
        // The final 0 passes colour as an ordinary colour; draw_background_strip passes 1 when it
        // already holds a pixel value.
        if (s)
            ::fill_rect(s, ibRect{x0, y0, x1, y1}, colour, 0);
    }
    void draw_hline(ibSurface* s, int y, int x0, int x1, int colour) override
    {
        if (s)
            ::draw_hline(s, y, x0, x1, colour, 0);
    }
    void draw_vline(ibSurface* s, int x, int y0, int y1, int colour) override
    {
        if (s)
            ::draw_vline(s, x, y0, y1, colour, 0);
    }
    void tile_image(ibSurface* s, int x0, int y0, int x1, int y1, const ibImage* image) override
    {
        if (s && image)
            ::tile_image(s, ibRect{x0, y0, x1, y1}, image);
    }
    void draw_image(ibSurface* s, int x, int y, const ibImage* image) override
    {
        if (s && image)
            ::draw_image(s, x, y, image);
    }
    void blit_mask(ibSurface* s, int x, int y, const ibMask* mask) override
    {
        if (s && mask)
            ::blit_mask(s, x, y, const_cast<ibMask*>(mask), 0);
    }
    void draw_text(ibSurface* s, int x, int y, const ibFont* font, const char* text, int colour) override
    {
        // Only the surface is tested: draw_text_limited, which draw_text ends in, returns on a
        // null font or text.
        if (s)
            ::draw_text(s, x, y, font, text, colour);
    }
    void draw_text_limited(ibSurface* s, int x, int y, int maxWidth, const ibFont* font, const char* text,
                           int colour) override
    {
        if (s)
            ::draw_text_limited(s, x, y, maxWidth, font, text, colour);
    }
    void present(ibSurface* s) override
    {
        if (s)
            present_surface(s);
    }
    void end_begin_scene() override
    {
        // The scene in progress has to be closed before the next one is opened.
        device_end_scene();
        device_begin_scene();
    }
};

// One object serves the whole program, so the pointer given to it_set_paint stays valid until
// static objects are destroyed.
DisplayWidgetPaint paint;

// Sub-windows of display surfaces are child viewports; anything else gets the engine's view.
std::unique_ptr<vrWindowSurface> display_sub_surface(vrWindowSurface* parent, const itRect& r, uint32_t flags)
{
    // A null parent fails the cast as well and takes the engine's path. The corners are copied one
    // by one because the two rectangle types differ.
    if (auto* display = dynamic_cast<ibWindowSurface*>(parent))
        return std::make_unique<ibWindowSurface>(*display, ibRect{r.x0, r.y0, r.x1, r.y1}, flags);
    return make_view_sub_surface(parent, r, flags);
}

}  // namespace

itPaint& display_widget_paint()
{
    return paint;
}

void install_widget_display_services()
{
    it_set_paint(&paint);
    set_sub_surface_maker(&display_sub_surface);
}
