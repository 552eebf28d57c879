// Colour conversion and translucency tables shared by the 2D drawing routines.
#pragma once

#include <cstdint>

#include "display/palette.h"
#include "display/surface.h"

namespace draw_detail {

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

}  // namespace draw_detail
