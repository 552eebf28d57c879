// Keeps the truck model's derived motion values, start-of-step copies, snapshots and wheel summaries.
#include "physics/car_v.h"

using namespace carm;

// Keeps the values derived from the pose and the velocity in step with them. refresh_after_step
// rebuilds the axes first, because the velocity is then split along forward_axis, and sums up the
// wheels last. The save and snapshot methods copy the state for later comparison and for readers,
// while the stop, settle and set methods change a basic value together with what depends on it.
void _Car_V::update_axes() {
    body_matrix_inv = inverse(body_matrix);
    forward_world = row(body_matrix, 1);
    forward_axis = in_plane(forward_world, ground_up);
    normalize(forward_axis);
}

void _Car_V::decompose_velocity() {
    // speed_total still holds the speed of the last call, so the new one stays local until the
    // jump test is done. From 12 to 18 m/s is a jump and drops the external force; from 12 to 16
    // is not.
    float s = len(velocity);
    // A jump of the speed or a near stop drops the external force and torque.
    if (std::fabs(speed_total - s) > 5.0f || s < 1.0f) {
        extra_force = zero();
        extra_torque = zero();
    }
    speed_total = s;
    body_velocity = in_plane(velocity, ground_up);
    speed_abs = len(body_velocity);
    speed_forward = dot(body_velocity, forward_axis);
    forward_velocity = forward_axis * speed_forward;
    if (kinematic_turn) {
        // The motion follows the wheels: the sideways part of the velocity goes.
        T_Vector w = cross(ground_up, row(body_matrix, 1));
        normalize(w);
        // Taking out the part along w leaves the forward and upward parts. The forward part is
        // then stretched by k: with no upward part, 3 m/s forward and 4 sideways give k = 5/3 and
        // 5 m/s along the heading.
        T_Vector r = in_plane(velocity, w);
        float rl = len(r);
        if (rl > 0.01f) {
            float k = speed_total / rl;
            float u = dot(r, ground_up);
            velocity = (r - ground_up * u) * k + ground_up * u;
        } else {
            // Nearly all the motion was sideways, and dividing by so small a length would blow k
            // up.
            velocity = r;
        }
        body_velocity = forward_velocity;
        speed_abs = std::fabs(speed_forward);
    }
    motion_dir = speed_abs > 0.001f ? body_velocity / speed_abs : forward_axis;
}

// A wheel without contact is marked airborne with its suspension at full length. The mark is only
// set here, not taken back. Wheels 0 and 1 are the front pair, 2 and 3 the rear.
void _Car_V::refresh_after_step() {
    update_axes();
    decompose_velocity();
    on_motion_changed();
    for (int i = 0; i < 4; ++i) {
        if (ground[i].contact == 0) {
            susp_length[i] = hmax[i];
            wheel_airborne[i] = 1;
        }
    }
    rear_wheels_airborne = wheel_airborne[2] && wheel_airborne[3];
    front_wheels_airborne = wheel_airborne[0] && wheel_airborne[1];
    all_wheels_airborne = front_wheels_airborne && rear_wheels_airborne;
}

// Must run before the step changes anything: run1 compares its new velocity with velocity_prev,
// and both integrators search the space tree from space_node_start and the copied position.
void _Car_V::save_previous_state() {
    body_matrix_copy = body_matrix;
    body_matrix_inv_copy = body_matrix_inv;
    space_node_start = space_node;
    velocity_prev = velocity;
    angular_velocity_prev = angular_velocity;
    angular_momentum_prev = angular_momentum;
    for (int i = 0; i < 4; ++i) {
        ground_prev[i] = ground[i];
        wheel_world_points_prev[i] = wheel_world_points[i];
        susp_length_prev[i] = susp_length[i];
    }
}

void _Car_V::snapshot_velocity() {
    saved_velocity = velocity;
    saved_body_velocity = body_velocity;
    saved_forward_velocity = forward_velocity;
    saved_speeds[0] = speed_total;
    saved_speeds[1] = speed_abs;
    saved_speeds[2] = speed_forward;
    saved_odometer = odometer;
}

void _Car_V::snapshot_angular_velocity() { saved_angular_velocity = angular_velocity; }

// The angles come from the argument and the matrix from the member, so the caller must pass the
// pose of the current body_matrix. felt_accel has to be up to date as well.
void _Car_V::snapshot_pose(const Pose& pose) {
    saved_matrix = body_matrix;
    saved_matrix_inv = body_matrix_inv;
    saved_space_node = space_node;
    saved_angles[0] = static_cast<float>(pose.a);
    saved_angles[1] = static_cast<float>(pose.b);
    saved_angles[2] = static_cast<float>(pose.c);
    saved_gravity_local = turn(body_matrix_inv, felt_accel);
    for (int i = 0; i < 4; ++i) saved_wheel_points[i] = wheel_world_points[i];
    saved_gear = gear;
    saved_throttle = throttle;
    saved_brake = brake;
    saved_engine_speed = engine_speed;
    saved_max_power_speed = max_power_speed;
}

void _Car_V::reorthonormalise() {
    Pose pose = to_pose(body_matrix);
    body_matrix = from_pose(pose);
    snapshot_pose(pose);
}

void _Car_V::stop_linear_motion() {
    velocity = zero();
    body_velocity = zero();
    speed_total = speed_abs = 0;
    extra_force = zero();
    motion_dir = forward_axis;
    forward_velocity = forward_axis * dot(body_velocity, forward_axis);
    speed_forward = 0;
    felt_accel = gravity;
    felt_accel_len = 10.0f;
}

// The forward axis in the ground plane and the velocity's parts along it, after a stop or a settle.
void _Car_V::split_ground_motion() {
    // Unlike decompose_velocity, this leaves velocity as it is, even in a kinematic turn, and
    // keeps the external force and torque.
    forward_world = row(body_matrix, 1);
    forward_axis = in_plane(forward_world, ground_up);
    normalize(forward_axis);
    speed_total = len(velocity);
    body_velocity = in_plane(velocity, ground_up);
    speed_abs = len(body_velocity);
    motion_dir = speed_abs > 0.01f ? body_velocity / speed_abs : forward_axis;
    speed_forward = dot(body_velocity, forward_axis);
    forward_velocity = forward_axis * speed_forward;
}

void _Car_V::stop_rotation() {
    angular_momentum = angular_momentum_prev = angular_velocity = angular_velocity_prev = zero();
    turn_rate = extra_torque = zero();
    tilt_step = identity();
    split_ground_motion();
}

// Only the velocity along ground_up survives, and the angular momentum loses its part about that
// axis. The slip marks are cleared before update_slip_flags reads them, and the velocity is cut
// before it is split again.
void _Car_V::settle_on_road() {
    velocity = ground_up * dot(velocity, ground_up);
    angular_momentum = in_plane(angular_momentum, ground_up);
    turn_rate = zero();
    for (int i = 0; i < 4; ++i) {
        wheel_slip[i] = 0;
        wheel_spin_dir[i] = 0;
    }
    update_slip_flags();
    all_wheels_airborne = front_wheels_airborne = rear_wheels_airborne = 0;
    tilt_step = identity();
    felt_accel_len = 10.0f;
    split_ground_motion();
    felt_accel = gravity;
    kinematic_turn = 1;
}

// kinematic_turn goes off first; otherwise decompose_velocity would take the sideways part out of
// v.
void _Car_V::set_velocity(const T_Vector& v) {
    kinematic_turn = 0;
    velocity = v;
    decompose_velocity();
    snapshot_velocity();
}

// The momentum is set too, because run2 works out angular_velocity from it and would overwrite a
// velocity set alone.
void _Car_V::set_angular_velocity(const T_Vector& w) {
    kinematic_turn = 0;
    angular_velocity = w;
    angular_momentum = mulc(w, inertia);
    on_motion_changed();
    snapshot_angular_velocity();
}

void _Car_V::set_matrix(vrNode* space, const T_Matrix& m) {
    body_matrix = m;
    body_matrix_inv = inverse(m);
    space_node = space;
    for (int i = 0; i < 4; ++i) wheel_world_points[i] = point_through(body_matrix, body_points[i]);
}

// Call it after a change to wheel_slip. An axle is loose when each of its wheels slips or hangs in
// the air: wheel 0 slipping and wheel 1 airborne make the front axle loose, though
// front_wheels_slip stays 0. The grips are only cleared here; step_side_forces sets them back to
// 1.
void _Car_V::update_slip_flags() {
    const uint8_t* w = wheel_slip;
    const int16_t* air = wheel_airborne;
    slip_count = static_cast<uint8_t>(w[0] + w[1] + w[2] + w[3]);
    all_wheels_slip = w[0] && w[1] && w[2] && w[3];
    all_wheels_slip_2 = all_wheels_slip;
    left_wheels_slip = w[0] && w[2];
    right_wheels_slip = w[1] && w[3];
    front_wheels_slip = w[0] && w[1];
    rear_wheels_slip = w[2] && w[3];
    front_axle_loose = (w[0] || air[0]) && (w[1] || air[1]);
    rear_axle_loose = (w[2] || air[2]) && (w[3] || air[3]);
    if (front_axle_loose) front_axle_grip = 0;
    if (rear_axle_loose) rear_axle_grip = 0;
}
