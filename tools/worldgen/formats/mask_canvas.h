// A 2D picture painted for a mask file: it starts out uncovered, and whatever is drawn on it
// becomes covered (the mask's solid runs); the rest stays transparent.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/worldgen/formats/picture.h"

namespace worldgen {

// A mask ready to be written, under the name the game looks it up by ("m\\game_p.msk").
struct MenuMask {
    std::string name;
    Picture picture;
    std::vector<bool> covered;
};

struct Canvas {
    static constexpr Colour kClear{-1, -1, -1};
    Picture picture;
    Canvas(int w, int h) : picture(w, h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture.at(x, y) = kClear;
    }
    void put(int x, int y, Colour c) {
        if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height()) picture.at(x, y) = c;
    }
    MenuMask take(std::string name) {
        std::vector<bool> covered(static_cast<size_t>(picture.width() * picture.height()));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const Colour& c = picture.at(x, y);
                covered[static_cast<size_t>(y * picture.width() + x)] = c.r != kClear.r || c.g != kClear.g || c.b != kClear.b;
            }
        return {std::move(name), std::move(picture), std::move(covered)};
    }
};

}  // namespace worldgen
