// The installed drawing services of the widget toolkit, with a do-nothing default.
#include "engine/widgets/widget_paint.h"

namespace {

// Used until the display layer installs its services: measures nothing, draws nothing.
class NullPaint final : public itPaint {
public:
    int text_width(const ibFont*, const char*) override { return 0; }
    int font_height(const ibFont*) override { return 0; }
    int font_cell_width(const ibFont*) override { return 0; }
    int font_char_width(const ibFont*, int) override { return 0; }
    int font_string_width(const ibFont*, const char*, int) override { return 0; }
    // The outputs are written even here, so callers can use both sizes without setting them first.
    void image_size(const ibImage*, int& w, int& h) override { w = h = 0; }
    void mask_size(const ibMask*, int& w, int& h) override { w = h = 0; }
    int surface_width(const ibSurface*) override { return 0; }
    int surface_height(const ibSurface*) override { return 0; }
    int set_draw_mode(ibSurface*, int) override { return 0; }
    void set_blend(ibSurface*, float) override {}
    void set_tint(ibSurface*, int) override {}
    void fill_rect(ibSurface*, int, int, int, int, int) override {}
    void draw_hline(ibSurface*, int, int, int, int) override {}
    void draw_vline(ibSurface*, int, int, int, int) override {}
    void tile_image(ibSurface*, int, int, int, int, const ibImage*) override {}
    void draw_image(ibSurface*, int, int, const ibImage*) override {}
    void blit_mask(ibSurface*, int, int, const ibMask*) override {}
    void draw_text(ibSurface*, int, int, const ibFont*, const char*, int) override {}
    void draw_text_limited(ibSurface*, int, int, int, const ibFont*, const char*, int) override {}
    void present(ibSurface*) override {}
};

NullPaint nullPaint;
// Never null: it starts at the default and it_set_paint() replaces null with the default, so
// it_paint() can dereference it unchecked.
itPaint* installed = &nullPaint;

}  // namespace

// The services are not owned: the caller keeps the object alive for as long as it is installed.
// The result can be passed back later to restore the earlier services, even when that was the
// built-in default.
itPaint* it_set_paint(itPaint* paint)
{
    itPaint* previous = installed;
    installed = paint ? paint : &nullPaint;
    return previous;
}

// The reference names the services installed at this moment. One kept across it_set_paint() would
// go on using the old ones, so fetch it anew for each drawing.
itPaint& it_paint()
{
    return *installed;
}
