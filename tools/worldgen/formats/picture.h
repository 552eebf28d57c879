// A true-colour picture that the procedural painters draw into before it is written as a
// texture (colour-mapped to the common palette, or 16-bit).
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/palette.h"

namespace worldgen {

struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Colour scale(Colour a, double s) { return {a.r * s, a.g * s, a.b * s}; }
// A colour component rounded into a byte, 0..255.
inline uint8_t colour_byte(double v) {
    const long c = std::lround(v);
    return static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

class Picture {
public:
    Picture(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width * height)) {}
    int width() const { return width_; }
    int height() const { return height_; }
    Colour& at(int x, int y) { return pixels_[static_cast<size_t>(y * width_ + x)]; }
    const Colour& at(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
    // Wrapping access for tiling painters.
    Colour& wrap(int x, int y) {
        x %= width_;
        y %= height_;
        return at(x < 0 ? x + width_ : x, y < 0 ? y + height_ : y);
    }
    void fill_rect(int x0, int y0, int x1, int y1, Colour c);
    // Half-size picture (2x2 box filter); sides must be even.
    Picture half() const;

    // Palette indices, top row first, with a light ordered dither so ramps do not band.
    // Only palette entries up to `last_entry` are used.
    std::vector<uint8_t> indices(const Palette& palette, bool dither = true, int last_entry = 255) const;
    // 16-bit 555 pixels (bit 15 clear), top row first.
    std::vector<uint16_t> pixels555() const;

private:
    int width_, height_;
    std::vector<Colour> pixels_;
};

}  // namespace worldgen
