// Colour conversion, translucency tables and pixel access shared by the 2D drawing routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/device.h"
#include "display/hardware.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/surface.h"

namespace draw_detail {

// How a run is drawn under the surface's draw mode and blend factor.
enum class Ink { none, solid, translucent };

inline Ink ink_of(const ibSurface& s)
{
    if (s.drawMode != kDrawTranslucent)
        return Ink::solid;
    if (s.blend == 1.0f)
        return Ink::solid;
    if (s.blend <= 0.0f)
        return Ink::none;
    return Ink::translucent;
}

// The address of pixel x, y of a memory surface's page.
inline uint8_t* pixel_address(const ibSurface& s, int x, int y)
{
    return s.page() + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(s.bytesPerPixel);
}

// Stores a converted pixel of bpp bytes.
inline void put_pixel(uint8_t* p, int bpp, uint32_t pixel)
{
    if (bpp == 1)
        *p = uint8_t(pixel);
    else if (bpp == 2) {
        uint16_t v = uint16_t(pixel);
        std::memcpy(p, &v, 2);
    } else if (bpp == 4)
        std::memcpy(p, &pixel, 4);
}

// The pixel for a colour argument; false when a palette is needed and missing.
inline bool convert_colour(const ibSurface& s, int colour, int flag, uint32_t& out)
{
    if (flag) {
        out = uint32_t(colour);
        return true;
    }
    if (s.bytesPerPixel <= 1) {
        out = uint32_t(colour) & 0xFF;
        return true;
    }
    const ibPalette* p = s.root_palette();
    if (!p)
        return false;
    out = p->pixel_value(colour);
    return true;
}

// The opacity table for the surface's blend factor, in the form its pixels
// need (8-bit tables for 1-byte surfaces, 16-bit for 2-byte ones); null when
// the root palette has none. rows receives the number of source colours.
inline const uint8_t* opacity_for(const ibSurface& s, int& rows)
{
    rows = 0;
    const ibPalette* p = s.root_palette();
    if (!p)
        return nullptr;
    int want = s.bytesPerPixel == 1 ? 1 : s.bytesPerPixel == 2 ? 2 : 0;
    if (p->tableFormat != want)
        return nullptr;
    rows = p->blendSources;
    return p->opacity_table(int(float(p->opacityCount) * s.blend));
}

// The highest byte of a run of source pixels (their rows in a table).
inline int max_byte(const uint8_t* p, int n)
{
    uint8_t m = 0;
    for (int i = 0; i < n; ++i)
        m = p[i] > m ? p[i] : m;
    return m;
}

// The hardware device that draws a surface, or null for memory surfaces (and
// for device surfaces while no device is open: they draw nothing).
inline HardwareDevice* device_of(const ibSurface& s)
{
    DisplayDevice& d = display_device();
    return s.is_hardware() && d.hardwareOpen ? d.hardware : nullptr;
}

// The vertex colour for a device: the palette entry's colour (flag 0, a root
// palette needed) or the channels of a pixel value, with alpha 255, or
// (1 - blend) x 255 when drawing translucent.
inline bool device_colour(const ibSurface& s, int colour, int flag, uint32_t& argb)
{
    uint32_t r, g, b;
    if (flag == 0) {
        const ibPalette* p = s.root_palette();
        if (!p)
            return false;
        const uint8_t* c = p->colours[colour & 0xFF];
        r = c[0];
        g = c[1];
        b = c[2];
    } else {
        r = red_of_pixel(uint32_t(colour));
        g = green_of_pixel(uint32_t(colour));
        b = blue_of_pixel(uint32_t(colour));
    }
    uint32_t alpha = s.drawMode == kDrawTranslucent ? uint32_t((1.0f - s.blend) * 255.0f) : 0xFFu;
    argb = (alpha << 24) | (r << 16) | (g << 8) | b;
    return true;
}

}  // namespace draw_detail

int clip_line_edge(int edge, int bound, int* xa, int* ya, int* xb, int* yb);

// The pixels of a solid line on a width x height surface, clipped to it, as the memory surfaces
// draw them (and the device's lines copy): the ends are ordered left to right, and each step
// takes whichever of the straight and the diagonal step keeps the error smaller (the diagonal on
// a tie). put(x, y) is called for each pixel.
template <class Put>
void walk_line(int width, int height, int x0, int y0, int x1, int y1, Put put)
{
    if (width <= 0 || height <= 0)
        return;
    if (clip_line_edge(0, 0, &x0, &y0, &x1, &y1) || clip_line_edge(1, 0, &x0, &y0, &x1, &y1) ||
        clip_line_edge(2, width - 1, &x0, &y0, &x1, &y1) || clip_line_edge(3, height - 1, &x0, &y0, &x1, &y1))
        return;
    if (x0 > x1) {
        int t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
    }
    const int dx = x1 - x0, dy = y1 >= y0 ? y1 - y0 : y0 - y1, sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    int x = x0, y = y0, err = 0;
    auto magnitude = [](int v) { return v < 0 ? -v : v; };
    while (x <= x1 && magnitude(y - y0) <= dy) {
        put(x, y);
        const int straight = xMajor ? err - dy : err + dx;
        const int diagonal = err + dx - dy;
        if (magnitude(diagonal) <= magnitude(straight)) {
            ++x;
            y += sy;
            err = diagonal;
        } else if (xMajor) {
            ++x;
            err = straight;
        } else {
            y += sy;
            err = straight;
        }
    }
}
