// Builds a truck's physics model from its technical-data row and stands it at rest on the road.
#include <algorithm>
#include <cmath>

#include "engine/random.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"

using namespace carm;

namespace {
// Free function with the RunEntry signature, so a call through run_table[0] ends in the object's
// own run().
void run_entry(_Car_V& car) { car.run(); }
const _Car_V::RunEntry kRunTable[1] = {&run_entry};
}  // namespace

// The wall-collision setting is read from car_settings only here, because reset() does not touch
// it; the other settings start from their member defaults.
CarInput::CarInput() {
    road_wall_collision = car_settings.road_wall_collision;
    reset();
}

// Puts the controls back to rest but leaves the pedal and steering modes, assists, wear figures
// and damage switch as they were. That is why the truck's constructor can call it again without
// losing settings.
void CarInput::reset() {
    enabled = 1;
    modifier_key = left_key = right_key = 0;
    throttle_axis = brake_axis = 0.0f;
    throttle_key = brake_key = handbrake_state = handbrake_key = 0;
    steering = steering_target = 0.0f;
    steer_scale = 1.0f;
    // One clock reading serves both keys, so neither steering side starts out later than the
    // other.
    double now = car_absolute_time();
    left_time = now;
    right_time = now;
    aux_word_a = gear_request = restart = aux_word_b = 0;
    aux_word_c = 1;
}

void CarInput::set_flags(int pedals, int steering_axis) {
    analog_pedals = pedals != 0;
    analog_steering = steering_axis != 0;
}

// The order matters: the wheel points come first, then the pose, the loads that depend on both,
// the saved copies, and last the settling on the road. The model number indexes both carv_tech and
// vehicle_nodes, so it must be a valid row of each.
_Car_V::_Car_V(vrNode* space, const T_Matrix& start, int model) {
    run_table = kRunTable;
    const Carv_Tech& t = carv_tech[model];
    const _VehicleNodes& nodes = vehicle_nodes[model];
    tech_index = model;
    mass = t.mass;
    inertia = t.I;

    const T_Matrix m = inverse(nodes.offset_matrix);
    for (int i = 0; i < 4; ++i) {
        hmin[i] = t.hmin[i];
        hmax[i] = t.hmax[i];
        // Drops from the suspension point to the tyre's foot with the suspension half way. With
        // hmin 0.2, hmax 0.6 and radius 0.5 the drop is 0.3 + 0.1 + 0.5 = 0.9.
        body_points[i] = point_through(m, t.rs[i]) - axis_z() * (0.5f * hmax[i] + t.rwheel + 0.5f * hmin[i]);
    }
    gravity = vec(0, 0, -1) * 9.8f;
    weight = gravity * mass;
    // Must run before the lever loop and the axle lengths below, which read wheel_points.
    place_wheel_points(t.mass, nodes.offset_matrix, t.I);

    max_wheel_lever = 1.6f;
    rwheel = t.rwheel;
    for (int i = 0; i < 4; ++i) {
        wheel_radius[i] = rwheel;
        const T_Vector& p = wheel_points[i];
        // Turning response to a unit vertical force at the wheel point; crossing it with p again
        // gives how strongly that point itself moves. The largest lever is kept, but never less
        // than 1.6.
        T_Vector d = divc(cross(p, axis_z()), inertia);
        wheel_lever[i] = len(cross(d, p));
        if (wheel_lever[i] > max_wheel_lever) max_wheel_lever = wheel_lever[i];
        wheel_aux_f[i] = 1.0f;
    }
    const T_Vector* P = wheel_points;
    // Wheels are numbered front left, front right, rear left, rear right, so 0-2 and 1-3 are the
    // two sides and the wheelbase is their mean.
    wheelbase = 0.5f * len(P[0] - P[2]) + 0.5f * len(P[1] - P[3]);
    wheelbase_left = len(P[2] - P[0]);
    track_front = len(P[0] - P[1]);
    wheelbase_right = len(P[1] - P[3]);
    track_rear = len(P[3] - P[2]);

    for (int i = 0; i < 4; ++i) driving_wheels[i] = t.driving_wheels[i];
    gear = 1;
    auto_gear = 1;
    gear_top = static_cast<int32_t>(t.gear_count);
    final_drive = t.rear_axle_coeff;
    // The final drive is already multiplied in here, so users of gear_ratio must not apply it a
    // second time.
    for (int k = 0; k < kGearWords; ++k) gear_ratio[k] = final_drive * t.gear_coeff[k];
    engine_speed = 0;
    // Revolutions per minute become revolutions per second: 2100 gives 35.
    max_power_speed = t.tach_with_max_power / 60.0f;
    torque_max = t.maxrotmomentum;
    // Multiplied by an engine speed of twice max_power_speed, this gives a fifth of the peak
    // torque. For 1000 and 35 rev/s it is 200 / 70, about 2.86.
    engine_brake_coeff = (0.2f * torque_max) / (2.0f * max_power_speed);
    drive_force = 0;
    shift_time_neutral = 0.1f;
    shift_time_manual = 0.5f;
    shift_time_auto = 0.3f;
    engage_start_time = car_absolute_time();
    engage_duration = 1.0f;
    shift_start_time = 0;
    gear_request = 0;
    aux_float_h = aux_float_i = 0;

    // Gear word 2 is the first forward gear, since 0 is reverse and 1 neutral.
    float first_gear_force = wheel_force_in_gear(engine_torque_blend(max_power_speed, 1.0f), 2);
    drive_force_max = 0.5f * first_gear_force;
    drive_force_half = 0.25f * first_gear_force;

    // The front axle takes two thirds of the braking: a breakpower of 60000 gives 20000 for each
    // front wheel and 10000 for each rear one.
    brake_force_fl = brake_force_fr = t.breakpower / 3.0f;
    brake_force_bl = brake_force_br = t.breakpower / 6.0f;
    tyre_grip = 1.0f;
    aux_float_g = 1.0f;

    space_node = space_node_prev = space_node_start = space;
    body_matrix = start;

    // Without a space node there is no road to probe, and the start pose is kept as given.
    if (space) {
        CarContact rec;
        T_Vector pos = row(body_matrix, 3);
        rec.start = pos + vec(0, 0, 2);
        rec.end = pos - vec(0, 0, 3);
        rec.result = 0;
        // A hit moves only the position, not the tilt. The origin is raised along the road normal
        // by wheel 0's measures: radius 0.5, anchor z -0.2, hmin 0.2 and hmax 0.6 give 0.5 + 0.2 +
        // 0.2 = 0.9.
        if (car_world().start_contact(space, input.road_wall_collision != 0, rec.start, rec.end, rec) &&
            (rec.result & 1))
            row(body_matrix, 3) =
                rec.contact_point + rec.contact_normal * (rwheel - wheel_points[0].z + 0.5f * (hmax[0] - hmin[0]));
    }

    // Copied only now because the probe may have moved the body.
    body_matrix_prev = body_matrix_copy = body_matrix;
    body_matrix_inv = body_matrix_inv_copy = inverse(body_matrix);
    ground_normal_sum = zero();
    for (int i = 0; i < 4; ++i) {
        ground[i].normal = axis_z();
        ground_normal_sum += ground[i].normal;
        susp_length[i] = susp_length_prev[i] = susp_length_start[i] = 0.5f * (hmax[i] + hmin[i]);
        // Measured straight down in world axes to match the vertical normal, whereas
        // wheel_world_points below follows the body's own z axis; the two differ when the truck
        // starts tilted.
        ground[i].point = point_through(body_matrix, wheel_points[i]) - axis_z() * (susp_length[i] + rwheel);
        ground[i].contact = 1;
        ground[i].second = 0;
        ground_prev[i] = ground[i];
        wheel_world_points[i] = wheel_world_points_prev[i] =
            point_through(body_matrix, wheel_points[i] - axis_z() * (susp_length[i] + wheel_radius[i]));
        wheel_airborne[i] = 0;
        wheel_aux_a[i] = wheel_aux_b[i] = wheel_aux_c[i] = wheel_aux_d[i] = wheel_aux_e[i] = 0;
        wheel_query[i].result = 0;
    }
    susp_length_max_start = *std::max_element(susp_length_start, susp_length_start + 4);
    normalize(ground_normal_sum);
    ground_up = ground_normal_sum;

    // Fills load_fraction for a straight downward pull, which the wheel loads need next. A mass of
    // 10000 with a fraction of 0.25 gives a load of 24500 and a brake strength of 36750.
    distribute_load(vec(0, 0, -1));
    for (int i = 0; i < 4; ++i) {
        wheel_load[i] = -gravity.z * load_fraction[i] * mass;
        brake_strength[i] = wheel_load[i] * 1.5f;
    }

    // Taken after brake_strength is known, so the copy holds the complete drivetrain as built.
    drivetrain_saved.rwheel = rwheel;
    std::copy(wheel_radius, wheel_radius + 4, drivetrain_saved.wheel_radius);
    drivetrain_saved.gear_top = gear_top;
    std::copy(gear_ratio, gear_ratio + kGearWords, drivetrain_saved.gear_ratio);
    drivetrain_saved.torque_max = torque_max;
    drivetrain_saved.max_power_speed = max_power_speed;
    drivetrain_saved.engine_brake_coeff = engine_brake_coeff;
    std::copy(brake_strength, brake_strength + 4, drivetrain_saved.brake_strength);
    std::copy(wheel_points, wheel_points + 4, drivetrain_saved.wheel_points);
    std::copy(static_wheel_force, static_wheel_force + 4, drivetrain_saved.static_wheel_force);

    // The spring shortens from full length by load over stiffness: 0.6 - 24500 / 98000 = 0.35.
    // Twice the load would give 0.1, which the clamp raises to hmin 0.2. The previous and start
    // lengths stay at half way.
    for (int i = 0; i < 4; ++i) susp_length[i] = std::clamp(hmax[i] - std::abs(wheel_load[i] / ks[i]), hmin[i], hmax[i]);

    velocity = angular_velocity = angular_momentum = turn_momentum = turn_rate = centripetal_force = zero();
    aux_vector_a = aux_vector_b = zero();
    aux_float_e = 1.0e10f;
    speed_total = speed_abs = 0;
    forward_world = turn(body_matrix, vec(0, 1, 0));
    set_velocity(zero());
    set_angular_velocity(zero());

    odometer = tyre_distance = brake_work = 0;
    tyre_condition = 1.0f;
    aux_float_j = 1.0f;
    aux_float_g = 1.0f;
    tyre_grip = 1.0f;
    input.reset();

    modifier_prev = 0;
    time_throttle = car_absolute_time();
    time_brake = car_absolute_time();
    time_start = car_absolute_time();
    steer_copy = 0;
    throttle = 0.05f;
    brake = 0;
    parked = 0;
    saved_odometer = 0;

    for (int i = 0; i < 4; ++i) {
        wheel_aux_g[i] = 0;
        wheel_thickness[i] = i < 2 ? t.front_wheel_thickness : t.rear_wheel_thickness;
    }
    shift_indicator = 0;
    saved_throttle = saved_engine_speed = 0;
    saved_gear = 1;
    exhaust_puff = ExhaustPuff();
    saved_exhaust = 0;
    elapsed = 0;
    saved_brake = 0;
    brake_key2 = 0;
    for (float& f : friction_share) f = 0.5f;
    grip_coeff = 0.5f;
    steer_tan = aux_float_f = steer_angle = front_slip_mean = 0;

    // The current and previous angles receive the same random value, so the difference between
    // them starts at zero.
    for (int i = 0; i < 4; ++i) {
        // Trucks start with their wheels at different angles.
        wheel_spin_angle[i] = wheel_spin_angle_prev[i] = engine_random() / 32000.0f * 3.1415926f;
        wheel_slip_angle[i] = saved_slip_angle[i] = 0;
        wheel_grip_factor[i] = 1.0f;
        wheel_slip_sin[i] = 0;
    }
    // Reads the body velocity, forward speed and heading, so it has to follow the zeroing of the
    // motion above.
    for (int i = 0; i < 4; ++i) {
        wheel_contact_vel[i] = body_velocity;
        wheel_speed[i] = speed_forward;
        wheel_vel_dir[i] = wheel_roll_dir[i] = forward_axis;
        // Up crossed with forward points left: z cross y is -x.
        wheel_side_dir[i] = cross(ground_up, wheel_roll_dir[i]);
        grip_limit[i] = wheel_load[i] * friction_share[i];
    }

    Pose pose = to_pose(body_matrix);
    body_matrix = from_pose(pose);

    // Default channel: level 0, top level 1, no negative levels. As level is trunc(top_level x
    // value), the rims, channels 2 to 5, which keep this default, reach level 1 only at value 1.
    for (int c = 0; c < MAX_CARVDAMAGE; ++c) damage[c] = CarvDamage{0, 1, 0, 0.0f, 0.05f};
    // Signed channels can go either way: a value of -0.6 gives trunc(-1.2) = -1. Steering, channel
    // 18, gets the same range below.
    for (int c = 6; c <= 9; ++c) damage[c].top_level = 2, damage[c].lowest_level = -2;
    for (int c = 10; c <= 17; ++c) damage[c].top_level = 2;
    damage[1].top_level = 2;
    damage[1].sensitivity = 0.0333333f;
    damage[0].top_level = 3;
    damage[18].top_level = 2;
    damage[18].lowest_level = -2;

    settle_on_road();
    // Zeroed again after settling, so that the truck stands at rest whatever motion that step
    // left.
    set_velocity(zero());
    set_angular_velocity(zero());
    place_on_ground(2, space_node_prev, body_matrix_prev);

    // Height of the body origin above wheel 0's ground plane, measured along the plane's normal
    // rather than vertically, so a slope does not distort it.
    if (ground[0].contact) ground_height = dot(row(body_matrix, 3) - ground[0].point, ground[0].normal);
    ground_centre = (ground[0].point + ground[1].point + ground[2].point + ground[3].point) * 0.25f;

    air_drag_coeff = air_spin_coeff = 0;
    water_drag_coeff = 1000.0f;
    water_spin_coeff = 100.0f;
    extra_force = extra_torque = zero();
    // What the damage and the solver scale from: the values as built.
    for (int i = 0; i < 4; ++i) {
        // Recorded after the settling, so later changes to the working values can be scaled from
        // these.
        wheel_radius_base[i] = wheel_radius[i];
        cs[i] = static_wheel_force[i];
        brake_strength_rated[i] = brake_strength[i];
    }
    pair_span[0] = wheelbase_left;
    pair_span[1] = track_front;
    pair_span[2] = wheelbase_right;
    pair_span[3] = track_rear;
    torque_max_rated = torque_max;
    gear_top_rated = gear_top;
    shift_times_rated[0] = shift_time_neutral;
    shift_times_rated[1] = shift_time_manual;
    shift_times_rated[2] = shift_time_auto;
    gravity_copy = gravity;
    // The body origin's height over the wheels' ground plane: as the truck was stood on the road, or,
    // off the ground, with every suspension half way (in the solvers' measure of its length).
    ride_height = ground_height;
    if (!ground[0].contact) {
        ride_height = 0;
        for (int i = 0; i < 4; ++i)
            ride_height += 0.25f * (0.5f * (hmax[i] - hmin[i]) + wheel_radius_base[i] - wheel_points[i].z);
    }

    HIFI = 1;
    // The placing above may have tilted the body: publish the angles of the pose it now has.
    publish_state(to_pose(body_matrix));
}
