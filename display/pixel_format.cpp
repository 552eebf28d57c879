// Packing and unpacking of screen pixels by the display device's current layout.
#include "display/pixel_format.h"

#include "display/device.h"

// Converts colours to and from screen pixels, reading the device's current16Layout afresh on each
// call, so a pixel must be unpacked under the layout it was packed in. pixel_in_current_layout
// instead splits a pixel by the format passed in and rebuilds it for the device, through
// pack_rgb16 for the 16-bit layouts. An unhandled layout yields 0 from packing and channel reads,
// but leaves a converted pixel unchanged.
uint32_t pack_rgb16(uint32_t r, uint32_t g, uint32_t b)
{
    r &= 0xFF;
    g &= 0xFF;
    b &= 0xFF;
    switch (display_device().current16Layout) {
    case kFormat565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case kFormat555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    default: return 0;
    }
}

uint32_t red_of_pixel(uint32_t p)
{
    switch (display_device().current16Layout) {
    // The low three bits stay zero, so full red reads as 248, not 255.
    case kFormat555: return ((p >> 10) & 0x1F) << 3;
    case kFormat565: return ((p >> 11) & 0x1F) << 3;
    case kFormat24: return (p >> 16) & 0xFF;
    default: return 0;
    }
}

uint32_t green_of_pixel(uint32_t p)
{
    switch (display_device().current16Layout) {
    case kFormat555: return ((p >> 5) & 0x1F) << 3;
    case kFormat565: return ((p >> 5) & 0x3F) << 2;
    case kFormat24: return (p >> 8) & 0xFF;
    default: return 0;
    }
}

uint32_t blue_of_pixel(uint32_t p)
{
    switch (display_device().current16Layout) {
    case kFormat555:
    case kFormat565: return (p & 0x1F) << 3;
    case kFormat24: return p & 0xFF;
    default: return 0;
    }
}

uint32_t pixel_in_current_layout(uint32_t p, int format)
{
    const int layout = display_device().current16Layout;
    if (format == layout || (format == kFormat32 && layout == kFormat24))
        return p;
    // The channels widened to 8 bits with their top bits repeated below, so white stays white.
    auto widen = [](uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    uint32_t r, g, b;
    switch (format) {
    // Full 5-bit red 31 widens to 248 | 7 = 255, full 6-bit green 63 to 252 | 3 = 255.
    case kFormat565: r = widen(p >> 11 & 0x1F, 5), g = widen(p >> 5 & 0x3F, 6), b = widen(p & 0x1F, 5); break;
    case kFormat555: r = widen(p >> 10 & 0x1F, 5), g = widen(p >> 5 & 0x1F, 5), b = widen(p & 0x1F, 5); break;
    case kFormat24:
    case kFormat32: r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF; break;
    default: return p;
    }
    switch (layout) {
    case kFormat565:
    case kFormat555: return pack_rgb16(r, g, b);
    // pack_rgb16 returns 0 for this layout, so the word is built here.
    case kFormat24: return r << 16 | g << 8 | b;
    default: return p;
    }
}
