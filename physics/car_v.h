// The truck's physics model _Car_V: its driver-input block, ground records, damage channels and state.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "physics/car_math.h"
#include "physics/car_world.h"
#include "physics/exhaust_puff.h"

class vrNode;
struct SoundVoice;

// What a wheel stands on, kept by value so that it outlives the scene part that reported it: the
// event record's kind and surface type and its first two values (grip and drag overrides).
struct WheelSurface {
    int32_t present = 0;  // the contact came with an event record
    int32_t kind = 0;
    int32_t type = 0;
    int32_t count = 0;  // values kept, 0..2
    float values[2] = {};
};

// The ground plane under one wheel.
struct Ground {
    T_Vector point;
    T_Vector normal;
    int16_t contact = 0;  // the wheel touches this ground
    int16_t second = 0;   // a first touch not yet taken, or a lost contact held on its old plane
    int32_t word = 0;
    WheelSurface surface;
};

// One damage channel: level = trunc(top_level x value).
struct CarvDamage {
    int32_t level = 0;
    int32_t top_level = 1;
    int32_t lowest_level = 0;
    float value = 0.0f;
    float sensitivity = 0.05f;
};

enum : int {
    CARVDAMAGE_ENGINE = 0,
    CARVDAMAGE_GEARBOX = 1,
    CARVDAMAGE_RIM_FL = 2,
    CARVDAMAGE_SIGNED_FL = 6,
    CARVDAMAGE_BRAKE_FL = 10,
    CARVDAMAGE_DAMPER_FL = 14,
    CARVDAMAGE_STEERING = 18,
    MAX_CARVDAMAGE = 19,
    MAX_CARVADDDAMAGE = 3,
};
// The damage state: the channel values, then odometer, tyre distance and brake wear.
constexpr int kCarvStateCount = MAX_CARVDAMAGE + MAX_CARVADDDAMAGE;

// The driver's controls, filled by the input code or a computer driver before each control step.
struct CarInput {
    uint8_t enabled = 1;
    uint8_t modifier_key = 0;
    uint8_t left_key = 0;
    uint8_t right_key = 0;
    int16_t analog_pedals = 0;
    int16_t analog_steering = 0;
    int16_t road_wall_collision = 0;
    float throttle_axis = 0.0f;
    float brake_axis = 0.0f;
    int16_t throttle_key = 0;  // 0 none, 1 held, 2 held with the modifier
    int16_t brake_key = 0;
    int16_t handbrake_state = 0;  // latch 0..3; 2 and 3 are on
    int16_t handbrake_key = 0;
    float steering = 0.0f;  // -1..1, left positive
    float steering_target = 0.0f;
    float steer_rate = 0.4f;
    float steer_centring = 0.6f;
    float steer_scale = 1.0f;
    double left_time = 0.0;
    double right_time = 0.0;
    int16_t attached_to_viewer = 0;
    int16_t aux_word_a = 0;
    int16_t gear_request = 0;
    int16_t restart = 0;  // the recovery request
    int16_t aux_word_b = 0;
    int16_t aux_word_c = 1;
    int16_t damage_enabled = 1;
    int16_t use_named_trees = 0;
    int32_t abs = 1;
    int32_t traction_assist = 1;
    int32_t steer_assist = 0;
    int32_t aux_flag = 1;
    float aux_value_a = 0.0f;
    float assist_strength = 0.5f;
    float aux_value_b = 1.0f;
    float tyre_grip_worn = 0.5f;
    float tyre_life = 5000.0f;
    float brake_fade_min = 0.1f;     // brake floor of fully worn brakes
    float brake_fade_work = 5000.0f;  // brake work at which the factor has fallen half-way
    int32_t simulation = 1;          // 1 simulation handling, 0 arcade
    int32_t query_tag = 0;
    int32_t hardware_rendering = 0;  // the game draws through the hardware device (copied each frame)

    CarInput();
    void reset();
    void set_flags(int pedals, int steering_axis);
};

// Gear words: 0 reverse, 1 neutral, 2.. forward gears; the ratio table holds five forward gears.
constexpr int kGearWords = 7;
constexpr int kNoGearTarget = -100000;

struct _Car_V {
    using RunEntry = void (*)(_Car_V&);

    // Pose and motion.
    T_Matrix body_matrix;
    T_Vector velocity;
    T_Vector angular_momentum;
    T_Vector angular_velocity;  // body frame
    T_Vector wheel_world_points[4];
    T_Vector ground_normal_sum;
    T_Vector ground_up;
    vrNode* space_node = nullptr;
    Ground ground[4];
    int32_t tech_index = 0;
    T_Matrix body_matrix_copy;
    T_Matrix body_matrix_inv;
    T_Matrix body_matrix_inv_copy;
    T_Matrix tilt_step;
    T_Matrix yaw_step;
    T_Matrix turn_matrix;
    T_Vector body_velocity;
    T_Vector velocity_prev;
    T_Vector velocity_bias;
    T_Vector forward_world;
    T_Vector forward_axis;
    T_Vector forward_velocity;
    T_Vector motion_dir;
    T_Vector wheel_roll_dir[4];
    T_Vector wheel_side_dir[4];
    T_Vector aux_wheel_vectors[4];
    T_Vector angular_velocity_prev;
    T_Vector turn_rate;
    T_Vector angular_momentum_prev;
    T_Vector turn_momentum;
    T_Vector weight;
    T_Vector force_sum;
    T_Vector centripetal_force;
    T_Vector extra_force;
    T_Vector torque_applied;
    T_Vector torque_sum;
    T_Vector turn_torque;
    T_Vector extra_torque;
    float air_drag_coeff = 0.0f, air_spin_coeff = 0.0f, water_drag_coeff = 1000.0f, water_spin_coeff = 100.0f;
    float grip_limit[4] = {};
    float wheel_load[4] = {};
    T_Vector gravity;
    T_Vector aux_vector_a;
    T_Vector felt_accel;
    T_Vector felt_accel_up;
    float felt_accel_len = 0;
    T_Vector aux_vector_b;
    float aux_float_e = 1.0e10f;
    float speed_total = 0;
    float speed_abs = 0;
    float speed_forward = 0;
    float susp_length[4] = {};
    float susp_length_prev[4] = {};
    float susp_length_start[4] = {};
    float susp_length_max_start = 0;
    float wheel_aux_a[4] = {}, wheel_aux_b[4] = {}, wheel_aux_c[4] = {};
    float wheel_spin_angle[4] = {};
    double odometer = 0;
    double tyre_distance = 0;
    double brake_work = 0;
    T_Vector susp_force[4];
    float wheel_aux_d[4] = {}, wheel_aux_e[4] = {};
    T_Vector ground_up_body;
    Ground ground_prev[4];
    float time_throttle = 0, time_brake = 0, time_start = 0;
    T_Vector wheel_world_points_prev[4];
    T_Vector body_points[4];  // wheel ground contact points, body frame
    T_Vector wheel_contact_vel[4];
    T_Vector wheel_vel_dir[4];
    float wheel_speed[4] = {};
    int16_t wheel_airborne[4] = {};
    uint8_t all_wheels_airborne = 0, front_wheels_airborne = 0, rear_wheels_airborne = 0, any_wheel_airborne = 0;
    uint8_t slip_count = 0, all_wheels_slip = 0, all_wheels_slip_2 = 0, front_wheels_slip = 0,
            rear_wheels_slip = 0, left_wheels_slip = 0, right_wheels_slip = 0;
    uint8_t front_axle_loose = 0, rear_axle_loose = 0;
    uint8_t wheel_slip[4] = {};
    int32_t wheel_spin_dir[4] = {};
    int32_t front_axle_grip = 0, rear_axle_grip = 0;
    int32_t kinematic_turn = 0;
    T_Vector yaw_pivot;
    float max_wheel_lever = 1.6f;
    vrNode* space_node_start = nullptr;
    float steer_tan = 0, aux_float_f = 0, steer_angle = 0, front_slip_mean = 0, rear_slip_mean = 0;
    float wheel_slip_angle[4] = {}, wheel_slip_sin[4] = {}, wheel_grip_factor[4] = {};
    int32_t braking = 0;
    int32_t solver_counter = 0;
    int32_t solver_hold = 0;  // set by the wheel contact solver: no lift-off probe this step
    int32_t last_contact_valid = 0;
    CarContact last_contact;
    vrNode* space_node_prev = nullptr;
    T_Matrix body_matrix_prev;
    int32_t modifier_prev = 0;

    // Drivetrain (the set-up keeps a copy of this block in drivetrain_saved).
    float rwheel = 0;
    float wheel_radius[4] = {};
    int32_t driving_wheels[4] = {};
    int32_t auto_gear = 1;
    int32_t gear_top = 1;
    int32_t gear = 1;
    int32_t gear_target = kNoGearTarget;
    int32_t gear_request = 0;
    int32_t clutch_state = 0;  // 0 engaged, 1 disengaged, 2..1001 slipping
    float shift_start_time = 0, shift_time_manual = 0.5f, shift_time_auto = 0.3f, shift_time_neutral = 0.1f;
    float engage_start_time = 0, engage_duration = 1.0f;
    float gear_ratio[kGearWords] = {};
    float final_drive = 0;
    float engine_speed = 0;  // rev/s
    float torque_max = 0;
    float max_power_speed = 0;  // rev/s
    float engine_brake_coeff = 0;
    float shift_start_engine_speed = 0;
    float drive_force = 0;
    float brake_strength[4] = {};
    float wheel_aux_f[4] = {};
    T_Vector wheel_points[4];  // suspension anchors, body frame
    float wheel_lever[4] = {};
    float static_wheel_force[4] = {};
    struct DrivetrainCopy {
        float rwheel = 0;
        float wheel_radius[4] = {};
        int32_t gear_top = 0;
        float gear_ratio[kGearWords] = {};
        float torque_max = 0, max_power_speed = 0, engine_brake_coeff = 0;
        float brake_strength[4] = {};
        T_Vector wheel_points[4];
        float static_wheel_force[4] = {};
    } drivetrain_saved;

    T_Vector aux_wheel_vectors_b[4];
    T_Vector inertia;
    float wheelbase = 0, wheelbase_left = 0, track_front = 0, wheelbase_right = 0, track_rear = 0;
    float hmin[4] = {}, hmax[4] = {};
    float ks[4] = {};
    int32_t HIFI = 1;
    float tyre_grip = 1.0f;
    float aux_float_g = 1.0f;
    T_Vector drive_force_ground[4];
    T_Vector drive_force_vec[4];
    T_Vector side_force_vec[4];
    T_Vector brake_force_vec[4];
    T_Vector ground_centre;
    float ground_height = 0;
    float gravity_accel = 9.8f;
    float mass = 0;
    float load_fraction[4] = {};
    float friction_share[4] = {};
    float grip_coeff = 0.5f;
    float aux_float_h = 0, aux_float_i = 0;
    float drive_force_max = 0, drive_force_half = 0;
    float brake_force_fl = 0, brake_force_fr = 0, brake_force_bl = 0, brake_force_br = 0;
    CarInput input;
    float throttle = 0.05f;
    float brake = 0;
    float steer_copy = 0;
    int32_t last_shift_request = 0;

    // Published state.
    T_Matrix saved_matrix;
    T_Matrix saved_matrix_inv;
    T_Vector saved_velocity, saved_body_velocity, saved_forward_velocity, saved_angular_velocity;
    T_Vector saved_wheel_points[4];
    T_Vector saved_ground_up;
    vrNode* saved_space_node = nullptr;
    Ground saved_ground[4];
    float saved_angles[3] = {};
    float saved_speeds[3] = {};
    double saved_odometer = 0;
    int32_t parked = 0;  // overturned and frozen until a restart
    float saved_susp_travel[4] = {};
    float saved_steer_angle = 0;
    float wheel_spin_angle_prev[4] = {};
    float saved_slip_angle[4] = {};
    T_Vector saved_gravity_local;
    T_Vector saved_wheel_anchor[4];
    float saved_wheel_distance[4] = {};
    int32_t saved_airborne[4] = {};
    int32_t saved_all_airborne = 0;
    int32_t saved_slip[4] = {};
    int32_t saved_spin_dir[4] = {};
    int32_t saved_attached = 0;
    int32_t saved_contact_valid = 0;
    CarContact saved_contact;
    float saved_mass = 0;
    T_Vector saved_inertia;
    int32_t saved_braking = 0;
    int32_t saved_reverse = 0;
    // Set when the exhaust breathes out vapour (at each change of gear); the truck that takes it
    // clears it. vapour_gear: the gear it was last set for (-1 before the first step). The vapour
    // leaves both exhaust pipes (`exhaust_pipe`) of the model at the published pose; model_to_body
    // places the model's frame in body axes (set with the wheels).
    int32_t saved_vapour = 0;
    int32_t vapour_gear = -1;
    T_Matrix model_to_body;
    T_Vector saved_vapour_points[2];
    // Set while the exhaust smokes (the truck's exhaust word).
    int32_t saved_exhaust = 0;
    // The rear wheels' smoke: it rises between their two contact points while both slip (their
    // `saved_slip`) and neither gate word is set (a rear wheel in the air); the figure is how fast
    // they slide over the ground, m/s (the smoke's rate).
    T_Vector saved_smoke_points[2];
    float saved_smoke = 0;
    int32_t saved_smoke_gates[2] = {};
    ExhaustPuff exhaust_puff;
    // How far this step's bump stops pushed the body out of the ground (metres), and whether the
    // published pose is therefore a placing rather than a motion (the truck reads it as its jump).
    float bump_push = 0;
    int32_t saved_jump = 0;
    float wheel_aux_g[4] = {};
    float wheel_thickness[4] = {};
    CarContact wheel_query[4];
    float saved_brake = 0;
    float elapsed = 0;
    int32_t saved_gear = 1;
    int32_t bump_count = 0;
    // 1 once the model has stepped in this frame (its step sets it, the truck's frame clears it):
    // a truck that only fell as a free body reports no impacts.
    int32_t step_done = 0;
    int32_t bump_substep = 0;
    int32_t aux_int_a = 0, aux_int_b = 0;
    int32_t shift_indicator = 0;
    // Non-zero while the driver sounds the horn (the driver's input sets it; the truck passes it on
    // as its signal word).
    int32_t horn_signal = 0;
    float saved_throttle = 0, saved_engine_speed = 0, saved_max_power_speed = 0;
    int32_t brake_key2 = 0;
    CarvDamage damage[MAX_CARVDAMAGE];
    float tyre_condition = 1.0f;
    float aux_float_j = 1.0f;
    const RunEntry* run_table = nullptr;

    // Fields of the wheel-ground solver, the surface response, the damage and the low-fidelity pass.
    // Their code knows some of the fields above by other names: inv_body_matrix = body_matrix_inv,
    // prev_body_matrix = body_matrix_copy, ground_normal = ground_up, contacts = ground,
    // wheel_ground_world = wheel_world_points, wheel_ground_body = body_points, wheel_mount = wheel_points,
    // wheel_hanging = wheel_airborne (and front/rear/all_hanging), wheel_sliding = wheel_slip,
    // ground_speed = speed_abs, forward_speed = speed_forward, heading = forward_axis,
    // wheel_motion_dir = wheel_vel_dir, wheel_heading_cos = wheel_grip_factor, wheel_sideways = wheel_slip_sin,
    // wheel_grip = friction_share, wheel_records = wheel_query, needs_recovery = parked,
    // recovery request = input.restart, extra velocity = velocity_bias, brake wear = brake_work,
    // brake floor f0 = input.brake_fade_min, brake wear scale K = input.brake_fade_work,
    // the two positioning counters = bump_count and bump_substep, damage switch = input.damage_enabled;
    // the surface response's per-wheel wheel_force is surface_force (wheel_force is the drivetrain's operation),
    // a contact's pending flag is its Ground's second word, water_drag_force/torque = extra_force/torque.
    vrNode* query_root = nullptr;   // scene node that traces start from
    void* owner_object = nullptr;   // the owning vehicle, ignored by the model's own queries
    float body_radius = 1.6f;
    T_Vector gravity_copy;
    T_Vector contact_normal_avg, contact_point_avg;
    float grip_avg = 0;
    float ride_height = 0;
    float plane_speed = 0;
    T_Vector lateral_force;
    T_Vector surface_force[4];  // per-wheel force of the surface response (its wheel_force)
    float wheel_radius_base[4] = {};
    float susp_length_raw[4] = {};
    float susp_length_raw_max = 0;
    float cs[4] = {};  // the dampers as the damage leaves them (as built: `static_wheel_force`)
    float brake_strength_rated[4] = {};
    float ground_offset[4] = {}, bump_rate[4] = {}, viewer_bump[4] = {};
    float pair_span[4] = {};  // wheel pairs 0-2, 0-1, 1-3, 2-3
    uint8_t pair_planar[4] = {};
    uint8_t all_pairs_planar = 0;
    uint8_t left_wheels_airborne = 0, right_wheels_airborne = 0, some_pair_airborne = 0;
    float torque_max_rated = 0;
    float engine_factor = 1.0f;  // 1.25 with the engine upgrade
    int32_t gear_top_rated = 1;
    float shift_times_rated[3] = {};  // neutral, manual, automatic
    float throttle_effective = 0;
    float brake_efficiency = 1.0f;  // multiplies every wheel's brake force
    float brake_condition = 1.0f;   // shown as a bar in the cockpit
    float grip_scale = 1.0f;
    int32_t low_fidelity_on = 0;
    int32_t brake_hold = 0;
    int32_t room_seed_flag = 0;
    int32_t loose_skid_always = 0;
    int32_t wheel_skid[4] = {};  // the wheel skids this step (the viewer's truck only)
    float submersion_depth = 0;
    int32_t submerged = 0;

    _Car_V(vrNode* space, const T_Matrix& start, int model);
    _Car_V(const _Car_V&) = delete;
    _Car_V& operator=(const _Car_V&) = delete;

    // Per-frame run (the integrators are chosen by HIFI).
    void run();
    void run1();
    void run2();
    void end_step_hook() {}
    void update_brake_factor();
    // Consumes the recovery request: the truck stands again with its controls at rest.
    void take_recovery_request();
    // Start of an integration step: the per-wheel values of the step cleared, the ground points in body axes.
    void begin_wheel_step();
    // Where the body sits on its wheels after the integrator moved it: the new body matrix.
    T_Matrix place_body();

    // Damage channels and wear.
    void add_impact_damage(const T_Vector& p, float hit);
    void add_channel_damage(int j, float h);
    void set_damage_value(int i, float v);
    void set_damage_level(int i, int n);
    int set_damage_values(const float v[MAX_CARVDAMAGE]);
    int get_damage_values(float v[MAX_CARVDAMAGE]) const;
    // count must be kCarvStateCount; set_state answers 0 for a state it refuses.
    int get_state(float* out, int count) const;
    int set_state(const float* in, int count);
    void check_damage();

    // Motion state upkeep.
    void update_axes();
    void decompose_velocity();
    void refresh_after_step();
    void save_previous_state();
    void snapshot_velocity();
    void snapshot_angular_velocity();
    void snapshot_pose(const carm::Pose& pose);
    void reorthonormalise();
    void stop_linear_motion();
    void stop_rotation();
    void settle_on_road();
    void split_ground_motion();
    void set_velocity(const T_Vector& v);
    void set_angular_velocity(const T_Vector& w);
    void set_matrix(vrNode* space, const T_Matrix& m);
    void update_slip_flags();
    void on_motion_changed() {}

    // Wheel ground contact and placement.
    void place_wheel_points(float mass, const T_Matrix& m, const T_Vector& inertia);
    void distribute_load(const T_Vector& dir);
    void set_matrix_with_loads(vrNode* space, const T_Matrix& m);
    void wheels_on_plane(bool clear_forces, const T_Vector& plane_point, const T_Vector& plane_normal);
    void place_on_ground(int mode, vrNode* space, const T_Matrix& m);
    void drop_on_ground(vrNode* space, const T_Matrix& m) { place_on_ground(1, space, m); }
    bool is_overturned() const;
    int try_lift_off();
    // Lets a parked (frozen) model move again: its next step starts afresh from where it stands.
    void unpark() {
        parked = 0;
        input.restart = 1;
    }
    void place_on_plane(vrNode* space, const T_Matrix& m, const T_Vector& o, const T_Vector& n);
    void set_pose_simple(vrNode* space, const T_Matrix& m);
    void replace_if_level(vrNode* space, const T_Matrix& m);
    void restart_at_stored_pose();
    void reset_on_flat_ground(vrNode* space, const T_Matrix& m);

    // Wheel kinematics and cornering grip.
    void wheel_kinematics(const T_Matrix& steer);
    float steering_angle() const;
    int can_follow_arc(float radius);
    float get_front_slip_mean() const { return (wheel_slip_angle[0] + wheel_slip_angle[1]) * 0.5f; }
    float get_rear_slip_mean() const { return (wheel_slip_angle[2] + wheel_slip_angle[3]) * 0.5f; }
    float steer_tangent() const;
    float get_steer_input() const { return steer_copy; }
    void set_steering_input(float x);
    static float grip_ramp(float x);

    // Tyre and wheel forces of the plain pass.
    void get_WheelsForces();

    // Engine and gearbox.
    void control_step();
    void drive_controls();
    float wheel_engine_speed(int g) const;
    void clutch_engine_speed(const float* wheel_speed_implied);
    float engine_torque(float w) const;
    float engine_torque_now() const { return engine_torque(engine_speed); }
    float engine_brake_torque(float w) const;
    float engine_torque_blend(float w, float t) const;
    float wheel_force_in_gear(float torque, int g) const;
    float wheel_force(float torque) const { return wheel_force_in_gear(torque, gear); }
    float drive_grip_limit() const;
    float get_engine_load() const;
    float drive_grip_fraction() const;
    void set_AutoGear(int v) { auto_gear = (v == 1) ? 1 : 0; }
    void toggle_AutoGear() { auto_gear = auto_gear == 0 ? 1 : 0; }
    void select_gear1();
    void set_mode(int v) { HIFI = v; }
    void reset_mode() { HIFI = 0; }
    void toggle_mode() { HIFI = (HIFI == 1) ? 3 : 1; }
    void set_mode_at(int v, vrNode* space, const T_Matrix& m, const T_Vector& vel, const T_Vector& ang);
    void change_mode(int v, vrNode* space, const T_Matrix& m, const T_Vector& vel, const T_Vector& ang);

    // Body placing.
    void form_position();
    void form_position1(int variant);
    int wheel_probe(const T_Matrix& m, const T_Vector& p0, const T_Vector& p1, int i, T_Vector& point,
                    T_Vector& dir) const;
    void constraint_split(float a, float b, const T_Vector& n, T_Vector& out1, T_Vector& out2) const;

    // Published state and small operations.
    void publish_state(const carm::Pose& pose);
    // How fast wheel i's tyre slides over the ground this step (m/s): 0 while it grips.
    float wheel_slide(int i) const;
    void set_Odometer(float distance) { odometer = distance; }
    void reset_TyreWear() { tyre_distance = 0.0; }
    void reset_BrakeWear();
    // Sounds play only for the truck the viewer follows; the others stay silent.
    void play_sound(SoundVoice* sound);
    void play_sound_at(SoundVoice* sound, float level);
    void play_sound_once(SoundVoice* sound);
    void play_sound_once_at(SoundVoice* sound, float level);

private:
    // What run2 hands its force stages: the step, the steering rotation and the turn geometry.
    struct StepGeometry {
        float dt = 0;
        T_Matrix steer;
        float Rc = 0;  // turning radius of the body centre
        float ac = 0;  // lateral acceleration of the arc
    };
    // Stages of the road-mode step, in run2's order.
    void step_side_forces();
    void step_turn_forces(const StepGeometry& g);
    void step_wheel_forces(const StepGeometry& g);

    // The drive and brake forces both passes share. A driving wheel that spins keeps a third of its side
    // force in the plain pass and loses it in the road-mode step, where it also spins up faster (spin_gain).
    enum class SpinningWheel { thirds_side_force, loses_side_force };
    void wheel_drive_forces(float dt, SpinningWheel spinning, float spin_gain, float a[4]);
    void wheel_brake_forces(float a[4]);
};

// Start delay: no drive force acts and the throttle idles for this long after the start.
constexpr float kStartDelay = 2.5f;
// Full steering lock, rad.
constexpr float kMaxSteerAngle = 0.6108652f;
