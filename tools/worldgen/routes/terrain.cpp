// The land of a route.
#include "tools/worldgen/routes/terrain.h"

#include <algorithm>
#include <cmath>

namespace worldgen {

namespace {
constexpr double kRimWidth = 140.0;  // the rising ground at the edge of the world
constexpr double kFlatTo = 24.0, kBlendTo = 60.0;  // the shoulder along the road
}  // namespace

Terrain::Terrain(const Track& track, const TerrainPlan& plan, uint64_t seed)
    : track_(track), plan_(plan), noise_(seed), patches_(seed + 1) {
    // Whole cells, so the grid ends exactly on the bounds.
    auto snap_down = [](double v) { return std::floor(v / kCell) * kCell; };
    auto snap_up = [](double v) { return std::ceil(v / kCell) * kCell; };
    // The map, and the road where it runs beyond it (a grid that waits outside, a summit).
    PlanRect reach = plan.map;
    for (const Station& st : track.stations()) {
        reach.x0 = std::min(reach.x0, st.centre.x);
        reach.y0 = std::min(reach.y0, st.centre.y);
        reach.x1 = std::max(reach.x1, st.centre.x);
        reach.y1 = std::max(reach.y1, st.centre.y);
    }
    bounds_ = {snap_down(reach.x0 - plan.margin), snap_down(reach.y0 - plan.margin), snap_up(reach.x1 + plan.margin),
               snap_up(reach.y1 + plan.margin)};

    // Hills placed clear of the road and of the pads.
    Random random(seed + 2);
    for (int attempt = 0; attempt < 200 && static_cast<int>(hills_.size()) < plan.hills; ++attempt) {
        const Hill h{random.range(bounds_.x0 + 100, bounds_.x1 - 100), random.range(bounds_.y0 + 100, bounds_.y1 - 100),
                     random.range(plan.hill_low, plan.hill_high), random.range(70, 140)};
        double d = 0;
        track.nearest(h.x, h.y, &d);
        bool clear = d > h.radius + 40;
        for (const TerrainPlan::Pad& pad : plan.pads)
            if (std::hypot(pad.centre.x - h.x, pad.centre.y - h.y) < h.radius + pad.radius + 40) clear = false;
        if (clear) hills_.push_back(h);
    }
}

double Terrain::natural(double x, double y) const {
    double h = plan_.base + plan_.relief * (noise_.fractal(x / 320.0, y / 320.0, 4) - 0.5);
    for (const Hill& hill : hills_) {
        const double r2 = ((x - hill.x) * (x - hill.x) + (y - hill.y) * (y - hill.y)) / (hill.radius * hill.radius);
        h += hill.height * std::exp(-2.2 * r2);
    }
    const double edge = std::min({x - bounds_.x0, bounds_.x1 - x, y - bounds_.y0, bounds_.y1 - y});
    h += plan_.rim_height * smoothstep(kRimWidth, 0.0, edge) *
         (0.75 + 0.5 * noise_.at(x / 90.0 + 40.0, y / 90.0 + 40.0));
    return h;
}

double Terrain::height(double x, double y) const {
    double d = 0;
    const Station& st = track_.stations()[track_.nearest(x, y, &d)];
    const double shoulder = st.centre.z - road::kShoulderDrop;
    double h = natural(x, y);
    h = shoulder + (h - shoulder) * smoothstep(kFlatTo, kBlendTo, d);
    // Pads level the ground even beside the road: a camera may stand below an embankment.
    for (const TerrainPlan::Pad& pad : plan_.pads) {
        const double r = std::hypot(x - pad.centre.x, y - pad.centre.y);
        const double levelled = h + (pad.centre.z - h) * smoothstep(pad.radius + pad.blend, pad.radius, r);
        h = pad.lower_only ? std::min(h, levelled) : levelled;
    }
    // River beds cut through everything, the road's shoulder too (a ford, not a bridge).
    for (const TerrainPlan::Channel& c : plan_.channels) {
        const Vec3 ab = c.b - c.a;
        const double t = std::clamp(((x - c.a.x) * ab.x + (y - c.a.y) * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0, 1.0);
        const double r = std::hypot(x - (c.a.x + t * ab.x), y - (c.a.y + t * ab.y));
        h = std::min(h, h + (c.bottom - h) * smoothstep(c.width * 1.8, c.width * 0.6, r));
    }
    return h;
}

int Terrain::cover(double x, double y) const {
    return patches_.fractal(x / 60.0, y / 60.0, 3) > 0.66 ? 1 : 0;
}

}  // namespace worldgen
