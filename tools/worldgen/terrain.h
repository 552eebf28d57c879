// The land around the circuit: rolling ground, a few hills, a rim of high ground at the edge of
// the world, and a level shoulder along the road.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/geometry.h"
#include "tools/worldgen/random.h"
#include "tools/worldgen/track.h"

namespace worldgen {

struct WorldBounds {
    double x0, y0, x1, y1;
};

class Terrain {
public:
    Terrain(const Track& track, uint64_t seed);
    // Height of the ground, the shoulder along the road included.
    double height(double x, double y) const;
    // Height of the ground as it would be without the road (for embankments and cuttings).
    double natural(double x, double y) const;
    // 0 = grass, 1 = dirt patch.
    int cover(double x, double y) const;
    const WorldBounds& bounds() const { return bounds_; }
    static constexpr double kCell = 20.0;

private:
    const Track& track_;
    ValueNoise noise_, patches_;
    WorldBounds bounds_;
    struct Hill {
        double x, y, height, radius;
    };
    std::vector<Hill> hills_;
};

}  // namespace worldgen
