// The drawing and font services the widget toolkit draws with, installed by the display layer.
#pragma once

struct ibSurface;
struct ibFont;
struct ibImage;
struct ibMask;

// The toolkit lives below the display layer, so it reaches surfaces, fonts and pictures only
// through this seam; the display layer installs the implementation at start (it_set_paint).
class itPaint {
public:
    virtual ~itPaint() = default;

    // Bitmap-font measures.
    virtual int text_width(const ibFont* font, const char* text) = 0;
    virtual int font_height(const ibFont* font) = 0;
    virtual int font_cell_width(const ibFont* font) = 0;
    virtual int font_char_width(const ibFont* font, int ch) = 0;
    virtual int font_string_width(const ibFont* font, const char* text, int n) = 0;

    // Picture sizes (0 x 0 for a null picture).
    virtual void image_size(const ibImage* image, int& w, int& h) = 0;
    virtual void mask_size(const ibMask* mask, int& w, int& h) = 0;

    // Surface drawing state.
    virtual int surface_width(const ibSurface* surface) = 0;
    virtual int surface_height(const ibSurface* surface) = 0;
    virtual int set_draw_mode(ibSurface* surface, int mode) = 0;  // returns the previous mode
    virtual void set_blend(ibSurface* surface, float blend) = 0;
    virtual void set_tint(ibSurface* surface, int colour) = 0;

    // 2D primitives; colours are palette indexes.
    virtual void fill_rect(ibSurface* surface, int x0, int y0, int x1, int y1, int colour) = 0;
    virtual void draw_hline(ibSurface* surface, int y, int x0, int x1, int colour) = 0;
    virtual void draw_vline(ibSurface* surface, int x, int y0, int y1, int colour) = 0;
    virtual void tile_image(ibSurface* surface, int x0, int y0, int x1, int y1, const ibImage* image) = 0;
    virtual void draw_image(ibSurface* surface, int x, int y, const ibImage* image) = 0;
    virtual void blit_mask(ibSurface* surface, int x, int y, const ibMask* mask) = 0;
    virtual void draw_text(ibSurface* surface, int x, int y, const ibFont* font, const char* text,
                           int colour) = 0;
    virtual void draw_text_limited(ibSurface* surface, int x, int y, int maxWidth, const ibFont* font,
                                   const char* text, int colour) = 0;

    // With a 3D device, 2D drawing must land after the 3D drawing queued before it.
    virtual void end_begin_scene() {}
    // Shows a finished picture of a window surface.
    virtual void present(ibSurface* surface) = 0;
};

// Installs the display layer's services; returns the previous ones. Without any, the toolkit
// measures every text as empty and draws nothing.
itPaint* it_set_paint(itPaint* paint);
itPaint& it_paint();
