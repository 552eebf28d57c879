// The circuit's road: a closed centreline with its climbs and banking, sampled into stations.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/geometry.h"

namespace worldgen {

// Cross-section of the road, lateral offsets in metres from the centreline (positive = right).
namespace road {
inline constexpr double kHalfWidth = 7.0;     // carriageway: two lanes of 7 m in all
inline constexpr double kKerbWidth = 1.2;
inline constexpr double kVergeWidth = 4.0;
inline constexpr double kCorridor = kHalfWidth + kKerbWidth + kVergeWidth;  // edge of the verge
inline constexpr double kKerbRise = 0.08;
inline constexpr double kShoulderDrop = 1.0;  // terrain beside the road lies this much lower
}  // namespace road

struct Station {
    double s = 0;        // arc length from the start of the loop
    Vec3 centre;         // on the road surface
    Vec3 forward;        // horizontal unit tangent
    Vec3 right;          // horizontal unit normal to the right
    double curvature = 0;  // 1/m, positive in left-hand bends
    double bank = 0;     // radians; the outside of a bend is raised
    // Surface point at lateral offset o on the carriageway or kerb.
    Vec3 at(double o) const;
};

class Track {
public:
    explicit Track(uint64_t seed);
    const std::vector<Station>& stations() const { return stations_; }
    double length() const { return length_; }
    // Index of the station nearest to a point (horizontal distance), and that distance.
    size_t nearest(double x, double y, double* distance) const;
    // Arc length of the start line.
    double start_s() const { return start_s_; }
    size_t start_index() const;

private:
    std::vector<Station> stations_;
    double length_ = 0;
    double start_s_ = 0;
    // Coarse buckets for the nearest-station search.
    std::vector<std::vector<size_t>> buckets_;
    double bucket_x0_ = 0, bucket_y0_ = 0;
    int bucket_nx_ = 0, bucket_ny_ = 0;
};

inline constexpr double kBucketSize = 40.0;

}  // namespace worldgen
