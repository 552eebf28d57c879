// Bitmap files: the 14-byte file header, the 40-byte information header and the pixel rows.
#include "tools/worldgen/formats/bitmap_file.h"

#include <cmath>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

std::vector<uint8_t> bitmap_file(const Picture& picture) {
    const uint32_t w = static_cast<uint32_t>(picture.width()), h = static_cast<uint32_t>(picture.height());
    const uint32_t stride = (w * 3 + 3) / 4 * 4;
    const uint32_t pixels_at = 14 + 40;
    Bytes b;
    b.u8('B');
    b.u8('M');
    b.u32(pixels_at + stride * h);  // file size
    b.u32(0);                       // reserved
    b.u32(pixels_at);
    b.u32(40);  // information header size
    b.u32(w);
    b.u32(h);  // positive: bottom row first
    b.u16(1);  // planes
    b.u16(24);
    b.u32(0);  // uncompressed
    b.u32(stride * h);
    b.u32(2835);  // 72 dots per inch
    b.u32(2835);
    b.u32(0);  // colours used
    b.u32(0);  // colours important
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const Colour& c = picture.at(static_cast<int>(x), static_cast<int>(y));
            b.u8(colour_byte(c.b));
            b.u8(colour_byte(c.g));
            b.u8(colour_byte(c.r));
        }
        b.zeros(stride - w * 3);
    }
    return b.data();
}

}  // namespace worldgen
