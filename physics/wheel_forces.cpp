// Drive and brake forces of the plain pass and the road-mode step, wheel spin and lock, and brake wear.
#include <cmath>

#include "engine/diagnostics.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
// Below this the driving wheels have no traction to share the drive force by.
constexpr float kLeastTractionSum = 0.01f;
}  // namespace

// The drive pass must run first: it fills a[] with each wheel's turn for this frame, which the
// brake pass then zeroes for locked wheels, and it sets the wheel_slip marks that pass reads.
void _Car_V::get_WheelsForces() {
    float a[4];
    wheel_drive_forces(car_frame_step(), SpinningWheel::thirds_side_force, 3.0f, a);
    wheel_brake_forces(a);
    for (int i = 0; i < 4; ++i) wheel_spin_angle[i] = f2pi(wheel_spin_angle[i] + a[i], "_Car_V:get_WheelsForces");
    update_slip_flags();
}

void _Car_V::wheel_drive_forces(float dt, SpinningWheel spinning, float spin_gain, float a[4]) {
    for (int i = 0; i < 4; ++i) {
        // Rolling forwards is a negative turn: 10 m/s on a 0.5 m wheel over 0.02 s gives -0.4 rad.
        a[i] = -(speed_forward / wheel_radius[i]) * dt;
        wheel_spin_dir[i] = 0;
    }

    if (gear == 1 || elapsed <= kStartDelay) {
        for (T_Vector& f : drive_force_vec) f = zero();
    } else {
        float T[4] = {};
        float S = 0;
        for (int i = 0; i < 4; ++i) {
            if (!driving_wheels[i]) continue;
            T[i] = wheel_load[i] * friction_share[i];
            S += T[i];
        }
        // Without traction the share has nothing to divide by: take it as nearly no drive at all.
        if (S < kLeastTractionSum) S = 1.0e7f;
        for (int i = 0; i < 4; ++i) {
            float F = 0;
            if (driving_wheels[i] && !wheel_airborne[i]) {
                F = drive_force * T[i] / S;
                // With shares in proportion to traction, the grounded driving wheels reach their
                // limits together, once drive_force exceeds S. Tractions of 4000 and 6000 under a
                // drive of 12000 ask for 4800 and 7200, and are cut to 4000 and 6000. An airborne
                // wheel's traction still counts in S, so its share is lost, not passed on.
                if (std::fabs(F) > T[i]) {
                    F = drive_force > 0 ? T[i] : -T[i];
                    wheel_slip[i] = 1;
                    if (kinematic_turn == 0 && speed_forward > 0)
                        side_force_vec[i] =
                            spinning == SpinningWheel::loses_side_force ? zero() : side_force_vec[i] / 3.0f;
                    if (std::fabs(speed_forward) < 10.0f || dot(forward_axis, body_velocity) < 0)
                        wheel_spin_dir[i] = gear > 0 ? 1 : -1;
                    // At max_power_speed the tread gains spin_gain on the rolling speed, at half
                    // that engine speed half as much.
                    float extra = (engine_speed * spin_gain / max_power_speed) / wheel_radius[i] * dt;
                    float g = gear != 0 ? 1.0f : -1.0f;
                    // The spin follows the gear, not the motion: a roll of -0.4 with 0.1 extra
                    // becomes -0.5, or +0.5 in gear 0.
                    a[i] = g * (-std::fabs(a[i]) - extra);
                }
            }
            drive_force_vec[i] = forward_axis * F;
        }
    }
    update_slip_flags();
}

void _Car_V::wheel_brake_forces(float a[4]) {
    braking = brake > 0.001f ? 1 : 0;
    if (!braking) {
        for (T_Vector& f : brake_force_vec) f = zero();
    } else {
        int locked[4] = {};
        float B[4] = {};
        float P = 0;
        for (int i = 0; i < 4; ++i) {
            if (wheel_airborne[i]) continue;
            float L = wheel_load[i] * friction_share[i] * wheel_grip_factor[i];
            B[i] = brake_strength[i] * brake;
            // The limit shrinks as the wheel slides sideways, through wheel_grip_factor. With ABS
            // the force is capped in the same way, but the wheel keeps turning and keeps its side
            // force.
            if (std::fabs(L) < std::fabs(B[i])) {
                B[i] = L;
                if (!input.abs) {
                    locked[i] = 1;
                    a[i] = 0;  // a locked wheel does not turn
                }
            }
            P += B[i];
        }
        for (int i = 0; i < 4; ++i) {
            if (wheel_airborne[i]) {
                brake_force_vec[i] = zero();
                continue;
            }
            if (locked[i] && !wheel_slip[i]) wheel_slip[i] = 1;
            if (kinematic_turn == 0 && locked[i]) {
                side_force_vec[i] = zero();
                brake_force_vec[i] = -wheel_vel_dir[i] * B[i];  // a locked, sliding wheel brakes against its motion
            } else {
                brake_force_vec[i] = -wheel_roll_dir[i] * B[i];
            }
        }
        double v = std::fabs(speed_forward);
        // Work grows with the braking deceleration, weighted by speed: the weight is 0 at rest,
        // 0.5 at 5 m/s and 0.9 at 45 m/s.
        brake_work += ((double(P) / mass) * v) / (v + 5.0);
        update_brake_factor();
    }
}

void _Car_V::update_brake_factor() {
    const double f0 = input.brake_fade_min;
    const double K = input.brake_fade_work;
    // Efficiency falls from 1 towards f0 and is halfway there when brake_work equals K: with f0 =
    // 0.4 that is 0.7.
    double B = f0 + (1 - f0) * K / (brake_work + K);
    brake_efficiency = static_cast<float>(B);
    double a = 0.5 * f0 + 0.1;
    // Rescales the efficiency from f0..1 to a..1. With f0 = 0.4, a is 0.3 and an efficiency of 0.7
    // reads 0.65. An f0 of 1 means no fade and would divide by zero, hence the fixed 1.
    brake_condition = static_cast<float>(f0 < 1.0 ? a + (1 - a) * (B - f0) / (1 - f0) : 1.0);
}

void _Car_V::reset_BrakeWear() {
    brake_work = 0.0;
    update_brake_factor();
}
