// The truck model's per-frame step and its low-fidelity integrator: a kinematic bicycle that turns
// about the body's z axis by the steering and the wheelbase, its velocity held along the heading.
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"

using namespace carm;

// Advances the truck by one frame: the clock, damage and controls come first, then HIFI picks the
// integrator, run2 from 2 up and run1 below. run1 copies the old state, refreshes the derived
// values and gathers the wheel forces. It then lays the new speed along the heading, turns and
// places the body, and refreshes again so that what it publishes matches the new pose.
void _Car_V::run() {
    elapsed = car_absolute_time() - time_start;
    check_damage();
    control_step();
    if (HIFI >= 2) run2();
    else run1();
    step_done = 1;
}

void _Car_V::take_recovery_request() {
    parked = 0;
    input.restart = 0;
    input.steering = input.steering_target = 0;
    steer_copy = 0;
    throttle = 0.05f;
    brake = 0;
    input.reset();
}

// Needs body_matrix_inv of the current pose, so both integrators call it after refresh_after_step.
// Slip is cleared here and has to be found anew in each step.
void _Car_V::begin_wheel_step() {
    for (int i = 0; i < 4; ++i) {
        grip_limit[i] = 0;
        side_force_vec[i] = zero();
        body_points[i] = point_through(body_matrix_inv, wheel_world_points[i]);
        wheel_slip[i] = 0;
    }
    ground_up_body = turn(body_matrix_inv, ground_up);
}

void _Car_V::run1() {
    const float dt = car_frame_step();
    const float m = mass;
    const T_Vector g = gravity;
    weight = g * m;
    for (int i = 0; i < 4; ++i) ground_offset[i] = bump_rate[i] = viewer_bump[i] = 0;
    if (input.restart) take_recovery_request();

    save_previous_state();
    refresh_after_step();
    begin_wheel_step();
    steer_angle = steering_angle();
    car_world().solve_leading_contacts(*this);
    const T_Vector n = ground_up;
    const T_Matrix S = rotation_about_axis(steer_angle, axis_z(), zero());
    wheel_kinematics(S);
    update_slip_flags();

    // Turning: reversing turns the truck the other way (the forward axis is the previous step's).
    const float sin_d = std::sin(steer_angle);
    // Curvature of the path, zero with the front wheels up. A sine of 0.1 over a 4 m wheelbase
    // gives 0.025 per metre, a 40 m circle; 10 m/s on it turns 0.25 rad/s.
    const float kappa = front_wheels_airborne ? 0.0f : std::fabs(sin_d) / wheelbase;
    const float s = ((sin_d > 0) == (dot(motion_dir, forward_world) > 0)) ? 1.0f : -1.0f;
    low_fidelity_on = 1;
    turn_rate = n * (speed_abs * kappa * s);
    lateral_force = turn(S, cross(n, motion_dir) * (kappa * speed_forward * speed_forward * m * s));

    get_WheelsForces();
    T_Vector F;
    for (int i = 0; i < 4; ++i) {
        if (wheel_airborne[i]) continue;
        const T_Vector r = ground[i].normal;
        drive_force_ground[i] = cross(cross(r, drive_force_vec[i]), r);
        F += surface_force[i] + brake_force_vec[i] + drive_force_ground[i];
    }
    force_sum = F;
    felt_accel = g - (F + lateral_force) / m;

    // On all four wheels the slope pulls with half its share of gravity.
    T_Vector g_eff = g;
    if (!any_wheel_airborne) {
        const T_Vector along_normal = n * dot(g, n);
        g_eff = along_normal + (g - along_normal) * 0.5f;
    }
    velocity += (F / m + g_eff) * dt;

    if (!(front_wheels_airborne && rear_wheels_airborne)) {
        // The whole in-plane speed goes onto the heading, not just its forward part: 3 m/s forward
        // and 4 sideways become 5 along the axis.
        const T_Vector vp = in_plane(velocity, n);
        plane_speed = len(vp);
        const float sigma = dot(vp, forward_axis) > 0 ? 1.0f : -1.0f;
        velocity = forward_axis * (plane_speed * sigma);
        // velocity_prev is the start-of-step velocity, so a negative product means the brakes
        // would drive the truck backwards; it is held still instead.
        if (braking && (speed_abs < 0.1f || dot(velocity, velocity_prev) < 0)) {
            settle_on_road();
            force_sum = zero();
            velocity_bias = zero();
        }
    }

    T_Matrix R;
    if (front_wheels_airborne) {
        const T_Vector w = angular_velocity;
        R = rotation_about_axis(w.z * dt, axis_z(), zero()) * rotation_about_axis(w.x * dt, vec(1, 0, 0), zero()) *
            rotation_about_axis(w.y * dt, vec(0, 1, 0), zero());
    } else {
        // R does not use this; it is the yaw the body goes on with if the front wheels lift in a
        // later step.
        angular_velocity = turn(body_matrix_inv, turn_rate);
        R = rotation_about_axis(kappa * std::fabs(speed_forward) * dt * s, axis_z(), zero());
    }
    // Points are rows: R turns the body in its own frame first, and the translation moves it in
    // world axes last.
    body_matrix = R * body_matrix * translation(velocity * dt);
    body_matrix_inv = inverse(body_matrix);
    forward_world = row(body_matrix, 1);
    forward_axis = unit(in_plane(forward_world, n));

    body_matrix = place_body();
    body_matrix_inv = inverse(body_matrix);
    bump_count = 0;
    bump_substep = 0;

    const Pose pose = to_pose(body_matrix);
    if (vrNode* node = car_world().walk_tree_for_contact(space_node_start, row(body_matrix_copy, 3), row(body_matrix, 3)))
        space_node = node;
    refresh_after_step();
    publish_state(pose);

    if (is_overturned()) {
        for (int i = 0; i < 4; ++i) susp_length[i] = hmax[i];
        parked = 1;
    }
}
