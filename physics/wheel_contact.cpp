// Wheel geometry, static loads, wheels on a ground plane, placing the truck on the road, the overturn test.
#include <cmath>

#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"

using namespace carm;

namespace {
// Where the line through a and b meets the plane through o with unit normal n; the perpendicular
// projection of a when a and b nearly coincide.
T_Vector closest_point_on_plane_along(const T_Vector& o, const T_Vector& n, const T_Vector& a, const T_Vector& b) {
    T_Vector d = b - a;
    float l = len(d);
    if (l < 1e-5f) return a - n * dot(a - o, n);
    d = d / l;
    float t = dot(o - a, n) / dot(d, n);
    return a + d * t;
}
}  // namespace

void _Car_V::place_wheel_points(float m, const T_Matrix& offset, const T_Vector& I) {
    mass = m;
    inertia = I;
    const T_Matrix inv = inverse(offset);
    const Carv_Tech& t = carv_tech[tech_index];
    for (int i = 0; i < 4; ++i) {
        wheel_points[i] = point_through(inv, t.rs[i]);
        saved_wheel_anchor[i] = wheel_points[i];
        wheel_lever[i] = saved_wheel_distance[i] = len(wheel_points[i]);
        body_points[i] = wheel_points[i] - axis_z() * 0.4f;
    }
    model_to_body = inv;
    ground_height = (hmax[0] + hmin[0]) * 0.5f + rwheel - wheel_points[0].z - hmin[0];
    // The low-fidelity step carries the body at this height over the road: a cargo body or a load
    // that moves the centre of mass moves it too. Left at the height of the truck as built, a laden
    // truck put into that step dropped by up to 0.6 m in one frame, which its box took for a fall
    // at 30 m/s and bounced off the road metres high.
    ride_height = ground_height;
    saved_mass = mass;
    saved_inertia = inertia;
    distribute_load(vec(0, 0, -1));
    weight = vec(0, 0, -1) * (mass * 9.8f);
    for (int i = 0; i < 4; ++i) {
        float f = std::fabs(weight.z * load_fraction[i]);
        // The static load compresses the spring by half its travel.
        ks[i] = 2.0f * f / (hmax[i] - hmin[i]);
        static_wheel_force[i] = f;
        brake_strength[i] = 1.5f * f;
    }
}

void _Car_V::distribute_load(const T_Vector& dir) {
    const T_Vector d = turn(body_matrix_inv, dir);
    float L[4];
    for (int i = 0; i < 4; ++i) L[i] = len(cross(d, body_points[i]));
    float w[4];
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        w[i] = 1.0f;
        for (int j = 0; j < 4; ++j)
            if (j != i) w[i] *= L[j];
        sum += w[i];
    }
    if (sum > 0.0f && std::isfinite(sum)) {
        for (int i = 0; i < 4; ++i) load_fraction[i] = w[i] / sum;
        return;
    }
    // Two or more wheels on the load line: they carry it in equal shares.
    float smallest = std::fmin(std::fmin(L[0], L[1]), std::fmin(L[2], L[3]));
    int on_line = 0;
    for (float l : L) on_line += (l <= smallest) ? 1 : 0;
    for (int i = 0; i < 4; ++i) load_fraction[i] = (L[i] <= smallest) ? 1.0f / on_line : 0.0f;
}

void _Car_V::set_matrix_with_loads(vrNode* space, const T_Matrix& m) {
    body_matrix = m;
    body_matrix_inv = inverse(m);
    space_node = space;
    distribute_load(vec(0, 0, -1));
    for (int i = 0; i < 4; ++i) {
        wheel_world_points[i] = point_through(body_matrix, body_points[i]);
        susp_force[i] = zero();
        wheel_load[i] = load_fraction[i] * mass * 10.0f;
    }
}

void _Car_V::wheels_on_plane(bool clear_forces, const T_Vector& o, const T_Vector& n) {
    ground_normal_sum = n;
    ground_up = n;
    for (int i = 0; i < 4; ++i) {
        if (clear_forces) susp_force[i] = zero();
        T_Vector a = point_through(body_matrix, wheel_points[i] + axis_z() * 100.0f);
        T_Vector b = point_through(body_matrix, wheel_points[i] - axis_z() * 100.0f);
        T_Vector d = unit(b - a);
        if (std::fabs(dot(n, d)) >= 0.001f) {
            T_Vector q = closest_point_on_plane_along(o, n, a, b);
            ground[i] = Ground{q, n, 1, 0, 0, {}};
            wheel_world_points[i] = q;
            body_points[i] = point_through(body_matrix_inv, q);
            float h = wheel_points[i].z + hmin[i] - wheel_radius[i] - body_points[i].z;
            wheel_airborne[i] = 0;
            if (h < hmin[i]) h = hmin[i];
            if (h > hmax[i]) {
                h = hmax[i];
                wheel_airborne[i] = 1;  // the suspension is fully out: the wheel hangs
            }
            susp_length[i] = h;
        } else {
            ground[i] = Ground{};
            ground_prev[i] = ground[i];
            wheel_airborne[i] = 1;
            susp_length[i] = hmax[i];
            wheel_world_points[i] = ground[i].point;
            wheel_world_points_prev[i] = wheel_world_points[i];
        }
    }
}

void _Car_V::place_on_ground(int mode, vrNode* space, const T_Matrix& m) {
    extra_force = zero();
    extra_torque = zero();
    const T_Vector p = row(m, 3);
    CarContact rec;
    bool found = false;
    for (int k = 1; k <= 3 && !found; ++k) {
        float l = float(k * k * k + 1);
        rec = CarContact{};
        found = car_world().road_segment_contact(input.query_tag, space, p + axis_z() * l, p - axis_z() * l, rec);
    }
    if (found) {
        T_Matrix placed = m;
        const T_Vector q = rec.contact_point;
        const T_Vector n = rec.contact_normal;
        if (mode == 2) {
            // Stand the truck on the ground: tilt its up axis onto the normal and lift it to the ride height.
            const T_Matrix inv = inverse(m);
            float d = (rwheel - wheel_points[0].z) + (hmin[0] + hmax[0]) * 0.5f - hmin[0];
            T_Vector nb = turn(inv, n);
            T_Vector a = cross(axis_z(), nb);
            T_Matrix r = rotation_about_axis(len(a), a, zero());
            placed = r * m;
            row(placed, 3) = q + n * d;
        }
        set_matrix_with_loads(space, placed);
        body_matrix_copy = body_matrix;
        space_node_start = space_node;
        body_matrix_inv_copy = body_matrix_inv;
        wheels_on_plane(true, q, n);
        if (mode == 1 || mode == 2) car_world().solve_wheel_contacts(*this);
    } else {
        set_matrix_with_loads(space, m);
        body_matrix_copy = body_matrix;
        space_node_start = space_node;
        body_matrix_inv_copy = body_matrix_inv;
        float d = (hmin[0] + hmax[0]) * 0.5f + rwheel - wheel_points[0].z;
        wheels_on_plane(true, row(body_matrix, 3) - axis_z() * d, axis_z());
    }
    update_axes();
    reorthonormalise();
}

bool _Car_V::is_overturned() const { return row(body_matrix, 2).z < 0.5f; }

int _Car_V::try_lift_off() {
    if (parked && is_overturned()) return 0;
    unpark();
    return 1;
}

void _Car_V::place_on_plane(vrNode* space, const T_Matrix& m, const T_Vector& o, const T_Vector& n) {
    set_matrix_with_loads(space, m);
    wheels_on_plane(true, o, n);
    update_axes();
    reorthonormalise();
}

void _Car_V::set_pose_simple(vrNode* space, const T_Matrix& m) {
    set_matrix(space, m);
    update_axes();
    reorthonormalise();
}

void _Car_V::replace_if_level(vrNode* space, const T_Matrix& m) {
    int contacts = ground[0].contact + ground[1].contact + ground[2].contact + ground[3].contact;
    bool level = contacts == 4;
    for (int i = 0; i < 3 && level; ++i) {
        T_Vector d = ground[i].normal - ground[i + 1].normal;
        level = std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f;
    }
    if (!level) {
        place_on_ground(1, space, m);
        return;
    }
    set_matrix(space, m);
    wheels_on_plane(false, ground[0].point, ground[0].normal);
    update_axes();
    reorthonormalise();
}

void _Car_V::restart_at_stored_pose() {
    last_shift_request = 1;
    throttle = 0.05f;
    gear = 1;
    place_on_ground(2, space_node_prev, body_matrix_prev);
}

void _Car_V::reset_on_flat_ground(vrNode* space, const T_Matrix& m) {
    parked = 0;
    angular_momentum = angular_momentum_prev = velocity_prev = velocity = angular_velocity = zero();
    settle_on_road();
    input.steering_target = 0;
    body_matrix = body_matrix_copy = m;
    body_matrix_inv = body_matrix_inv_copy = inverse(m);
    ground_normal_sum = ground_up = axis_z();
    space_node = space_node_start = space;
    distribute_load(vec(0, 0, -1));
    for (int i = 0; i < 4; ++i) {
        susp_length[i] = susp_length_prev[i] = (hmax[i] + hmin[i]) * 0.5f;
        wheel_world_points[i] = wheel_world_points_prev[i] =
            point_through(body_matrix, wheel_points[i] - axis_z() * (susp_length[i] + wheel_radius[i]));
        wheel_load[i] = load_fraction[i] * mass * 10.0f;
        susp_force[i] = zero();
    }
    all_wheels_airborne = front_wheels_airborne = rear_wheels_airborne = 0;
    parked = 0;
    input.steering = input.steering_target = 0;
    input.restart = 0;
    input.gear_request = 0;
    last_shift_request = 1;
    gear = 1;
    time_start = car_absolute_time();
    elapsed = car_absolute_time() - time_start;
    gravity_accel = -gravity.z;
    felt_accel_len = gravity_accel;
    tilt_step = yaw_step = identity();
    yaw_pivot = zero();
    solver_counter = 0;
    last_contact_valid = 0;
}
