// Integrates the body over the step on its four suspensions, in substeps, with bump stops.
#include <cmath>

#include "engine/diagnostics.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
constexpr float kSubstep = 0.03f;
constexpr float kExtensionDamping = 1.0f;
constexpr float kCompressionDamping = 0.8f;
constexpr float kSlopeWeightShare = 0.5f;

T_Matrix moved(const T_Matrix& m, const T_Vector& by) {
    T_Matrix r = m;
    r.row[3] += by;
    return r;
}
float sign_of(float v) { return v < 0 ? -1.0f : 1.0f; }
}  // namespace

void _Car_V::form_position() {
    if (HIFI == 2) form_position1(0);
    else if (HIFI == 3) form_position1(1);
}

int _Car_V::wheel_probe(const T_Matrix& m, const T_Vector& p0, const T_Vector& p1, int i, T_Vector& point,
                        T_Vector& dir) const {
    const T_Vector n0 = ground_prev[i].normal;
    const T_Vector n1 = ground[i].normal;
    const T_Vector A = point_through(m, wheel_points[i]);
    const T_Vector B = point_through(m, wheel_points[i] - axis_z() * 1000.0f);
    const T_Vector d = unit(B - A);
    T_Vector e = p1 - p0;
    const float length = len(e);
    T_Vector mn;
    if (length >= 0.001f) {
        e = e / length;
        mn = unit(in_plane(n0, e));
    } else {
        mn = (n0 + n1) * 0.5f;
    }
    dir = mn;
    if (std::fabs(dot(mn, d)) < 0.001f) {
        if (len2(mn) >= 0.001f) {
            point = p0;
        } else {
            dir = (n0 + n1) * 0.5f;
            if (length < 0.001f) {
                point = p0;
            } else {
                float along = dot(A - p0, e);
                point = (along >= 0 && along <= length) ? A : p1;
            }
        }
        return 1;
    }
    const float t = dot(p1 - A, mn) / dot(d, mn);
    const T_Vector q = A + d * t;
    const float s = dot(e, p1 - q);
    if (s >= 0 && s <= length) {
        point = q;
        return dot(mn, d) < 0 ? 1 : 0;
    }
    // Beyond the ribbon between the two contacts: the plane at the nearer end.
    const T_Vector& o = s < 0 ? p1 : p0;
    const T_Vector& n = s < 0 ? n0 : n1;
    dir = n;
    const float nd = dot(n, d);
    if (std::fabs(nd) < 0.001f) {
        point = A;
        return 1;
    }
    point = A + d * (dot(o - A, n) / nd);
    return nd < 0 ? 1 : 0;
}

void _Car_V::form_position1(int variant) {
    const float dt = car_frame_step();
    const int count = static_cast<int>(std::floor(dt / kSubstep)) + 1;
    int N = count;
    float h1 = dt / count, h2 = dt / count;
    if (variant == 0) {
        N = 1;
        h1 = dt;
        if ((wheel_airborne[0] && wheel_airborne[2]) || (wheel_airborne[1] && wheel_airborne[3])) h2 = dt;
    }

    // Work in a frame whose origin is wheel 0's contact at the start of the step.
    const T_Vector O = wheel_world_points_prev[0];
    T_Matrix M = moved(body_matrix_copy, -O);
    T_Matrix Mi = inverse(M);
    T_Vector P0[4], P1[4];
    for (int i = 0; i < 4; ++i) {
        P0[i] = ground_prev[i].point - O;
        P1[i] = ground[i].point - O;
    }
    T_Vector v = velocity_prev, w = angular_velocity_prev, L = angular_momentum_prev;
    float s[4], s0[4], Fs[4], D[4];
    T_Vector contact_body[4];
    for (int i = 0; i < 4; ++i) s[i] = susp_length_prev[i];
    if (speed_abs < 0.1f && braking) speed_abs = len(in_plane(v, ground_up));
    const T_Vector g = turn(Mi, ground_up);

    T_Vector load = weight;
    if (!(wheel_airborne[0] && wheel_airborne[1] && wheel_airborne[2] && wheel_airborne[3])) {
        const T_Vector n = ground_normal_sum;
        T_Vector upslope = in_plane(axis_z(), n);
        upslope = len(upslope) > 0.0001f ? upslope / len(upslope) : zero();
        float f = std::fabs(dot(forward_axis, upslope)) * kSlopeWeightShare;
        load = weight - in_plane(weight, n) * f;
    }

    T_Matrix R;  // the last substep's rotation, for the tail
    T_Vector last_move;
    for (int k = 1; k <= N; ++k) {
        for (int i = 0; i < 4; ++i) {
            Fs[i] = D[i] = 0;
            s0[i] = s[i];
        }
        const T_Matrix Mi_old = Mi;
        T_Vector wg = g * dot(w, g);
        T_Vector wp = w - wg;
        T_Matrix R1 = rotation_about_axis(len(wg) * h1, wg, yaw_pivot);
        T_Matrix R2 = rotation_about_axis(len(wp) * h2, wp, zero());
        R = R2 * R1;
        last_move = (v + velocity_bias) * h1;
        M = R * M * translation(last_move);
        Mi = inverse(M);

        const T_Vector up = row(M, 2);
        for (int i = 0; i < 4; ++i) {
            float Li = 10.0f * hmax[i];
            T_Vector q, dir;
            bool touching = ground_prev[i].contact && ground[i].contact && wheel_probe(M, P0[i], P1[i], i, q, dir);
            if (touching) {
                T_Vector A = point_through(M, wheel_points[i] + axis_z() * (hmin[i] - wheel_radius[i]));
                Li = len(A - q);
                if (dot(A - q, up) < 0) Li = -Li;
            }
            if (!touching || Li > hmax[i]) {
                wheel_airborne[i] = 1;
                s[i] = hmax[i];
                contact_body[i] = wheel_points[i] + axis_z() * (hmin[i] - wheel_radius[i] - s[i]);
                continue;
            }
            if (Li >= hmin[i]) {
                wheel_airborne[i] = 0;
                s[i] = Li;
                Fs[i] = (hmax[i] - s[i]) * ks[i];
                const float damper = cs[i];
                const float u = (s[i] - s0[i]) / h1;
                if (s[i] - s0[i] <= 0) {
                    D[i] = std::fmin((-u / kCompressionDamping) * damper, 0.5f * (hmax[i] - hmin[i]) * ks[i]);
                } else {
                    float x = u / kExtensionDamping;
                    D[i] = x <= 0.5f ? -0.5f * x * damper : -x * x * damper;
                    D[i] = std::fmax(D[i], -Fs[i]);  // the wheel never pulls the body down
                }
            } else {
                bump_count += static_cast<int32_t>((hmin[i] - Li) / 0.03f);
                s[i] = hmin[i];
                // L_i is measured along the suspension, the push goes along the ground's normal: by
                // the bump stop's depth behind the ground, which is the shortfall along the
                // suspension times the cosine between the two. A body tipped far over, or a wheel
                // against a kerb's face, meets its ground almost edgewise, and the shortfall itself
                // then runs to metres (the probe's line meets the plane far away): pushed by that
                // the body leapt metres in a step.
                const float depth = (hmin[i] - Li) * std::fabs(dot(dir, up));
                bump_push += depth;
                M = moved(M, dir * depth);
                Mi = inverse(M);
                q += dir * depth;
                Fs[i] = (hmax[i] - hmin[i]) * ks[i];
                bump_substep = k;
                car_world().contact_response(q, dir, M, Mi, mass, v, w, inertia);
                L = mulc(w, inertia);
                wheel_airborne[i] = 0;
            }
            contact_body[i] = point_through(Mi, q);
        }

        // Forces: the suspensions along the ground normal, the corrected weight and the step's forces turned
        // with the body.
        auto with_body = [&](const T_Vector& f) { return turn(M, turn(Mi_old, f)); };
        T_Vector S = zero();
        for (int i = 0; i < 4; ++i) S += row(M, 2) * (Fs[i] + D[i]);
        const T_Vector n = ground_normal_sum;
        T_Vector total = n * dot(S, n) + load + with_body(force_sum);
        if (kinematic_turn) {
            T_Vector b = in_plane(row(M, 0), n);
            total -= b * dot(total, b);
        }
        total += with_body(centripetal_force);
        v += total * (h1 / mass);
        speed_abs = len(in_plane(v, ground_up));

        const bool none_airborne = !wheel_airborne[0] && !wheel_airborne[1] && !wheel_airborne[2] && !wheel_airborne[3];
        if (kinematic_turn && none_airborne) {
            const T_Vector& r = wheel_roll_dir[0];
            float sign = dot(v, r) >= 0 ? 1.0f : -1.0f;
            v = r * (sign * speed_abs) + ground_up * dot(v, ground_up);
        }
        if (speed_abs < 5 * dt && braking) v = ground_up * dot(v, ground_up);

        T_Vector Tk = zero(), Td = zero();
        for (int i = 0; i < 4; ++i) {
            Tk += cross(contact_body[i], axis_z() * Fs[i]);
            Td += cross(contact_body[i], axis_z() * D[i]);
        }
        for (int i = 0; i < 4; ++i) {
            // The damping torque alone must not move an anchor by more than a metre in one substep.
            float r = std::fabs(dot(cross(divc(Td, inertia), wheel_points[i]), axis_z())) * h2 * h2;
            if (r > 1.0f) Td = Td / r;
        }
        const T_Vector L0 = L;
        L += (torque_sum + Tk + Td) * h2;
        if (kinematic_turn && !front_wheels_airborne) {
            L -= g * dot(L, g);
            L += mulc(turn(Mi, turn_rate), inertia);
        }
        if (L.x * L0.x < 0 && std::fabs(L.x) > 0.2f * std::fabs(L0.x)) L.x = -0.2f * L0.x;
        if (L.y * L0.y < 0 && std::fabs(L.y) > 0.2f * std::fabs(L0.y)) L.y = -0.2f * L0.y;
        w = divc(L, inertia);
    }

    // A bump stop in an earlier substep: one more move as the last substep made.
    if (bump_substep > 0 && bump_substep < N) {
        M = R * M * translation(last_move);
        Mi = inverse(M);
    }

    int on_ground = 0;
    for (int i = 0; i < 4; ++i) on_ground += wheel_airborne[i] ? 0 : 1;
    if (variant == 0 && on_ground >= 2) {
        float vn = dot(v, ground_up);
        if (std::fabs(vn) > 0.1f) v = v - ground_up * vn + ground_up * (0.1f * sign_of(vn));
        const T_Vector fp = in_plane(row(M, 1), ground_up);
        if (row(M, 2).z > 0.6f) {
            Pose pose = to_pose(M);
            float a = f2pi(static_cast<float>(pose.a), "_Car_V:form_position1");
            const float k = std::pow(0.5f, dt / 0.1f);
            float heading = std::atan2(-fp.x, fp.y);
            // Blend the short way round: a heading near the half turn must not swing through zero.
            if (heading - a > kPiShort) heading -= 2 * kPiShort;
            else if (a - heading > kPiShort) heading += 2 * kPiShort;
            const float sgn = dot(fp, axis_z()) > 0 ? -1.0f : 1.0f;
            const float gz = std::fmax(-1.0f, std::fmin(1.0f, ground_up.z));
            pose.a = k * a + (1 - k) * heading;
            pose.b = k * pose.b + (1 - k) * sgn * std::acos(gz);
            pose.c = k * pose.c;
            M = from_pose(pose);
            Mi = inverse(M);
        }
    }

    angular_momentum = L;
    velocity = v;
    angular_velocity = w;
    body_matrix = moved(M, O);
    body_matrix_inv = inverse(body_matrix);
    // The felt gravity may vanish in a jump; the static shares are then taken against plain gravity.
    float support = mass * gravity_accel;
    if (!(std::fabs(gravity_accel) > 0.1f)) support = mass * std::fabs(gravity.z);
    for (int i = 0; i < 4; ++i) {
        susp_length[i] = s[i];
        wheel_world_points[i] = point_through(body_matrix, contact_body[i]);
        wheel_load[i] = wheel_airborne[i] ? 0.0f : Fs[i];
        load_fraction[i] = Fs[i] / support;
    }
}

void _Car_V::constraint_split(float a, float b, const T_Vector& n, T_Vector& out1, T_Vector& out2) const {
    if (b < 0.00001f) return;
    const float m = mass;
    const float q = m * len2(n);
    const T_Vector& Dv = inertia;
    const float u = m * a / (b * b);
    const float S = (n.x * n.x * Dv.x + n.y * n.y * Dv.y + n.z * n.z * Dv.z) / q;
    const float lambda = u * n.z * Dv.z / (q * S);
    out1 = n * lambda;
    out2 = mulc(Dv / q, axis_z() * u - n * lambda);
}
