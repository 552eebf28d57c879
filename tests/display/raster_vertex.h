// A screen vertex for the polygon filler from plain numbers: pixels, depth, texels and intensity row.
#pragma once

#include <cstdint>

#include "display/raster_fill.h"

inline RasterVertex vtx(double x, double y, double depth = 1.0, double u = 0.0, double v = 0.0, double shade = 0.0)
{
    RasterVertex r;
    r.x = static_cast<int32_t>(x * (1 << 20));
    r.y = static_cast<int32_t>(y * (1 << 20));
    r.q = static_cast<int32_t>(16777215.0 / depth);
    r.u = static_cast<int32_t>(u * 65536.0);
    r.v = static_cast<int32_t>(v * 65536.0);
    r.shade = static_cast<int32_t>(shade * (1 << 20));
    return r;
}
