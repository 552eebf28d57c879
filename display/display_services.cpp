// The display device as the system application's display services.
#include "display/display_services.h"

#include "display/device.h"
#include "display/raster_fill.h"
#include "display/render_context.h"
#include "display/text.h"
#include "display/widget_paint.h"
#include "engine/diagnostics.h"

namespace {

// The rasterizer's 16-bit tables are indexed by 15-bit colour: it must know how the screen packs
// a 16-bit pixel, or every table lookup on a 555 screen mixes red into green.
void follow_screen_layout() { set_raster_565(screen_image_format() == kFormat565 ? 1 : 0); }

}  // namespace

bool DisplayDeviceServices::check_mode(int xres, int yres, int cres, uint32_t flags)
{
    return enumerate_directdraw(xres, yres, cres, flags, nullptr) == 1;
}

void DisplayDeviceServices::set_display_params(int xres, int yres, int cres, int stereo, int xstretch, int ystretch)
{
    if (started_) {
        // A later call is a mode switch: the driver stays, the frame follows the size.
        change_display_mode(xres, yres, cres, -1);
        ::set_display_params(xres, yres, cres, stereo, xstretch, ystretch);
        follow_screen_layout();
        return;
    }
    started_ = true;
    select_texture_format(cres, -1);
    ::set_display_params(xres, yres, cres, stereo, xstretch < 1 ? 1 : xstretch, ystretch < 1 ? 1 : ystretch);
    create_gdi_palette();
    use_platform_presenter();
    set_display_shutdown(display_shutdown);
    follow_screen_layout();
}

void DisplayDeviceServices::open_display(uint32_t flags)
{
    ::open_display(flags);
    follow_screen_layout();
}

void DisplayDeviceServices::change_display_mode(int xres, int yres, int cres, uint32_t flags)
{
    if (started_)
        ::change_display_mode(xres, yres, cres, int(flags));
}

std::unique_ptr<vrWindowSurface> DisplayDeviceServices::create_root_surface(int width, int height, int cres,
                                                                            uint32_t flags)
{
    // The windowed and full-screen drivers draw into their back buffer; the
    // software driver into a memory frame of its own.
    uint32_t surfaceFlags = flags & 0x4000u;
    // A hardware device draws through the surface's viewport.
    if (display_device().d3dTextures)
        surfaceFlags |= 0x1000u;
    else if (display_driver_kind() != kDriverSoftware)
        surfaceFlags |= 0x0200u;
    return std::make_unique<ibWindowSurface>(width, height, cres, surfaceFlags);
}

void DisplayDeviceServices::draw_text(vrWindowSurface* surface, int x, int y, ibFont* font, const char* text,
                                      int colour)
{
    if (surface)
        ::draw_text(surface->surface(), x, y, font, text, colour);
}

uint32_t DisplayDeviceServices::render_options() { return renderOptions; }

void DisplayDeviceServices::begin_scene() { device_begin_scene(); }

void DisplayDeviceServices::end_scene() { device_end_scene(); }

std::unique_ptr<vrDisplayServices> make_display_services() { return std::make_unique<DisplayDeviceServices>(); }
