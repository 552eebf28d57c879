// The moving items' collision responses: item against item by one analytic normal impulse, and
// item against the fixed world.
#include "collision/item_collision.h"

#include <cmath>
#include <cstdio>

#include "collision/contact_response.h"
#include "collision/moving_item.h"
#include "engine/diagnostics.h"
#include "physics/car_math.h"
#include "physics/tech_data.h"

using namespace carm;

namespace {

// One body's share of the impulse: its motion split about the contact, and its coupling factor.
struct Side {
    T_Vector e, t, s, q, a, w;
    float L = 0, vn = 0, lambda = 0, sigma = 0, k = 0;
};

Side split(const _MovingItem& item, const T_Vector& P, const T_Vector& n, const T_Vector& u) {
    Side b;
    const T_Vector r = P - row(item.state_matrix, 3);
    b.L = len(r);
    b.e = r / b.L;
    b.w = turn(item.state_matrix, item.angular_velocity);
    b.t = in_plane(u, n);
    b.vn = -dot(u, n);
    b.s = b.e * dot(b.w, b.e);
    const T_Vector g = in_plane(b.w, n);
    const T_Vector h = cross(cross(b.e, g), b.e);
    b.q = b.w - b.s - h;
    b.a = cross(n, b.e);
    b.lambda = len(b.a);
    b.sigma = dot(b.a, h) > 0 ? len(h) : -len(h);
    float J = 1.0f;
    if (b.lambda > 0.001f) {
        b.a = b.a / b.lambda;
        // The moment about the turning axis: sum of I_i a_i^2 with the axis in body axes. The
        // principal moments are not a direction: turning them with the pose and dotting them with
        // the axis would give a moment linear in the axis, different for one even body at each
        // pose, and 0 for some axes (moments (1, 1, 1), axis (0, 1, -1) / sqrt 2), which would
        // hand the whole impulse to the spin.
        const T_Vector ab = turn(item.inv_matrix, b.a);
        J = item.ms.inertia.x * ab.x * ab.x + item.ms.inertia.y * ab.y * ab.y + item.ms.inertia.z * ab.z * ab.z;
    }
    b.k = J > 0 ? item.ms.mass * b.L * b.lambda / J : 0.0f;
    return b;
}

}  // namespace

void perform_item_collision(_MovingItem& item, const vrCollision& contact, _MovingItem& other, T_Matrix&) {
    char text[96];
    if (item.state != 0 && item.state != 2) {
        std::snprintf(text, sizeof text, "perform_item_collision(): type1==%d - is unexpected here", item.state);
        FatalError(text);
    }
    if (other.state != 0 && other.state != 2) {
        std::snprintf(text, sizeof text, "perform_item_collision(): Collision with unidentified type (%d)",
                      other.state);
        FatalError(text);
    }
    ItemItemImpulse(item, contact, other);
}

void ItemItemImpulse(_MovingItem& A, const vrCollision& contact, _MovingItem& B) {
    const T_Vector P = contact.contactPoint;
    T_Vector n = contact.contactNormal;
    const float mA = A.ms.mass, mB = B.ms.mass;
    const float LA = len(P - row(A.state_matrix, 3)), LB = len(P - row(B.state_matrix, 3));
    if (!finite(n) || !finite(P) || !(mA > 0) || !(mB > 0) || !(LA > 0) || !(LB > 0)) return;
    if (dot(n, P - row(A.state_matrix, 3)) > 0) n = -n;
    const float e = car_settings.collision_coeff;
    const T_Vector vcm = (A.velocity * mA + B.velocity * mB) / (mA + mB);
    const Side a = split(A, P, n, A.velocity - vcm);
    const Side b = split(B, P, n, B.velocity - vcm);

    const float QB = (b.k * b.lambda + 1) * mA / mB;
    const float D = a.k * a.lambda + 1 + QB;
    const float Z = (1 + e) * b.lambda * b.sigma * b.L + (a.k * a.lambda - e + QB) * a.vn + (1 + e) * b.vn -
                    (1 + e) * a.sigma * a.L * a.lambda;
    const float X = Z / D;

    const T_Vector uA = a.t + n * std::fabs(X);
    const float sigmaA = a.sigma + (X - a.vn) * a.k / a.L;
    const T_Vector wA = a.s + a.q + a.a * sigmaA;
    const float vnB = b.vn - (mA / mB) * (X - a.vn);
    const T_Vector uB = b.t - n * std::fabs(vnB);
    const float sigmaB = b.sigma + (vnB - b.vn) * b.k / b.L;
    const T_Vector wB = b.s + b.q + b.a * sigmaB;

    A.set_velocity(uA + vcm);
    A.set_angular_velocity(turn(A.inv_matrix, wA));
    B.set_velocity(uB + vcm);
    B.set_angular_velocity(turn(B.inv_matrix, wB));
}

void ItemWorldBounce(_MovingItem& item, const vrCollision& contact, T_Matrix& new_matrix) {
    const T_Vector n = contact.contactNormal;
    const T_Vector P1 = contact.contactPoint + n * (contact.radius + contact_epsilon);
    T_Matrix M = item.state_matrix;
    M.row[3] = P1 + in_plane(row(M, 3) - P1, n);
    new_matrix = M;
    const T_Vector v = item.ms.velocity;
    item.set_velocity(in_plane(v, n) + n * (item.collision_coeff * std::fabs(dot(v, n))));
}

void ItemWorldImpulse(_MovingItem& item, const T_Vector& P, const T_Vector& n) {
    const T_Matrix M = item.state_matrix;
    const T_Matrix K = inverse(M);
    T_Vector v_out, w_out;
    ContactResponse(P, n, M, K, item.ms.mass, item.collision_coeff, car_settings.friction_coeff, item.velocity,
                    item.angular_velocity, item.ms.inertia, v_out, w_out);
    item.set_velocity(v_out);
    item.set_angular_velocity(w_out);
}

void ItemPivotResponse(_MovingItem& item, const T_Vector& P, const T_Vector& n, int32_t) {
    if (!finite(n) || !finite(P)) return;
    const float m = item.ms.mass;
    const T_Vector I = item.ms.inertia;
    const float k = item.collision_coeff;
    const T_Matrix M = item.state_matrix;
    T_Matrix K = inverse(M);
    K.row[3] = zero();
    const T_Vector d = row(M, 3) - P;
    const float D2 = len2(d);
    // With the contact at the centre there is no lever to turn about.
    if (!(D2 > 0)) {
        ItemWorldImpulse(item, P, n);
        return;
    }
    const T_Vector u = d / std::sqrt(D2);
    const T_Vector w = turn(M, item.angular_velocity);
    const T_Vector v = item.velocity;
    T_Vector a = u;
    const T_Vector t = in_plane(u, n);
    if (n.z > 0.95f && dot(u, n) > 0.9f && len(t) > 1e-5f) {
        const T_Vector q = n * dot(u, n);
        a = t * (0.9f / len(t)) + q * (0.316f / len(q));
    }
    const T_Vector v_r = a * dot(v, a);
    const T_Vector v_t = cross(cross(a, v), a);
    const T_Vector w_r = a * dot(w, a);
    const T_Vector w_t = cross(cross(a, w), a);
    const T_Vector L = turn(M, mulc(I, turn(K, w_t))) + cross(d, v_t) * m;
    const T_Vector J(I.x + m * D2, I.y + m * D2, I.z + m * D2);
    const T_Vector w1 = divc(L, J);
    const T_Vector h = w1 * (dot(w1, w_t) < 0 ? 0.5f : 1.0f);
    item.set_velocity(cross(h, d) - v_r * k);
    item.set_angular_velocity(turn(K, h + w_r * 0.97f));
}
