// Silhouettes of distant conifers: a dark trunk under a layered cone of hazy green.
#include "tools/worldgen/textures/sprites.h"

#include <cmath>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/random.h"

namespace worldgen {

std::vector<TreeSilhouette> paint_tree_silhouettes() {
    std::vector<TreeSilhouette> out;
    Random random(700);  // the same silhouettes in every world
    for (int h : kSilhouetteHeights) {
        const int w = h / 2 + 1;
        TreeSilhouette s{"tree" + std::to_string(h) + ".msk", Picture(w, h), std::vector<bool>(size_t(w * h), false)};
        // The smallest is all crown: a trunk of one pixel reads as a post.
        const int trunk = h < 8 ? 0 : h / 8;
        const double centre = (w - 1) / 2.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double t = (y + 0.5) / (h - trunk);  // 0 at the tip, 1 at the crown's foot
                // Three tiers: each widens downwards, then steps in again.
                const double tier = std::fmod(t * 3.0, 1.0);
                const double half = t < 1.0 ? (0.18 + 0.82 * t) * (0.7 + 0.3 * tier) * (w / 2.0) : 0.0;
                const double dx = std::fabs(x - centre);
                size_t at = size_t(y * w + x);
                if (t < 1.0 && dx <= half) {
                    // Lit from the upper left, hazed towards the sky.
                    const double light = 0.75 + 0.35 * (centre - x) / (w / 2.0) + random.range(-0.08, 0.08);
                    s.picture.at(x, y) = scale(mix(Colour{44, 96, 40}, Colour{120, 146, 150}, 0.2), light);
                    s.covered[at] = true;
                } else if (t >= 1.0 && dx <= std::max(0.5, w / 10.0)) {
                    s.picture.at(x, y) = Colour{70, 56, 44};
                    s.covered[at] = true;
                }
            }
        out.push_back(std::move(s));
    }
    return out;
}

TreeSilhouette paint_flare() {
    const int side = 9;
    TreeSilhouette s{"flare.msk", Picture(side, side), std::vector<bool>(size_t(side * side), false)};
    const double c = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            // A white-hot core in a warm halo, with short rays along the axes.
            const bool ray = (x == side / 2 || y == side / 2) && r <= 1.0;
            if (r > 0.7 && !ray) continue;
            s.picture.at(x, y) = mix(Colour{255, 250, 230}, Colour{255, 200, 90}, clamp01(r));
            s.covered[size_t(y * side + x)] = true;
        }
    return s;
}

}  // namespace worldgen
