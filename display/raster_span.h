// Per-pixel loops of the polygon filler, one per pixel size, depth test and colour operation.
#pragma once

#include <cstdint>

#include "display/raster_fill.h"

// State of one span or perspective run, in the loops' own formats.
struct SpanArgs {
    uint8_t* dst = nullptr;      // first pixel
    int n = 0;                   // pixels
    uint32_t u = 0, du = 0;      // texel column in the top sizeShift bits
    uint32_t v = 0, dv = 0;      // texel row in the top sizeShift bits
    uint32_t z = 0, dz = 0;      // q << 7: the depth value is the top 16 bits
    uint16_t* zb = nullptr;      // depth word of the first pixel, or null without depth
    int32_t sh = 0, dsh = 0;     // shade, 20 fraction bits: the integer part picks the intensity table
    const uint8_t* table = nullptr;  // translation table (fog or light), null for none
    uint32_t fogWord = 0;        // 32-bit pages: fog amount (top byte) and fog pixel
};

using TextureLoop = void (*)(const SpanArgs&, const RasterJob&);
using ColourLoop = void (*)(const SpanArgs&, const RasterJob&);

// Chosen once per polygon from the job (pixel size, depth, key, fog or light table) and the shading.
// table: a translation table (or, on 32-bit pages, the fog word) is supplied with every span.
TextureLoop select_texture_loop(const RasterJob& job, bool shaded, bool table);
ColourLoop select_colour_loop(const RasterJob& job, bool gouraud, bool table);

// The 15-bit colour of a 16-bit pixel in the layout chosen by set_raster_565.
uint32_t raster_index15(uint32_t pixel);
