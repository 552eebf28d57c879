// Mask files (.msk).
#include "tools/worldgen/formats/mask_file.h"

#include <algorithm>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

// Codes a picture row by row from two parallel views of it: the coverage flags decide where runs
// begin and end, and the palette indices supply the bytes of covered runs. Both are addressed as y
// * w + x, so covered needs one entry per pixel.
std::vector<uint8_t> mask_file(const Picture& picture, const std::vector<bool>& covered, const Palette& palette,
                               bool kept) {
    const int w = picture.width(), h = picture.height();
    const std::vector<uint8_t> index = picture.indices(palette, false);
    Bytes out;
    if (kept)
        out.tag("MSKR");
    else
        out.tag("MASK");
    out.u16(static_cast<uint16_t>(w));
    out.u16(static_cast<uint16_t>(h));
    for (const Rgb& c : palette.colours()) {
        out.u8(c.r);
        out.u8(c.g);
        out.u8(c.b);
    }
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            const size_t at = static_cast<size_t>(y * w + x);
            const bool solid = covered[at];
            // The count has only seven bits, so a row of 300 covered pixels becomes runs of 127,
            // 127 and 46.
            int n = 1;
            while (x + n < w && n < 127 && covered[at + static_cast<size_t>(n)] == solid) ++n;
            if (solid) {
                out.u8(static_cast<uint8_t>(n));
                for (int i = 0; i < n; ++i) out.u8(index[at + static_cast<size_t>(i)]);
            } else {
                out.u8(static_cast<uint8_t>(0x80 | n));
            }
            x += n;
        }
    }
    return out.data();
}

}  // namespace worldgen
