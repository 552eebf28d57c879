// Packing and unpacking of screen pixels in the current 16- or 32-bit layout.
#pragma once

#include <cstdint>

// The layout follows the display device's current16Layout: 2 = 565, 3 = 555,
// 6 = 32-bit x8r8g8b8; any other layout packs to 0.
uint32_t pack_rgb16(uint32_t r, uint32_t g, uint32_t b);
uint32_t red_of_pixel(uint32_t p);
uint32_t green_of_pixel(uint32_t p);
uint32_t blue_of_pixel(uint32_t p);

// A picture's pixel, stored in the picture's own format (565, 555 or an x8r8g8b8 word), as a pixel
// of the current layout: a device that takes 555 textures on a 565 screen keeps its pictures in
// 555. Palette indices, and pixels already in the layout, come back as they are.
uint32_t pixel_in_current_layout(uint32_t p, int format);

// The 15-bit colour (5 bits each of red, green and blue) that indexes the
// 16-bit tables, for a pixel of the given 16-bit layout.
inline uint32_t pixel_to_index15(uint32_t p, int layout)
{
    if (layout == 2)
        return ((p >> 1) & 0x7FE0u) | (p & 0x1Fu);
    return p & 0x7FFFu;
}
