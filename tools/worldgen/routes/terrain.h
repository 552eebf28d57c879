// The land of a route: rolling ground, a few hills, a rim of high ground at the edge of the
// world, level pads where cameras stand, and a level shoulder along the road.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/room_cells.h"
#include "tools/worldgen/routes/track.h"

namespace worldgen {

using WorldBounds = PlanRect;

// How a place's land is shaped.
struct TerrainPlan {
    PlanRect map;                 // the route's map: the land reaches `margin` beyond it
    double margin = 300.0;
    double relief = 14.0;         // height range of the rolling ground
    double base = 0.0;            // height the rolling ground lies around
    int hills = 7;
    double hill_low = 14.0, hill_high = 34.0;
    double rim_height = 55.0;
    // Round level places (centre x, y; the ground's height there in z) and their radius; a pad
    // that only lowers leaves ground that is already below it (a camera's stand).
    struct Pad {
        Vec3 centre;
        double radius = 10.0;
        bool lower_only = false;
        double blend = 25.0;  // its edge blends into the land over this distance
    };
    std::vector<Pad> pads;
    // River beds: the land sinks to `bottom` along the line from a to b, over `width` each side.
    struct Channel {
        Vec3 a, b;
        double width = 20.0, bottom = -3.0;
    };
    std::vector<Channel> channels;
};

class Terrain {
public:
    Terrain(const Track& track, const TerrainPlan& plan, uint64_t seed);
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
    TerrainPlan plan_;
    ValueNoise noise_, patches_;
    WorldBounds bounds_;
    struct Hill {
        double x, y, height, radius;
    };
    std::vector<Hill> hills_;
};

}  // namespace worldgen
