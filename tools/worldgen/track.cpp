// The circuit's road: a closed centreline with its climbs and banking, sampled into stations.
#include "tools/worldgen/track.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/worldgen/random.h"

namespace worldgen {

namespace {

// Control points of the loop, counter-clockwise seen from above: a long start straight along
// +x, a sweeping right-hand side, an S through the back of the circuit and a long left-hander
// home. About 2.5 km.
const double kControl[][2] = {
    {-300, -260}, {0, -262},  {260, -255}, {400, -190}, {430, -40},   {350, 80},
    {200, 90},    {120, 180}, {160, 300},  {40, 360},   {-150, 330},  {-260, 240},
    {-330, 110},  {-420, 0},  {-450, -150}, {-400, -240},
};
constexpr int kControlCount = sizeof kControl / sizeof kControl[0];

Vec3 catmull(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, double t) {
    const double t2 = t * t, t3 = t2 * t;
    return 0.5 * ((2.0 * p1) + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
}

constexpr double kStationSpacing = 6.0;
constexpr double kMaxBank = 4.5 * kPi / 180.0;

}  // namespace

Vec3 Station::at(double o) const {
    Vec3 p = centre + right * o;
    p.z = centre.z - o * std::tan(bank);
    return p;
}

Track::Track(uint64_t seed) {
    Random random(seed);
    // Dense polyline through the control points, each nudged a little by the seed.
    std::vector<Vec3> control;
    for (int i = 0; i < kControlCount; ++i)
        control.push_back({kControl[i][0] + random.range(-8, 8), kControl[i][1] + random.range(-8, 8), 0});
    std::vector<Vec3> dense;
    const int per_span = 200;
    for (int i = 0; i < kControlCount; ++i) {
        const Vec3 p0 = control[static_cast<size_t>((i + kControlCount - 1) % kControlCount)];
        const Vec3 p1 = control[static_cast<size_t>(i)];
        const Vec3 p2 = control[static_cast<size_t>((i + 1) % kControlCount)];
        const Vec3 p3 = control[static_cast<size_t>((i + 2) % kControlCount)];
        for (int k = 0; k < per_span; ++k) dense.push_back(catmull(p0, p1, p2, p3, static_cast<double>(k) / per_span));
    }
    std::vector<double> cumulative(dense.size() + 1, 0.0);
    for (size_t i = 0; i < dense.size(); ++i)
        cumulative[i + 1] = cumulative[i] + worldgen::length(dense[(i + 1) % dense.size()] - dense[i]);
    length_ = cumulative.back();

    // Uniform stations along the arc.
    const size_t count = static_cast<size_t>(std::lround(length_ / kStationSpacing));
    const double step = length_ / static_cast<double>(count);
    const double phase1 = random.range(0, 2 * kPi), phase2 = random.range(0, 2 * kPi);
    size_t j = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = step * static_cast<double>(i);
        while (cumulative[j + 1] < s) ++j;
        const double t = (s - cumulative[j]) / (cumulative[j + 1] - cumulative[j]);
        Station st;
        st.s = s;
        st.centre = lerp(dense[j], dense[(j + 1) % dense.size()], t);
        // Climbs: a long rise to the back of the circuit and a shorter wave on top of it,
        // both zero at the start of the loop.
        const double u = s / length_;
        st.centre.z = 9.0 * (1 - std::cos(2 * kPi * u)) + 4.0 * (std::sin(4 * kPi * u + phase1) - std::sin(phase1)) +
                      1.5 * (std::sin(6 * kPi * u + phase2) - std::sin(phase2));
        stations_.push_back(st);
    }
    // Directions, curvature and banking from the neighbours.
    for (size_t i = 0; i < count; ++i) {
        const Station& prev = stations_[(i + count - 1) % count];
        const Station& next = stations_[(i + 1) % count];
        Station& st = stations_[i];
        Vec3 d = next.centre - prev.centre;
        d.z = 0;
        st.forward = normalized(d);
        st.right = {st.forward.y, -st.forward.x, 0};
        Vec3 a = st.centre - prev.centre, b = next.centre - st.centre;
        a.z = b.z = 0;
        const double turn = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
        st.curvature = turn / (0.5 * (worldgen::length(a) + worldgen::length(b)));
    }
    // Smooth the curvature before it becomes banking so the surface does not twist abruptly.
    std::vector<double> smooth(count);
    for (size_t i = 0; i < count; ++i) {
        double sum = 0;
        for (int k = -4; k <= 4; ++k) sum += stations_[(i + count + static_cast<size_t>(k + 4) - 4) % count].curvature;
        smooth[i] = sum / 9.0;
    }
    // A left bend (positive curvature) raises the right edge: z(o) = zc - o tan(bank), bank < 0.
    for (size_t i = 0; i < count; ++i)
        stations_[i].bank = -std::clamp(smooth[i] * 120.0 * kMaxBank, -kMaxBank, kMaxBank);

    start_s_ = 320.0;

    // Buckets for the nearest search.
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const Station& st : stations_) {
        x0 = std::min(x0, st.centre.x);
        y0 = std::min(y0, st.centre.y);
        x1 = std::max(x1, st.centre.x);
        y1 = std::max(y1, st.centre.y);
    }
    bucket_x0_ = x0 - 1000;
    bucket_y0_ = y0 - 1000;
    bucket_nx_ = static_cast<int>((x1 - x0 + 2000) / kBucketSize) + 1;
    bucket_ny_ = static_cast<int>((y1 - y0 + 2000) / kBucketSize) + 1;
    buckets_.assign(static_cast<size_t>(bucket_nx_ * bucket_ny_), {});
    for (size_t i = 0; i < count; ++i) {
        const int bx = static_cast<int>((stations_[i].centre.x - bucket_x0_) / kBucketSize);
        const int by = static_cast<int>((stations_[i].centre.y - bucket_y0_) / kBucketSize);
        buckets_[static_cast<size_t>(by * bucket_nx_ + bx)].push_back(i);
    }
}

size_t Track::start_index() const {
    return static_cast<size_t>(std::lround(start_s_ / (length_ / static_cast<double>(stations_.size()))));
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
        if (best_d2 < std::numeric_limits<double>::max() && std::sqrt(best_d2) < ring * kBucketSize) break;
    }
    if (distance) *distance = std::sqrt(best_d2);
    return best;
}

}  // namespace worldgen
