// The force stages of the road-mode step: side or turn forces, drive, brakes, wheel spin, sums and stop rules.
#include <cmath>

#include "engine/diagnostics.h"
#include "physics/car_v.h"

using namespace carm;

namespace {
// Works out the total force and torque that run2 integrates. run2 first calls either
// step_side_forces, where the tyres push sideways by their slip, or step_turn_forces, which sets
// the turn from the arc's radius. step_wheel_forces then adds drive, brakes and suspension,
// reading kinematic_turn to know which of the two ran. Its stop rules act before the drive forces
// join the sums.
constexpr float kSlipFullGrip = 0.15643f;
constexpr float kBaseSideGrip = 0.3f;
constexpr float kSideGripGain = 0.5f;
constexpr float kArcade = 2.0f;
}  // namespace

void _Car_V::step_side_forces() {
    front_axle_grip = 1;
    rear_axle_grip = 1;
    for (int i = 0; i < 4; ++i) {
        float G = 0;
        if (!wheel_airborne[i]) {
            float s = std::fabs(wheel_slip_sin[i]);
            // Grip climbs from 0.3 to full as the slip sine nears kSlipFullGrip: at half of it r
            // is 0.65, and the gain term brings G to about 0.69 of grip_limit.
            float r = s <= kSlipFullGrip ? kBaseSideGrip + (1 - kBaseSideGrip) * s / kSlipFullGrip : 1.0f;
            G = (kSideGripGain * s + r) * grip_limit[i];
            if (input.simulation == 0) G *= kArcade;
            if (wheel_speed[i] < 1.0f) G *= wheel_speed[i];
        }
        side_force_vec[i] = wheel_side_dir[i] * G;
    }
    for (int i = 0; i < 4; ++i)
        if (!wheel_airborne[i] && ground[i].contact && std::fabs(wheel_slip_sin[i]) > 0.3f) wheel_slip[i] = 1;
    update_slip_flags();
    // run2 adds centripetal_force in either mode, so what an earlier turn left must go.
    centripetal_force = turn_rate = turn_torque = zero();
}

void _Car_V::step_turn_forces(const StepGeometry& geo) {
    float k = ((steer_tan > 0) != (dot(motion_dir, forward_world) > 0)) ? -1.0f : 1.0f;
    turn_rate = ground_up * (speed_abs / geo.Rc * k);
    centripetal_force = turn(geo.steer, cross(ground_up, motion_dir) * (geo.ac * mass * k));
    T_Vector q = point_through(body_matrix_inv, (wheel_world_points[0] + wheel_world_points[1]) * 0.5f);
    T_Vector Fb = turn(body_matrix_inv, centripetal_force);
    if (input.simulation == 0) {
        // Arcade: the force that tilts the body is halved and held to at most half the weight.
        Fb = Fb / kArcade;
        // Halved force against half the weight: at 10000 kg and a gravity of 10, W is 50000 N. A
        // force of 120000 N gives h = 60000, and Fb shrinks to 50000. centripetal_force itself
        // stays whole.
        float h = len(centripetal_force) / kArcade;
        float W = std::fabs(gravity.z * mass) / kArcade;
        if (h > W) Fb = Fb * (W / h);
    }
    turn_torque = cross(q, Fb);
}

void _Car_V::step_wheel_forces(const StepGeometry& geo) {
    const float dt = geo.dt;
    float a[4];
    wheel_drive_forces(dt, SpinningWheel::loses_side_force, 6.0f, a);
    wheel_brake_forces(a);
    for (int i = 0; i < 4; ++i) wheel_spin_angle[i] = f2pi(wheel_spin_angle[i] + a[i], "_Car_V:run2");
    update_slip_flags();

    // Per-wheel sums (body-frame torques).
    force_sum = zero();
    torque_sum = zero();
    T_Vector FA = zero(), TA = zero();
    if (input.simulation) {
        for (int i = 0; i < 4; ++i) {
            if (wheel_airborne[i]) continue;
            T_Vector Fw = brake_force_vec[i] + susp_force[i];
            if (kinematic_turn == 0) Fw += side_force_vec[i];
            FA += Fw;
            TA += cross(body_points[i], turn(body_matrix_inv, Fw));
        }
    } else {
        T_Vector TS = zero();
        for (int i = 0; i < 4; ++i) {
            T_Vector Fb = zero(), Ls = zero();
            if (!wheel_airborne[i]) {
                Fb = brake_force_vec[i] + susp_force[i];
                if (kinematic_turn == 0) Ls = side_force_vec[i];
            }
            FA += Fb + Ls;
            TA += cross(body_points[i], turn(body_matrix_inv, Fb));
            TS += cross(body_points[i], turn(body_matrix_inv, Ls));
        }
        TA += TS / 4.0f;  // the side forces turn the body with a quarter of their torque
    }

    // Stop rules.
    if (!all_wheels_airborne) {
        // The velocity these forces alone would give. If it points backwards they are cut to what
        // stops the truck in this step: 10000 kg at 0.1 m/s and a step of 0.02 s take 50000 N.
        // Without this the brakes would push a slow truck to and fro.
        T_Vector v1 = body_velocity + FA * (dt / mass);
        if (dot(body_velocity, v1) < 0) {
            FA = body_velocity * (-mass / dt);  // exactly the force that stops the truck
        } else if (kinematic_turn && braking && speed_abs < dt) {
            FA = zero();
            stop_linear_motion();
        }
        if (speed_abs < 1.0f) {
            T_Vector L1 = angular_momentum + TA * dt;
            if (dot(angular_momentum, L1) < 0) {
                TA = -angular_momentum / dt;
                if (kinematic_turn) {
                    TA = zero();
                    stop_rotation();
                }
            } else if (kinematic_turn && braking && len2(angular_velocity) < 0.05f) {
                TA = zero();
                stop_rotation();
            }
        }
        float Sw = 0;
        T_Vector Vsum = zero();
        for (int i = 0; i < 4; ++i) {
            Sw += wheel_speed[i];
            Vsum += wheel_contact_vel[i];
        }
        // Gear 1 is neutral, with a ratio of 0: a truck in it with the brakes off may go on
        // rolling slowly.
        if (kinematic_turn == 0 && (gear != 1 || braking) && speed_abs < 0.5f) {
            FA = zero();
            stop_linear_motion();
            // Contact velocities that largely cancel mean the truck is turning on the spot rather
            // than travelling, so the rotation is stopped too.
            if (2.0f * len(Vsum) < Sw) {
                TA = zero();
                stop_rotation();
            }
        }
    }

    // Drive forces in the ground plane, then the totals.
    for (int i = 0; i < 4; ++i) {
        const T_Vector& n = ground[i].normal;
        drive_force_ground[i] = in_plane(drive_force_vec[i], n);
        force_sum += drive_force_ground[i];
        torque_sum += cross(body_points[i], turn(body_matrix_inv, drive_force_ground[i]));
    }
    // Read after the stop rules, because stopping clears extra_force and extra_torque.
    force_sum += FA + extra_force;
    torque_sum += TA + extra_torque;
    if (kinematic_turn && !front_wheels_airborne) torque_sum += turn_torque;
}
