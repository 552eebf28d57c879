// A box's pose corrected against a contact plane: its face extents, its points below a plane, the
// pose lifted clear of it, and the pose settled flat on it.
#include <algorithm>
#include <cmath>

#include "collision/moving_box.h"
#include "physics/car_math.h"

using namespace carm;

namespace {
constexpr float kClear = 0.001f;  // how far above a plane a pose is put
constexpr float kNoDistance = 100.0f;
constexpr float kFlat = -0.96f;  // a face this close to lying on the plane is tilted flat
constexpr int kTilts = 3;

T_Vector position(const T_Matrix& m) { return m.row[3]; }
void move_by(T_Matrix& m, const T_Vector& d) { m.row[3] += d; }
}  // namespace

void _MovingBox::compute_plane_extents() {
    min_extent = plane_count ? 10000.0f : 0.0f;
    for (int i = 0; i < plane_count && i < kPoints; ++i) {
        const T_Vector n = planes[i].normal;
        const T_Vector p = n * -planes[i].distance;
        const T_Vector n2 = turn(node_to_body, n), p2 = point_through(node_to_body, p);
        const float d2 = -dot(p2, n2);
        planes_a[i].normal = n2;
        planes_a[i].distance = d2;
        planes_a[i].point = n2 * -d2;
        min_extent = std::min(min_extent, -d2);
    }
}

int _MovingBox::count_points_below_plane(const T_Matrix& pose, const T_Vector& P, const T_Vector& N,
                                         int32_t* below) const {
    int count = 0;
    const T_Vector* pts = active_points();
    for (int i = 0; i < active_count(); ++i) {
        const bool under = dot(point_through(pose, pts[i]) - P, N) < 0.0001f;
        if (below) below[i] = under ? 1 : 0;
        count += under ? 1 : 0;
    }
    return count;
}

T_Matrix _MovingBox::lift_above_plane(const T_Matrix& pose, const T_Vector& N, const T_Vector& P,
                                      const int32_t* skip) const {
    float m = kNoDistance;
    const T_Vector* pts = active_points();
    for (int i = 0; i < active_count(); ++i)
        if (!skip || !skip[i]) m = std::min(m, dot(point_through(pose, pts[i]) - P, N));
    T_Matrix out = pose;
    if (m <= kClear) move_by(out, N * (kClear - m));
    return out;
}

T_Matrix _MovingBox::settle_on_plane(const T_Matrix& pose, const T_Matrix& pose_inv, const T_Vector& N,
                                     const T_Vector& P) const {
    // The face that lies most nearly against the plane, and its distance from the body origin.
    float c_min = 1.0f, e = min_extent;
    for (int k = 0; k < plane_count && k < kPoints; ++k) {
        const float c = dot(turn(pose, planes_a[k].normal), N);
        if (c < c_min) c_min = c, e = -planes_a[k].distance;
    }
    T_Matrix out = pose;
    float s = dot(position(out) - P, N);
    if (s < e + kClear) {
        move_by(out, N * (e + kClear - s));
        s = dot(position(out) - P, N);
    }
    const T_Vector* pts = active_points();
    const int n = active_count();
    // The lowest collision point under a pose: its distance from the plane, world and body places.
    auto lowest = [&](const T_Matrix& m, T_Vector& w, T_Vector& p) {
        float low = kNoDistance;
        for (int i = 0; i < n; ++i) {
            const T_Vector q = point_through(m, pts[i]);
            const float h = dot(q - P, N);
            if (h < low) low = h, w = q, p = pts[i];
        }
        return low;
    };
    T_Vector w, p;
    if (c_min > kFlat) {
        const float m = lowest(out, w, p);
        if (m <= kClear) move_by(out, N * (kClear - m));
        return out;
    }
    // A face nearly flat on the plane: turn the box about its origin so that its lowest point comes
    // to the plane's foot beside the origin, at most three times.
    float m = kNoDistance;
    for (int k = 0;; ++k) {
        m = lowest(out, w, p);
        if (m > kClear || k == kTilts) break;
        const float L2 = len2(p);
        // The origin itself is the lowest point: there is no lever to tilt by.
        if (!(L2 > 0)) break;
        const float q = s * s > L2 ? 1.0f : std::sqrt(L2 - s * s);
        const T_Vector t = position(out);
        const T_Vector r = w - t;
        const T_Vector u = unit(cross(r, N));
        const T_Vector d = t - N * s + cross(N, u) * q - t;
        const float sine = std::clamp(dot(cross(r, d), u) / L2, -1.0f, 1.0f);
        // The axis in body axes through the inverse the caller gave, the same for every tilt: the
        // caller's step pose, not the one the tilts have reached.
        const T_Vector axis = turn(pose_inv, u);
        out = rotation_about_axis(std::asin(sine), axis, zero()) * out;
    }
    if (m < kClear) move_by(out, N * (kClear - m));
    return out;
}
