// A route's road: a centreline through its control points, sampled into stations.
#include "tools/worldgen/routes/track.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace worldgen {

namespace {

// Cubic through four control points that runs from p1 at t = 0 to p2 at t = 1, so the road passes
// through its control points. The slope at p1 is (p2 - p0) / 2, which the span before shares, so
// the direction does not jump where spans meet.
Vec3 catmull(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, double t) {
    const double t2 = t * t, t3 = t2 * t;
    return 0.5 * ((2.0 * p1) + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
}

// A target, not the exact spacing: the constructor rounds to a whole number of steps, so a length
// of 100 gets 17 steps of about 5.88.
constexpr double kStationSpacing = 6.0;

}  // namespace

// Positive o lies to the right of the centreline. Since right is horizontal, the height comes from
// the bank alone, and a negative bank lifts the right side.
Vec3 Station::at(double o) const {
    Vec3 p = centre + right * o;
    p.z = centre.z - o * std::tan(bank);
    return p;
}

size_t Track::step(size_t i, long k) const {
    const long n = static_cast<long>(stations_.size());
    long j = static_cast<long>(i) + k;
    if (closed_) {
        j %= n;
        // The remainder keeps its sign: with 100 stations, i = 0 and k = -1 leave -1, which
        // becomes 99.
        if (j < 0) j += n;
    } else {
        j = std::clamp(j, 0L, n - 1);
    }
    return static_cast<size_t>(j);
}

// The order matters: centres first, then directions and curvature from neighbouring centres, then
// banking from smoothed curvature. An open road needs at least two control points, because its
// ends are extrapolated from two.
Track::Track(const TrackPlan& plan) : closed_(plan.closed) {
    // Dense polyline through the control points; an open road's ends continue their last span.
    const std::vector<Vec3>& control = plan.control;
    const int count = static_cast<int>(control.size());
    auto point = [&](int i) -> Vec3 {
        if (closed_) return control[static_cast<size_t>((i % count + count) % count)];
        if (i < 0) return 2.0 * control[0] - control[1];
        if (i >= count) return 2.0 * control[static_cast<size_t>(count - 1)] - control[static_cast<size_t>(count - 2)];
        return control[static_cast<size_t>(i)];
    };
    std::vector<Vec3> dense;
    const int per_span = 200;
    const int spans = closed_ ? count : count - 1;
    for (int i = 0; i < spans; ++i)
        for (int k = 0; k < per_span; ++k)
            dense.push_back(catmull(point(i - 1), point(i), point(i + 1), point(i + 2), static_cast<double>(k) / per_span));
    // Each span stops short of t = 1 because the next one begins there. An open road's last span
    // has no successor, so its end point is added here.
    if (!closed_) dense.push_back(control.back());
    // A closed road has one more link, from the last dense point back to the first.
    const size_t links = closed_ ? dense.size() : dense.size() - 1;
    std::vector<double> cumulative(links + 1, 0.0);
    for (size_t i = 0; i < links; ++i) {
        Vec3 d = dense[(i + 1) % dense.size()] - dense[i];
        // Lengths are measured on the map, so slopes do not change s or the station spacing.
        d.z = 0;
        cumulative[i + 1] = cumulative[i] + worldgen::length(d);
    }
    length_ = cumulative.back();

    // Uniform stations along the arc (an open road has one at each end).
    const size_t steps = static_cast<size_t>(std::max(2L, std::lround(length_ / kStationSpacing)));
    const double step = length_ / static_cast<double>(steps);
    // On a closed road a station at the full length would repeat the first one.
    const size_t count_stations = closed_ ? steps : steps + 1;
    // Carried over between stations: s only grows, so the search never has to go back.
    size_t j = 0;
    for (size_t i = 0; i < count_stations; ++i) {
        const double s = std::min(step * static_cast<double>(i), length_);
        while (j + 1 < links && cumulative[j + 1] < s) ++j;
        // The tiny floor avoids dividing by zero where repeated control points give a link without
        // length.
        const double t = std::clamp((s - cumulative[j]) / std::max(1e-12, cumulative[j + 1] - cumulative[j]), 0.0, 1.0);
        Station st;
        st.s = s;
        st.centre = lerp(dense[j], dense[(j + 1) % dense.size()], t);
        stations_.push_back(st);
    }
    const size_t n = stations_.size();
    // Directions, curvature and banking from the neighbours.
    for (size_t i = 0; i < n; ++i) {
        // At an open road's end, step returns the station itself: the direction then comes from
        // one side only and the curvature is 0.
        const Station& prev = stations_[this->step(i, -1)];
        const Station& next = stations_[this->step(i, 1)];
        Station& st = stations_[i];
        Vec3 d = next.centre - prev.centre;
        d.z = 0;
        st.forward = normalized(d);
        st.right = {st.forward.y, -st.forward.x, 0};
        Vec3 a = st.centre - prev.centre, b = next.centre - st.centre;
        a.z = b.z = 0;
        const double la = worldgen::length(a), lb = worldgen::length(b);
        // Turning angle between the two chords over their mean length, positive to the left. On a
        // circle of radius 120 it comes to about 1/120.
        st.curvature = la < 1e-9 || lb < 1e-9 ? 0.0
                                              : std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) / (0.5 * (la + lb));
    }
    // Smooth the curvature before it becomes banking so the surface does not twist abruptly.
    std::vector<double> smooth(n);
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (long k = -4; k <= 4; ++k) sum += stations_[this->step(i, k)].curvature;
        // Mean over nine stations, the station itself and four on either side. Only the banking
        // uses it; the stored curvature stays unsmoothed.
        smooth[i] = sum / 9.0;
    }
    // A left bend (positive curvature) raises the right edge: z(o) = zc - o tan(bank), bank < 0.
    const double max_bank = plan.max_bank_degrees * kPi / 180.0;
    // Full bank is reached at a radius of 120 and held for tighter bends; a radius of 240 gets
    // half. The maximum must not be negative, as clamp needs ordered bounds.
    for (size_t i = 0; i < n; ++i) stations_[i].bank = -std::clamp(smooth[i] * 120.0 * max_bank, -max_bank, max_bank);

    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i < n; ++i) {
        const double d = std::hypot(stations_[i].centre.x - plan.start.x, stations_[i].centre.y - plan.start.y);
        if (d < best) {
            best = d;
            start_index_ = i;
        }
    }

    // Buckets for the nearest search.
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const Station& st : stations_) {
        x0 = std::min(x0, st.centre.x);
        y0 = std::min(y0, st.centre.y);
        x1 = std::max(x1, st.centre.x);
        y1 = std::max(y1, st.centre.y);
    }
    // The margin of 1000 around the road keeps station offsets positive and lets points well off
    // the road start inside the grid.
    bucket_x0_ = x0 - 1000;
    bucket_y0_ = y0 - 1000;
    bucket_nx_ = static_cast<int>((x1 - x0 + 2000) / kBucketSize) + 1;
    bucket_ny_ = static_cast<int>((y1 - y0 + 2000) / kBucketSize) + 1;
    buckets_.assign(static_cast<size_t>(bucket_nx_ * bucket_ny_), {});
    for (size_t i = 0; i < n; ++i) {
        const int bx = static_cast<int>((stations_[i].centre.x - bucket_x0_) / kBucketSize);
        const int by = static_cast<int>((stations_[i].centre.y - bucket_y0_) / kBucketSize);
        buckets_[static_cast<size_t>(by * bucket_nx_ + bx)].push_back(i);
    }
}

size_t Track::nearest(double x, double y, double* distance) const {
    const int bx = static_cast<int>((x - bucket_x0_) / kBucketSize);
    const int by = static_cast<int>((y - bucket_y0_) / kBucketSize);
    size_t best = 0;
    double best_d2 = std::numeric_limits<double>::max();
    // Search rings of buckets until the best found is closer than the unsearched ring.
    for (int ring = 0; ring < std::max(bucket_nx_, bucket_ny_); ++ring) {
        for (int cy = by - ring; cy <= by + ring; ++cy)
            for (int cx = bx - ring; cx <= bx + ring; ++cx) {
                // Only the ring's outline is visited, as earlier rings covered its inside.
                if (std::abs(cx - bx) != ring && std::abs(cy - by) != ring) continue;
                if (cx < 0 || cy < 0 || cx >= bucket_nx_ || cy >= bucket_ny_) continue;
                for (size_t i : buckets_[static_cast<size_t>(cy * bucket_nx_ + cx)]) {
                    const double dx = stations_[i].centre.x - x, dy = stations_[i].centre.y - y;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 < best_d2) {
                        best_d2 = d2;
                        best = i;
                    }
                }
            }
        // After ring r, unsearched stations are at least r buckets away. Ring 0 therefore never
        // ends the search, since a closer station may lie just across the bucket's edge.
        if (best_d2 < std::numeric_limits<double>::max() && std::sqrt(best_d2) < ring * kBucketSize) break;
    }
    // For a point so far outside the grid that no ring meets a station, the index stays 0 and the
    // distance is enormous.
    if (distance) *distance = std::sqrt(best_d2);
    return best;
}

}  // namespace worldgen
