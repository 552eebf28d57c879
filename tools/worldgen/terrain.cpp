// The land around the circuit.
#include "tools/worldgen/terrain.h"

#include <algorithm>
#include <cmath>

namespace worldgen {

namespace {
// Computes the ground's height and cover at a point on demand. The constructor fixes the bounds
// and the hills; natural() sums noise, hills and the rim from them, and height() blends that into
// the shoulder along the road. The track is held by reference, so it must outlive the terrain.
constexpr double kMargin = 300.0;   // land beyond the circuit's extent
constexpr double kRimWidth = 140.0;  // the rising ground at the edge of the world
constexpr double kRimHeight = 55.0;
constexpr double kFlatTo = 24.0, kBlendTo = 60.0;  // the shoulder along the road
}  // namespace

Terrain::Terrain(const Track& track, uint64_t seed) : track_(track), noise_(seed), patches_(seed + 1) {
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const Station& st : track.stations()) {
        x0 = std::min(x0, st.centre.x);
        y0 = std::min(y0, st.centre.y);
        x1 = std::max(x1, st.centre.x);
        y1 = std::max(y1, st.centre.y);
    }
    // Whole cells, so the grid ends exactly on the bounds.
    auto snap_down = [](double v) { return std::floor(v / kCell) * kCell; };
    auto snap_up = [](double v) { return std::ceil(v / kCell) * kCell; };
    // Rounding goes outward, so the margin is never cut: stations from x = -112 to 82 give bounds
    // of -420 to 400.
    bounds_ = {snap_down(x0 - kMargin), snap_down(y0 - kMargin), snap_up(x1 + kMargin), snap_up(y1 + kMargin)};

    // Hills placed clear of the road.
    Random random(seed + 2);
    // The attempts are capped, so a road that fills the land may leave fewer than seven hills, or
    // none.
    for (int attempt = 0; attempt < 200 && hills_.size() < 7; ++attempt) {
        const Hill h{random.range(bounds_.x0 + 100, bounds_.x1 - 100), random.range(bounds_.y0 + 100, bounds_.y1 - 100),
                     random.range(14, 34), random.range(70, 140)};
        double d = 0;
        track.nearest(h.x, h.y, &d);
        if (d > h.radius + 40) hills_.push_back(h);
    }
}

double Terrain::natural(double x, double y) const {
    double h = 14.0 * (noise_.fractal(x / 320.0, y / 320.0, 4) - 0.5);
    for (const Hill& hill : hills_) {
        const double r2 = ((x - hill.x) * (x - hill.x) + (y - hill.y) * (y - hill.y)) / (hill.radius * hill.radius);
        // At the hill's radius exp(-2.2) still leaves about 11% of its height, which is why hills
        // keep a further 40 m from the road.
        h += hill.height * std::exp(-2.2 * r2);
    }
    const double edge = std::min({x - bounds_.x0, bounds_.x1 - x, y - bounds_.y0, bounds_.y1 - y});
    // The reversed range makes the rim grow outward, from nothing 140 m inside the bounds to its
    // full height on them.
    h += kRimHeight * smoothstep(kRimWidth, 0.0, edge) *
         (0.75 + 0.5 * noise_.at(x / 90.0 + 40.0, y / 90.0 + 40.0));
    return h;
}

double Terrain::height(double x, double y) const {
    double d = 0;
    const Station& st = track_.stations()[track_.nearest(x, y, &d)];
    const double shoulder = st.centre.z - road::kShoulderDrop;
    // With the road at 10 and natural ground at 15, the shoulder is 9, and 42 m out, halfway
    // through the blend, the ground is 12.
    return shoulder + (natural(x, y) - shoulder) * smoothstep(kFlatTo, kBlendTo, d);
}

int Terrain::cover(double x, double y) const {
    return patches_.fractal(x / 60.0, y / 60.0, 3) > 0.66 ? 1 : 0;
}

}  // namespace worldgen
