// Where the low-fidelity truck's body sits on its wheels: in the air as the integrator left it, at its
// ride height over the contact plane with pitch and roll eased toward the slope and a lean, or tipping
// toward the side whose wheels hang.
#include <algorithm>
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
constexpr float kLeanPerAccel = 0.0218f;  // rad per m/s^2
constexpr float kMaxLean = 0.087f;
constexpr float kLeanThreshold = 0.01f;
constexpr float kPitchShare = 0.5f;
constexpr float kEasingBase = 0.5f;
constexpr float kNormalDrivingLimit = 1.0f;
constexpr float kTippingRate = 0.2f * 3.1415926f;  // rad/s at full tipping
constexpr float kPushAlong = 10.0f, kPushAway = 0.6f;

// Rounding can carry a unit vector's component just past 1.
float safe_asin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }
}  // namespace

T_Matrix _Car_V::place_body() {
    const float dt = car_frame_step();
    const T_Matrix M = body_matrix;
    if (all_wheels_airborne) return M;
    const T_Vector n = ground_up;
    const T_Vector h = forward_axis;
    const T_Vector xw = row(M, 0);

    if (!any_wheel_airborne || susp_length_raw_max < kNormalDrivingLimit) {
        const T_Vector a = (force_sum + lateral_force) / mass;
        const T_Vector w = gravity - n * gravity.z - a;
        const T_Vector q = in_plane(w, n);
        const float L = len(q);
        const float alpha = std::min(kLeanPerAccel * L, kMaxLean);
        const T_Vector u = L > kLeanThreshold ? q / L : h;
        const float pitch_lean = dot(h, u) * alpha * kPitchShare;
        const float roll_lean = dot(in_plane(xw, n), u) * alpha;
        const float slope_pitch = -safe_asin(h.z);
        const float slope_roll = -safe_asin(cross(h, n).z);
        const T_Vector& Y = row(M, 1);
        Pose pose = to_pose(M);
        const float k = std::pow(kEasingBase, 10.0f * dt);
        pose.a = -std::atan2(Y.x, Y.y);
        pose.b = k * pose.b + (1 - k) * (slope_pitch + pitch_lean);
        pose.c = k * pose.c + (1 - k) * (slope_roll + roll_lean);
        const T_Vector p = row(M, 3);
        const T_Vector P = p - n * dot(p - contact_point_avg, n) + n * ride_height;
        pose.x = P.x;
        pose.y = P.y;
        pose.z = P.z;
        T_Matrix placed = from_pose(pose);
        // At its ride height over the mean contact plane, a body eased toward the slope more slowly
        // than the road bends (over a crest, into a dip) would put a wheel closer to its contact than
        // its bump stop allows: the stop holds the body up by the difference.
        float lift = 0;
        for (int i = 0; i < 4; ++i) {
            if (wheel_airborne[i]) continue;
            const T_Vector stop = point_through(placed, wheel_points[i] - axis_z() * (wheel_radius[i]));
            lift = std::max(lift, dot(wheel_world_points[i] - stop, n));
        }
        if (lift > 0) row(placed, 3) = row(placed, 3) + n * lift;
        return placed;
    }

    // Tipping toward the hanging side, about an axis in the ground plane through the mean wheel foot.
    T_Vector p0;
    float H = 0;
    for (int i = 0; i < 4; ++i) {
        p0 += wheel_points[i] - axis_z() * (hmin[i] + wheel_radius[i]);
        H += hmax[i];
    }
    p0 = p0 * 0.25f;
    H *= 0.25f;
    const float* raw = susp_length_raw;
    auto nrm = [this](int i) { return ground[i].normal; };
    float d;
    T_Vector N, D;
    if (front_wheels_airborne) {
        d = std::min(raw[0], raw[1]), N = (nrm(2) + nrm(3)) * 0.5f, D = h;
    } else if (left_wheels_airborne) {
        d = std::min(raw[0], raw[2]), N = (nrm(1) + nrm(3)) * 0.5f, D = cross(N, h);
    } else if (right_wheels_airborne) {
        d = std::min(raw[1], raw[3]), N = (nrm(0) + nrm(2)) * 0.5f, D = cross(h, N);
    } else if (rear_wheels_airborne) {
        d = std::min(raw[2], raw[3]), N = (nrm(0) + nrm(1)) * 0.5f, D = -h;
    } else if (wheel_airborne[0]) {
        d = raw[0], N = (nrm(1) + nrm(2) + nrm(3)) * 0.33f, D = h - xw;
    } else if (wheel_airborne[1]) {
        d = raw[1], N = (nrm(0) + nrm(2) + nrm(3)) * 0.33f, D = h + xw;
    } else if (wheel_airborne[2]) {
        d = raw[2], N = (nrm(0) + nrm(1) + nrm(3)) * 0.33f, D = -h - xw;
    } else {
        d = raw[3], N = (nrm(0) + nrm(1) + nrm(2)) * 0.33f, D = -h + xw;
    }
    const float t = std::clamp(d - H, 0.0f, 1.0f);
    const T_Vector axis = turn(body_matrix_inv, cross(N, D));
    const T_Vector D1 = D * (kPushAlong * dt) - N * (kPushAway * dt);
    velocity = velocity_prev + D1;
    const T_Vector D2 = D1 - N * (kPushAway * dt);
    return rotation_about_axis(kTippingRate * dt * t, axis, p0) * M * translation(D2 * dt);
}
