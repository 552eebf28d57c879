// A true-colour picture, and its reduction to palette indices or 16-bit pixels.
#include "tools/worldgen/formats/picture.h"

#include <cmath>

namespace worldgen {

// Fills, shrinks and converts a picture whose components are doubles in row order. Rounding and
// clamping to bytes wait until indices or pixels555, which leave the picture unchanged. fill_rect
// excludes x1 and y1 and clips each pixel, so a rectangle may hang over the edges.
void Picture::fill_rect(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x >= 0 && y >= 0 && x < width_ && y < height_) at(x, y) = c;
}

// Averages the unrounded doubles, so repeated halving builds up no byte rounding error.
Picture Picture::half() const {
    Picture out(width_ / 2, height_ / 2);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const Colour& a = at(2 * x, 2 * y);
            const Colour& b = at(2 * x + 1, 2 * y);
            const Colour& c = at(2 * x, 2 * y + 1);
            const Colour& d = at(2 * x + 1, 2 * y + 1);
            out.at(x, y) = {(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4, (a.b + b.b + c.b + d.b) / 4};
        }
    }
    return out;
}

std::vector<uint8_t> Picture::indices(const Palette& palette, bool dither, int last_entry) const {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> out(pixels_.size());
    // Undithered pictures come in runs of one colour: a run is looked up once.
    const Colour* last = nullptr;
    uint8_t last_index = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Colour& c = at(x, y);
            // Dithering shifts the colour from pixel to pixel, so a run can share one index only
            // without it.
            if (!dither && last && c.r == last->r && c.g == last->g && c.b == last->b) {
                out[static_cast<size_t>(y * width_ + x)] = last_index;
                continue;
            }
            // The offset runs from -4.5 to 4.5 and averages zero over each 4x4 tile. All three
            // components get the same offset.
            const double d = dither ? (bayer[y & 3][x & 3] - 7.5) * 0.6 : 0.0;
            last_index = palette.nearest(colour_byte(c.r + d), colour_byte(c.g + d), colour_byte(c.b + d), last_entry);
            last = &c;
            out[static_cast<size_t>(y * width_ + x)] = last_index;
        }
    }
    return out;
}

std::vector<uint16_t> Picture::pixels555() const {
    std::vector<uint16_t> out(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Colour& c = pixels_[i];
        // The low three bits are dropped, not rounded: (255, 128, 0) becomes 31, 16, 0, packed as
        // 0x7E00.
        out[i] = static_cast<uint16_t>(((colour_byte(c.r) >> 3) << 10) | ((colour_byte(c.g) >> 3) << 5) | (colour_byte(c.b) >> 3));
    }
    return out;
}

}  // namespace worldgen
