// One contact's response: the normal bounce coupled with rolling, friction on the slide and on the remaining spin.
#include "collision/contact_response.h"

#include <algorithm>
#include <cmath>

#include "physics/car_math.h"
#include "physics/sim_time.h"

using carm::len;

namespace {

T_Vector turned(const T_Vector& v, const T_Matrix& m) {
    T_Vector r = v;
    r.rotate(m);
    return r;
}

// A slide or a spin that friction would reverse within the step keeps its direction, slowed.
float reversal_damping(float dt) { return std::min(0.13f / (dt + 0.1f), 0.99f); }

}  // namespace

void ContactResponse(const T_Vector& P, const T_Vector& N, const T_Matrix& body, const T_Matrix& back, float m,
                     float e, float mu, const T_Vector& v_in, const T_Vector& w_in, const T_Vector& I, T_Vector& v_out,
                     T_Vector& w_out) {
    const T_Vector v = v_in, w = w_in;
    if (!finite(N) || std::fabs(len(N) - 1.0f) > 0.001f) {
        v_out = v;
        w_out = w;
        return;
    }
    const float dt = car_frame_step();
    const float q = reversal_damping(dt);

    // Geometry: the spin in the world, split about the lever from the centre to the contact.
    const T_Vector omega = turned(w, body);
    const T_Vector d = body.row[3] - P;
    const float D2 = dot(d, d);
    const float dist = std::sqrt(D2);
    const float Ibar = (I.x + I.y + I.z) / 3.0f;
    // Without a lever or an inertia the spin terms have nothing to divide by: the spin stays.
    const bool spins = dist > 1e-6f && Ibar > 0.0f && std::isfinite(Ibar);
    const T_Vector vt = cross(cross(N, v), N);
    T_Vector omega_par, omega_roll, roll_axis;
    float s_len = 0, A = 0;
    if (spins) {
        const T_Vector u = -d / dist;
        omega_par = u * dot(omega, u);
        roll_axis = cross(N, u);
        s_len = len(roll_axis);
        if (s_len > 0.001f) roll_axis = roll_axis / s_len;
        omega_roll = roll_axis * dot(omega, roll_axis);
        const double sense = double(omega_roll.x) * roll_axis.x + double(omega_roll.y) * roll_axis.y +
                             double(omega_roll.z) * roll_axis.z;
        A = (sense > 0 ? 1.0f : -1.0f) * len(omega_roll);
    }
    const T_Vector omega_rest = omega - omega_par - omega_roll;
    const float vn = -dot(v, N);

    // The normal bounce, coupled with the rolling spin.
    const float k = spins ? std::fabs(m * D2 * s_len / Ibar) : 0.0f;
    float J = ((k - e) * vn - (1 + e) * A * dist) / (1 + k);
    const float delta = J - vn;
    float omega_t = spins ? k * delta / dist + A : 0.0f;
    if (J > 0) J *= 0.5f;
    if (omega_t > 0) omega_t *= 0.5f;

    // Friction on the slide.
    T_Vector vt_new;
    const float vt_len = len(vt);
    if (vt_len > 0.001f) {
        float f = 2.0f * std::fabs(delta);
        if (N.z > 0) f += dt * 9.8f * N.z * N.z;
        f *= mu;
        vt_new = vt - vt * (f / vt_len);
        if (dot(vt_new, vt) <= 0) vt_new = vt * q;
    }

    // Friction on the remaining spin.
    T_Vector rest_new = spins ? T_Vector() : omega_rest;
    const float rest_len = len(omega_rest);
    if (spins && rest_len > 0.001f) {
        const float g = std::fabs(delta * m) * dist * mu * 0.5f;
        rest_new = omega_rest - omega_rest * (g / Ibar / rest_len);
        if (dot(rest_new, omega_rest) <= 0) rest_new = omega_rest * q;
    }

    T_Vector v_new = vt_new - N * J;
    T_Vector w_new = turned(omega_par + rest_new + roll_axis * omega_t, back);
    // The bounce above is tied to the whole rolling spin, though that spin moves the contact along
    // the normal only by the lever's reach across it: with the lever leaning towards the normal (a
    // truck rocking on a roof edge, a box on a corner) it can hand out more energy than the body
    // brought, and the body went faster at each contact. A contact takes energy, never gives it:
    // such an answer is scaled back to the energy the body came with (counted with the mean inertia
    // the response itself works with). Tying the bounce to the reach instead would keep the energy
    // too, but the rolling spin then has nothing left to damp it, and a box jammed under another
    // rocked on the spot for good.
    auto energy = [&](const T_Vector& lin, const T_Vector& ang) { return m * dot(lin, lin) + Ibar * dot(ang, ang); };
    const float before = energy(v, w), after = energy(v_new, w_new);
    if (after > before && std::isfinite(after)) {
        const float c = std::sqrt(before / after);
        v_new = v_new * c;
        w_new = w_new * c;
    }
    v_out = v_new;
    w_out = w_new;
}
