// Both wheel-ground solvers, sharing the per-wheel suspension bookkeeping, the pair planes and the ground normal.
#include "collision/wheel_ground_solver.h"

#include <algorithm>

#include "collision/contact_geometry.h"
#include "collision/wheel_contact_step.h"

using namespace carm;

namespace {

// Each row is a pair index shared with pair_planar and pair_span: 0 left side, 1 front axle, 2
// right side, 3 rear axle. The side rows name the front wheel first, and
// solve_wheel_contacts_leading relies on that order to pick the leading wheel.
constexpr int kPairWheels[4][2] = {{0, 2}, {0, 1}, {1, 3}, {2, 3}};

// A wheel standing at ground_world: its place in the body frame, its suspension length (held
// within hmin..hmax), hanging beyond hmax, and a load seed at a touch-down in reach.
void wheel_on_ground(_Car_V& car, int i, const T_Vector& ground_world) {
    car.wheel_world_points[i] = ground_world;
    car.body_points[i] = point_through(car.body_matrix_inv, ground_world);
    // With the wheel point at z 0, hmin 0.1, radius 0.5 and the ground at body z -0.8, raw is 0 +
    // 0.1 - 0.5 + 0.8 = 0.4. If hmax is 0.3, the wheel hangs at length 0.3 while the raw length
    // stays 0.4 for largest_raw_length.
    const float raw = car.wheel_points[i].z + car.hmin[i] - car.wheel_radius[i] - car.body_points[i].z;
    car.susp_length_raw[i] = car.susp_length[i] = raw;
    if (raw > car.hmax[i]) {
        car.susp_length[i] = car.hmax[i];
        car.wheel_airborne[i] = 1;
        return;
    }
    if (raw < car.hmin[i]) car.susp_length[i] = car.hmin[i];
    // The flag still holds the previous state here, so it must be cleared only after this test: a
    // wheel that was hanging gets no seed in the step it comes back into reach. The seed is a
    // quarter of the weight, scaled by the slope: mass 4000 on level ground gives 9800.
    if (car.wheel_load[i] < 0.001f && car.wheel_airborne[i] == 0)
        car.wheel_load[i] = car.mass * 0.25f * 9.8f * std::fabs(car.ground[i].normal.z);
    car.wheel_airborne[i] = 0;
}

// A wheel without ground: 1000 below its probe, fully extended, hanging, unloaded.
void wheel_without_ground(_Car_V& car, int i, const T_Vector& probe, const T_Vector& up) {
    car.wheel_world_points[i] = probe - up * 1000.0f;
    car.body_points[i] = car.wheel_points[i] - axis_z() * 1000.0f;
    // The huge raw length also pushes susp_length_raw_max past the 1.0 limit in
    // update_ground_normal, so one wheel without ground rules out its fallback.
    car.susp_length_raw[i] = 1000.0f;
    car.susp_length[i] = car.hmax[i];
    car.wheel_airborne[i] = 1;
    car.wheel_load[i] = 0;
}

// A normal sum that cancels has no direction: the ground counts as level.
T_Vector unit_or_up(const T_Vector& sum) {
    const T_Vector u = unit(sum);
    return len2(u) > 0 ? u : axis_z();
}

// Needs the flags of all four wheels. Two diagonal wheels hanging, such as 0 and 3, set
// any_wheel_airborne but not some_pair_airborne, because no side or axle hangs as a whole.
void summarise_hanging(_Car_V& car) {
    const int16_t* h = car.wheel_airborne;
    car.rear_wheels_airborne = h[2] && h[3];
    car.front_wheels_airborne = h[0] && h[1];
    car.left_wheels_airborne = h[0] && h[2];
    car.right_wheels_airborne = h[1] && h[3];
    car.all_wheels_airborne = car.front_wheels_airborne && car.rear_wheels_airborne;
    car.some_pair_airborne =
        car.rear_wheels_airborne || car.front_wheels_airborne || car.left_wheels_airborne || car.right_wheels_airborne;
    car.any_wheel_airborne = h[0] || h[1] || h[2] || h[3];
}

float largest_raw_length(const _Car_V& car) {
    const float* r = car.susp_length_raw;
    return std::max(std::max(r[0], r[1]), std::max(r[2], r[3]));
}

}  // namespace

int pair_on_one_plane(const _Car_V& car, int pair) {
    const int a = kPairWheels[pair][0], b = kPairWheels[pair][1];
    const Ground& ga = car.ground[a];
    const Ground& gb = car.ground[b];
    if (!ga.contact || !gb.contact) return 0;
    // For unit normals this allows about 2.5 degrees between the two.
    if (dot(ga.normal, gb.normal) <= 0.999f) return 0;
    const T_Vector& n = pair == 0 ? gb.normal : ga.normal;
    // Parallel normals alone would also pass two levels of a step, so the height of one point over
    // the other's plane is limited too: with a span of 2, to about 0.089.
    const float d = std::fabs(dot(ga.point - gb.point, n));
    return d < 0.0446804278f * car.pair_span[pair] ? 1 : 0;
}

void update_pair_planes(_Car_V& car) {
    for (int p = 0; p < 4; ++p) car.pair_planar[p] = uint8_t(pair_on_one_plane(car, p));
    car.all_pairs_planar = car.pair_planar[0] && car.pair_planar[1] && car.pair_planar[2] && car.pair_planar[3];
}

// Reads the mean contact normal, the hanging summary, the largest raw length and the pair flags,
// so both solvers call it last. With fallback 1 a hanging pair still allows the triangles while
// every raw length is below 1.0; with 0 it always leads to the mean normal.
void update_ground_normal(_Car_V& car, int fallback) {
    const bool in_reach = car.some_pair_airborne == 0 || (fallback == 1 && car.susp_length_raw_max < 1.0f);
    if (!in_reach || car.all_pairs_planar) {
        car.ground_up = car.contact_normal_avg;
        return;
    }
    static constexpr int kTriangles[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    T_Vector P[4];
    for (int i = 0; i < 4; ++i) P[i] = car.ground[i].point;
    // Entry t belongs to kTriangles[t], and the order of each cross product makes it point up.
    // With P0 (-1,1,0), P1 (1,1,0) and P2 (-1,-1,0), the first gives (0,0,4). Swapping the
    // operands would make triangles cancel each other.
    const T_Vector normals[4] = {cross(P[2] - P[0], P[1] - P[0]), cross(P[0] - P[1], P[3] - P[1]),
                                 cross(P[3] - P[2], P[0] - P[2]), cross(P[1] - P[3], P[2] - P[3])};
    T_Vector sum;
    for (int t = 0; t < 4; ++t) {
        const int* w = kTriangles[t];
        // Taking the unit normal gives each triangle the same weight, whatever its area.
        if (car.ground[w[0]].contact && car.ground[w[1]].contact && car.ground[w[2]].contact) sum += unit(normals[t]);
    }
    // No triangle of touching wheels, or triangles that cancel: the mean contact normal (a truck on
    // two diagonal wheels would otherwise have no ground normal at all).
    const T_Vector n = unit(sum);
    car.ground_up = len2(n) > 0 ? n : car.contact_normal_avg;
}

int solve_wheel_contacts(_Car_V& car) {
    car.contact_normal_avg = T_Vector();
    car.grip_avg = 0;
    int count = 0;
    const T_Vector up = turn(car.body_matrix, axis_z());
    for (int i = 0; i < 4; ++i) {
        car.surface_force[i] = T_Vector();
        const T_Vector probe =
            point_through(car.body_matrix, car.wheel_points[i] - axis_z() * (car.hmin[i] + car.wheel_radius[i]));
        // Answers 0 and 2 are treated alike, so a first touch still counts as hanging for this
        // step.
        if (wheel_contact_step(car, i, probe) == 1) {
            const Ground& g = car.ground[i];
            car.contact_normal_avg += g.normal;
            car.grip_avg += car.friction_share[i];
            ++count;
            wheel_on_ground(car, i, g.point + g.normal * car.ground_offset[i]);
        } else {
            wheel_without_ground(car, i, probe, up);
        }
    }
    car.susp_length_raw_max = largest_raw_length(car);
    if (count == 0) {
        car.contact_normal_avg = axis_z();
    } else {
        car.contact_normal_avg = unit_or_up(car.contact_normal_avg);
        car.grip_avg /= float(count);
    }
    // Reads the surfaces under the wheels, so it has to follow the contact steps of all four.
    medium_step(car);
    update_pair_planes(car);
    summarise_hanging(car);
    update_ground_normal(car, 1);
    return count;
}

// Probes from the wheel points themselves and searches the leading axle first, so that a trailing
// wheel can take over its leader's plane without a search of its own.
int solve_wheel_contacts_leading(_Car_V& car) {
    car.contact_normal_avg = car.contact_point_avg = T_Vector();
    car.grip_avg = 0;
    int count = 0;
    T_Vector probe[4];
    int answer[4] = {};
    for (int i = 0; i < 4; ++i) {
        car.surface_force[i] = T_Vector();
        probe[i] = point_through(car.body_matrix, car.wheel_points[i]);
    }
    // Standing still counts as forward. In reverse lead is 2, and side 0 then has wheel 2 leading
    // and wheel 0 trailing.
    const int lead = car.speed_forward < 0 ? 2 : 0;
    answer[lead] = wheel_contact_step(car, lead, probe[lead]);
    answer[lead + 1] = wheel_contact_step(car, lead + 1, probe[lead + 1]);
    const T_Vector up = turn(car.body_matrix, axis_z());

    // Each side: the trailing wheel stays on the leading wheel's plane while the side is on one.
    for (int side : {0, 2}) {
        const int l = kPairWheels[side][lead == 0 ? 0 : 1];
        const int t = kPairWheels[side][lead == 0 ? 1 : 0];
        // Last step's flag has to be read before the next line overwrites it. The new test
        // compares the leader's fresh contact with the trailing wheel's contact from the last
        // step, and both must hold for the plane to be shared.
        const bool was = car.pair_planar[side] != 0;
        car.pair_planar[side] = uint8_t(pair_on_one_plane(car, side));
        T_Vector on_plane;
        if (was && car.pair_planar[side] &&
            IntersectLinePlane(on_plane, car.ground[l].point, car.ground[l].normal, probe[t], up)) {
            // The whole contact is copied, surface included; then the point moves to where the
            // trailing wheel's own line along the body's up axis meets the plane.
            car.ground[t] = car.ground[l];
            car.ground[t].point = on_plane;
            answer[t] = answer[l];
        } else {
            answer[t] = wheel_contact_step(car, t, probe[t]);
            // The search has changed the trailing contact, so the flag is taken again for the next
            // step to read.
            car.pair_planar[side] = uint8_t(pair_on_one_plane(car, side));
        }
    }

    for (int i = 0; i < 4; ++i) {
        if (answer[i] == 1) {
            const Ground& g = car.ground[i];
            car.contact_normal_avg += g.normal;
            car.grip_avg += car.friction_share[i];
            car.contact_point_avg += g.point;
            ++count;
            wheel_on_ground(car, i, g.point);
        } else {
            wheel_without_ground(car, i, probe[i], up);
        }
    }
    car.susp_length_raw_max = largest_raw_length(car);
    if (count == 0) {
        car.contact_normal_avg = axis_z();
        car.contact_point_avg = T_Vector();
    } else {
        car.contact_normal_avg = unit_or_up(car.contact_normal_avg);
        const float w = 1.0f / float(count);
        car.grip_avg *= w;
        car.contact_point_avg = car.contact_point_avg * w;
    }
    // The axle pairs wait until here because both trailing wheels must have their final contacts;
    // the side pairs were settled in the loop above.
    car.pair_planar[1] = uint8_t(pair_on_one_plane(car, 1));
    car.pair_planar[3] = uint8_t(pair_on_one_plane(car, 3));
    car.all_pairs_planar = car.pair_planar[0] && car.pair_planar[1] && car.pair_planar[2] && car.pair_planar[3];
    summarise_hanging(car);
    update_ground_normal(car, 0);
    return count;
}
