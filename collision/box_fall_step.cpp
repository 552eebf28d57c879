// A box's velocity step before its move: gravity added, but a falling box gains no speed that would
// carry it through the surface it is landing on or resting on.
#include <algorithm>
#include <cmath>

#include "collision/contact_geometry.h"
#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
constexpr float kNoHeight = 100.0f;
constexpr float kNearStoredSurface = 0.5f;  // squared distance
}  // namespace

void _MovingBox::integrate(float lag) {
    const float dt = car_frame_step();
    const T_Vector v = velocity;
    const T_Vector a = acceleration;
    const T_Vector w = v + a * dt;
    if (w.z >= 0) {
        velocity = w;
        step_translation = velocity * dt;
        return;
    }
    float Hp = kNoHeight;
    if (col_active == 0 || col_active == 1) {
        for (int k = 0; k < col_count[col_active] && k < kPoints; ++k) {
            const T_Vector p = point_through(matrix, col_points[col_active][k]);
            if (len2(p - point_vecs[k]) < kNearStoredSurface) Hp = std::min(Hp, dot(p - point_vecs[k], point_normals[k]));
        }
    }
    const T_Vector P = last_contact.contactPoint, n = last_contact.contactNormal;
    float Hf = kNoHeight;
    for (int k = 0; k < plane_count && k < kPoints; ++k)
        Hf = std::min(Hf, dot(point_through(matrix, planes_a[k].point) - P, n));
    const float X = 4.0f * std::fabs(0.5f * a.z * dt * dt);
    const float H = Hf <= X ? Hp + 0.125f * (Hf / 3.0f - Hp) : Hp + 0.25f * (0.5f * Hf - Hp);

    if (H < 0 && dot(v, n) < 0) {
        velocity = in_plane(v, n);  // sunk in and still moving in: the normal part goes
    } else if (v.z < 0 && a.z * dt < v.z && H < std::fabs(a.z * dt * dt)) {
        velocity = v;  // lands this frame at its present speed
        step_translation = dt > 0 ? v * (H / dt) : zero();
        return;
    } else {
        float t1 = 0, t2 = 0;
        const int roots = SolveQuadratic(-0.5f * a.z, -v.z, -H, t1, t2);
        if (roots == 0) {
            velocity = w;
        } else {
            float t = roots == 2 ? std::max(t1, t2) : t1;
            if (std::fabs(t) > dt) t = t < 0 ? -dt : dt;
            velocity = v + a * (lag * dt + (1 - lag) * t);
        }
    }
    step_translation = velocity * dt;
}
