// The truck model's road-mode integration step (the full integrator).
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"

using namespace carm;

// Integrates one step from forces: they change the velocity and the angular momentum, these move
// the body, and the contacts then settle where it stands. Each step first decides whether the
// truck can follow the arc its steering asks for; if so the turn is imposed, if not the tyres'
// side forces make it. A parked truck, a step of no time and an overturn leave early, before the
// closing refresh and publishing.
void _Car_V::run2() {
    const float dt = car_frame_step();
    // An overturned truck stays frozen until a restart, its motion as it was: whoever moves it
    // (the truck object's box) hands it its velocities.
    if (parked && input.restart == 0) return;
    // A step of no time moves nothing (several stages divide by it).
    if (!(dt > 0.0f)) return;
    weight = gravity * mass;

    if (input.restart) take_recovery_request();

    save_previous_state();
    refresh_after_step();
    begin_wheel_step();

    StepGeometry geo;
    geo.dt = dt;
    steer_angle = steering_angle();
    geo.steer = rotation_about_axis(steer_angle, ground_up, zero());
    wheel_kinematics(geo.steer);
    update_slip_flags();

    steer_tan = 100000.0f;
    if (std::fabs(steer_angle - 1.5707963f) > 0.01f) steer_tan = std::sin(steer_angle) / std::cos(steer_angle);
    // Radius of the turn at the rear axle, with a huge one for straight wheels. A wheelbase of 4 m
    // and a tangent of 0.1 give 40 m; with the rear axle 2 m behind the origin, Rc becomes
    // sqrt(1604), about 40.05 m.
    const float Rr = std::fabs(steer_tan) > 0.0001f ? wheelbase / std::fabs(steer_tan) : 100000.0f;
    const float a = 0.5f * std::fabs(wheel_points[2].y + wheel_points[3].y);
    geo.Rc = std::sqrt(Rr * Rr + a * a);
    geo.ac = geo.Rc > 0 ? speed_forward * speed_forward / geo.Rc : 0.0f;
    kinematic_turn = can_follow_arc(geo.Rc);

    if (kinematic_turn) step_turn_forces(geo);
    else step_side_forces();
    front_slip_mean = get_front_slip_mean();
    rear_slip_mean = get_rear_slip_mean();
    step_wheel_forces(geo);

    const T_Vector A = (force_sum + centripetal_force) / mass;
    felt_accel = gravity - A;
    felt_accel_len = len(felt_accel);
    gravity_accel = -dot(felt_accel, ground_up);
    felt_accel_up = ground_up * gravity_accel;

    yaw_pivot = zero();
    // With the rear sliding and the front holding, the body swings about the middle of the front
    // axle instead of its own origin.
    if (rear_axle_loose && !front_axle_loose) yaw_pivot = (wheel_points[0] + wheel_points[1]) * 0.5f;
    yaw_pivot.z = 0;

    // Has to come before the velocity is rebuilt, which reads the speed_abs and motion_dir that
    // settling rewrites.
    if (speed_abs < 0.1f && braking && kinematic_turn) settle_on_road();

    if (kinematic_turn && geo.Rc > 0)
        velocity = turn(rotation_about_axis(speed_forward / geo.Rc * dt, ground_up, zero()), motion_dir) * speed_abs;
    velocity += (force_sum + centripetal_force) * (dt / mass);

    torque_applied = torque_sum;
    turn_momentum = zero();
    angular_momentum += torque_applied * dt;
    if (kinematic_turn && !front_wheels_airborne) {
        // In a kinematic turn the yaw follows the steering: what the torques gave about ground_up
        // is thrown away and the momentum of turn_rate takes its place.
        angular_momentum = in_plane(angular_momentum, ground_up);
        turn_momentum = mulc(turn_rate, inertia);
        angular_momentum += turn_momentum;
    }

    if (is_overturned()) {
        parked = 1;
        car_world().overturned_step(*this);
        return;
    }

    angular_velocity = divc(angular_momentum, inertia);
    const T_Vector u = turn(body_matrix_inv, ground_up);
    const T_Vector wy = u * dot(angular_velocity, u);
    const T_Vector wt = in_plane(angular_velocity, u);
    yaw_step = rotation_about_axis(len(wy) * dt, wy, yaw_pivot);
    tilt_step = rotation_about_axis(len(wt) * dt, wt, zero());

    // Only the yaw enters the matrix here; tilt_step stays in its member. The yaw works in the
    // body's frame, the translation in the world's.
    body_matrix = yaw_step * body_matrix;
    body_matrix = body_matrix * translation(velocity * dt);
    body_matrix_inv = inverse(body_matrix);

    car_world().solve_wheel_contacts(*this);
    bump_count = 0;
    bump_substep = 0;

    bool free_flight = false;
    if (any_wheel_airborne && !all_wheels_airborne && susp_length_max_start > 4.0f && solver_hold == 0) {
        bool ground_found = false;
        const T_Vector d = turn(body_matrix_copy, vec(0, 0, -1));
        for (int i = 0; i < 4 && !ground_found; ++i) {
            if (ground[i].contact) continue;
            const T_Vector p = point_through(body_matrix_copy, wheel_points[i]);
            CarContact rec;
            // Looks along the body's own down axis from 1 m above the wheel's mount to 3 m below
            // it, at the start-of-step pose. One hit under a wheel without contact is enough to
            // rule out free flight.
            ground_found = car_world().find_contact_in_world(space_node_start, p - d, p + d * 3.0f, rec);
        }
        free_flight = !ground_found;
    }
    if (free_flight) {
        T_Matrix result = body_matrix;
        car_world().free_flight_step(*this, result);
        body_matrix = result;
        distribute_load(vec(0, 0, -1));
        for (int i = 0; i < 4; ++i) wheel_load[i] = wheel_airborne[i] ? 0.0f : load_fraction[i] * mass * 10.0f;
        kinematic_turn = 0;
    } else {
        form_position();
    }

    const Pose pose = to_pose(body_matrix);
    body_matrix = from_pose(pose);

    if (vrNode* node = car_world().walk_tree_for_contact(space_node_start, row(body_matrix_copy, 3), row(body_matrix, 3)))
        space_node = node;

    if (!all_wheels_airborne) {
        const T_Vector d = row(body_matrix, 3) - row(body_matrix_copy, 3);
        const double L = len(in_plane(d, ground_up));
        odometer += L;
        tyre_distance += L;
        // Grip falls from 1 towards worn once the tyres outlast their life. With a life of 1000, a
        // distance of 2000 and worn 0.6, f is 0.5, the grip 0.8, k 0.4 and the condition 0.7. worn
        // must stay below 1, as the condition divides by 1 - worn.
        const double f = tyre_distance > input.tyre_life ? input.tyre_life / tyre_distance : 1.0;
        const float worn = input.tyre_grip_worn;
        tyre_grip = static_cast<float>((1 - worn) * f + worn);
        const float k = worn * 0.5f + 0.1f;
        tyre_condition = (1 - k) * (tyre_grip - worn) / (1 - worn) + k;
    }

    refresh_after_step();
    publish_state(pose);

    if (is_overturned()) {
        for (int i = 0; i < 4; ++i) susp_length[i] = hmax[i];
        parked = 1;
    } else {
        end_step_hook();
    }
}
