// Per-wheel contact velocity, rolling direction and slip, the steering angle, and the cornering-grip test.
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
// Works out how each wheel moves over the ground and whether the tyres can hold a given turn.
// wheel_kinematics fills the per-wheel directions, slip and grip limits from the body's motion and
// the wheel loads. can_follow_arc then reads the side directions and limits, so they must be
// current when it is called. The wheel directions also steer the brake forces.
constexpr float kArcadeSideGrip = 2.0f;
constexpr float kArcSpeedFactor = 0.5f;
}  // namespace

void _Car_V::wheel_kinematics(const T_Matrix& steer) {
    if (HIFI < 2) {
        // Zero speed counts as backwards here, so at a standstill the roll directions point
        // against forward_axis.
        float s = speed_forward > 0 ? 1.0f : -1.0f;
        for (int i = 0; i < 4; ++i) {
            wheel_contact_vel[i] = body_velocity;
            wheel_speed[i] = speed_forward * s;
            wheel_vel_dir[i] = wheel_roll_dir[i] = forward_axis * s;
            wheel_side_dir[i] = cross(ground_up, wheel_roll_dir[i]);
            wheel_slip_sin[i] = 0;
            wheel_grip_factor[i] = 1.0f;
            wheel_slip_angle[i] = 0;
            grip_limit[i] = wheel_load[i] * friction_share[i];
        }
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const T_Vector n = ground[i].normal;
        T_Vector w = n * dot(angular_velocity, n);
        T_Vector u = turn(body_matrix, cross(w, body_points[i]));
        wheel_contact_vel[i] = body_velocity + in_plane(u, n);
        wheel_speed[i] = len(wheel_contact_vel[i]);
        wheel_vel_dir[i] = wheel_speed[i] > 0.001f ? wheel_contact_vel[i] / wheel_speed[i] : forward_axis;

        T_Vector roll;
        // Wheels 0 and 1 steer. Wheel 1 copies the direction just stored for wheel 0, so wheel 0
        // must be handled first.
        if (i == 0) roll = turn(steer, forward_axis);
        else if (i == 1) roll = wheel_roll_dir[0];
        else roll = forward_axis;
        if (dot(roll, wheel_vel_dir[i]) < 0) roll = -roll;  // a wheel rolling backwards points backwards
        wheel_roll_dir[i] = roll;
        wheel_side_dir[i] = cross(ground_up, roll);

        float s = dot(ground_up, cross(wheel_vel_dir[i], roll));
        // Rounding can push the sine just past 1, where asin would return NaN.
        s = std::fmax(-1.0f, std::fmin(1.0f, s));
        wheel_slip_sin[i] = s;
        wheel_grip_factor[i] = dot(wheel_vel_dir[i], roll);
        // After this flip the side direction opposes the sideways slide. With up z, roll x and
        // velocity (0.8, 0.6, 0), s is -0.6 and the side direction turns from +y to -y.
        // wheel_slip_sin keeps its sign.
        if (s < 0) wheel_side_dir[i] = -wheel_side_dir[i];
        wheel_slip_angle[i] = std::asin(s);
        grip_limit[i] = wheel_load[i] * friction_share[i];
    }
}

float _Car_V::steering_angle() const {
    const float a = steer_copy;
    const int k = damage[CARVDAMAGE_STEERING].level;
    if (k == 0) return a * kMaxSteerAngle;
    float side = k > 0 ? 1.0f : -1.0f;
    if (k >= 2 || k <= -2) return 0.5f * kMaxSteerAngle * side;  // damaged steering stays at half lock
    float r = a * kMaxSteerAngle + 0.2f * kMaxSteerAngle * side;  // damaged steering pulls to one side
    // With level 1, full input one way asks for 1.2 of the maximum and is cut to 1, while the
    // other way reaches only -0.8.
    return std::fmax(-kMaxSteerAngle, std::fmin(kMaxSteerAngle, r));
}

int _Car_V::can_follow_arc(float radius) {
    // A turn of no radius cannot be held by any tyre.
    if (!(radius > 0.0f)) return 0;
    const float dt = car_frame_step();
    const float ac = speed_forward * speed_forward / radius;
    float G[4];
    T_Vector F = zero();
    for (int i = 0; i < 4; ++i) {
        T_Vector s = wheel_side_dir[i];
        // Side directions can point opposite ways from wheel to wheel; aligned with wheel 3, their
        // grips add up instead of cancelling.
        if (dot(s, wheel_side_dir[3]) < 0) s = -s;
        G[i] = input.simulation ? grip_limit[i] : kArcadeSideGrip * grip_limit[i];
        F += s * G[i];
    }
    if (ac * ac > len2(F) / (mass * mass)) return 0;

    float sgn = steer_angle * speed_forward < 0 ? -1.0f : 1.0f;
    float w = sgn * std::fabs(speed_forward) / radius;
    // turn_matrix is a member and keeps this frame's turn even if a later test returns 0.
    turn_matrix = rotation_about_axis(w * dt, ground_up_body, zero());
    T_Vector f = turn(turn_matrix, forward_axis);
    T_Vector vp = body_velocity + F * (dt / mass);
    T_Vector vm = body_velocity - F * (dt / mass);
    // vm and vp are the velocities after a frame of full grip to either side. The product is
    // negative when the new heading lies between them; a small miss is allowed. At speed 20 the
    // bound is 10, so sideways parts of 1 and 6 pass, but 2 and 6 fail.
    if (dot(cross(vm, f), cross(vp, f)) >= kArcSpeedFactor * std::fabs(speed_forward)) return 0;

    T_Vector M = zero();
    for (int i = 0; i < 4; ++i) {
        T_Vector s = turn(body_matrix_inv, wheel_side_dir[i]);
        T_Vector k = cross(body_points[i], s);
        // Each wheel's moment is counted with its yaw part positive, giving the largest turning
        // moment the tyres could produce together.
        if (dot(k, ground_up_body) <= 0) M -= k * G[i];
        else M += k * G[i];
    }
    T_Vector Lp = angular_momentum + M * dt;
    T_Vector Lm = angular_momentum - M * dt;
    const T_Vector& g = ground_up_body;
    float N = w * (g.x * g.x * inertia.x + g.y * g.y * inertia.y + g.z * g.z * inertia.z);
    float a = dot(Lp, g);
    float b = dot(Lm, g);
    // The turn needs yaw momentum N, and the tyres can reach anything between b and a in one
    // frame. The comparisons differ only when N lies between: for N = 50, 70 and 30 pass, 70 and
    // 60 fail.
    if (N > 0) return (a > N) != (b > N) ? 1 : 0;
    return (a < N) != (b < N) ? 1 : 0;
}

float _Car_V::steer_tangent() const { return std::tan(steer_angle); }

void _Car_V::set_steering_input(float x) { input.steering = std::fmax(-1.0f, std::fmin(1.0f, x)); }

float _Car_V::grip_ramp(float x) {
    if (x < 5) return 0.3f;
    if (x > 20) return 1.0f;
    // Rises linearly and meets both fixed ends: 12.5 gives 0.65.
    return (x - 5) * 0.7f / 15 + 0.3f;
}
