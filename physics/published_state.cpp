// Copies the state that the vehicle, the viewer and the computer drivers read into the published block.
#include <algorithm>
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"

namespace {
constexpr float kJumpPush = 0.25f;
// A driven wheel that spins on the spot slides at least this fast under its tyre (m/s).
constexpr float kSpinSlide = 8.0f;
}  // namespace

float _Car_V::wheel_slide(int i) const {
    if (!wheel_slip[i]) return 0.0f;
    if (wheel_spin_dir[i] != 0) return std::max(kSpinSlide, wheel_speed[i]);
    // Braked, a slipping wheel is locked and slides at the ground's speed; else it slides sideways.
    return braking ? wheel_speed[i] : wheel_speed[i] * std::fabs(wheel_slip_sin[i]);
}

void _Car_V::publish_state(const carm::Pose& pose) {
    saved_mass = mass;
    saved_inertia = inertia;
    saved_attached = input.attached_to_viewer;
    snapshot_pose(pose);
    snapshot_velocity();
    snapshot_angular_velocity();
    saved_contact_valid = last_contact_valid;
    if (last_contact_valid) saved_contact = last_contact;
    saved_steer_angle = steer_angle;
    saved_ground_up = ground_up;
    for (int i = 0; i < 4; ++i) {
        wheel_spin_angle_prev[i] = wheel_spin_angle[i];
        saved_slip_angle[i] = wheel_slip_angle[i];
        saved_ground[i] = ground[i];
        saved_susp_travel[i] = susp_length[i] - hmin[i];
        saved_airborne[i] = wheel_airborne[i];
        saved_slip[i] = wheel_slip[i];
        saved_spin_dir[i] = wheel_spin_dir[i];
    }
    saved_all_airborne = all_wheels_airborne ? 1 : 0;
    saved_braking = brake > 0.01f ? 1 : 0;
    saved_reverse = gear == 0 ? 1 : 0;
    // The throttle closes for a change of gear and the exhaust breathes out a puff of vapour.
    if (vapour_gear >= 0 && gear != vapour_gear) {
        saved_vapour = 1;
        const T_Matrix model = model_to_body * saved_matrix;
        for (int i = 0; i < 2; ++i) saved_vapour_points[i] = exhaust_pipe(carv_tech[tech_index], model, i);
    }
    vapour_gear = gear;
    saved_exhaust = exhaust_puff.step(throttle, gear, car_frame_step()) ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        saved_smoke_points[k] = ground[2 + k].point;
        saved_smoke_gates[k] = wheel_airborne[2 + k] ? 1 : 0;
    }
    saved_smoke = 0.5f * (wheel_slide(2) + wheel_slide(3));
    // A body the bump stops lifted out of the ground by more than a step's bounce on a kerb (a truck
    // back on its wheels after lying on its side, its wheels sunk in) was placed, not moved: what it
    // covered is no speed.
    saved_jump = bump_push > kJumpPush ? 1 : 0;
    bump_push = 0;
}
