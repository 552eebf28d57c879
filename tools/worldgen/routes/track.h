// A route's road: a centreline through the route's control points (a loop or an open road),
// with its heights and banking, sampled into stations.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/geometry.h"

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

// Where a road runs: control points (x, y and the road's height there), passed through by a
// smooth curve. Four control points in a line make the middle span straight.
struct TrackPlan {
    std::vector<Vec3> control;
    bool closed = true;
    double max_bank_degrees = 4.5;
    double max_grade = 0.08;         // the steepest the road climbs (a ramp, a mountain pass)
    double min_turn_radius = 20.0;   // the tightest bend (a trial ground's are tighter)
    // The start line: the station nearest this point.
    Vec3 start;
};

class Track {
public:
    explicit Track(const TrackPlan& plan);
    bool closed() const { return closed_; }
    // Spans between stations: a loop's last station joins its first.
    size_t spans() const { return closed_ ? stations_.size() : stations_.size() - 1; }
    // The station `k` places after `i` (k may be negative), wrapping round a loop and held at the
    // ends of an open road.
    size_t step(size_t i, long k) const;
    const std::vector<Station>& stations() const { return stations_; }
    double length() const { return length_; }
    // Index of the station nearest to a point (horizontal distance), and that distance.
    size_t nearest(double x, double y, double* distance) const;
    size_t start_index() const { return start_index_; }

private:
    std::vector<Station> stations_;
    bool closed_ = true;
    double length_ = 0;
    size_t start_index_ = 0;
    // Coarse buckets for the nearest-station search.
    std::vector<std::vector<size_t>> buckets_;
    double bucket_x0_ = 0, bucket_y0_ = 0;
    int bucket_nx_ = 0, bucket_ny_ = 0;
};

inline constexpr double kBucketSize = 40.0;

}  // namespace worldgen
