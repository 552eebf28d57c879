// Projection onto a plane, line-plane meeting points and the quadratic's roots, in single precision.
#include "collision/contact_geometry.h"

#include <cmath>

namespace {
// Below this the line is taken to run along the plane: the division would give no finite point.
constexpr float kParallel = 1e-6f;
}  // namespace

T_Vector& ProjectPointOnPlane(T_Vector& out, const T_Vector& o, const T_Vector& n, const T_Vector& p) {
    out = p - n * dot(p - o, n);
    return out;
}

int IntersectLinePlane(T_Vector& out, const T_Vector& o, const T_Vector& n, const T_Vector& p, const T_Vector& d) {
    const float nd = dot(n, d);
    if (!(std::fabs(nd) > kParallel * float(d.length()))) return 0;
    const float t = dot(n, o - p) / nd;
    if (!std::isfinite(t)) return 0;
    out = p + d * t;
    return 1;
}

T_Vector& ClosestPointOnPlaneAlong(T_Vector& out, const T_Vector& o, const T_Vector& n, const T_Vector& p,
                                   const T_Vector& q) {
    const T_Vector v = q - p;
    const float L = float(v.length());
    if (L < 0.001f) return ProjectPointOnPlane(out, o, n, p);
    if (!IntersectLinePlane(out, o, n, p, v / L)) return ProjectPointOnPlane(out, o, n, p);
    return out;
}

int SolveQuadratic(float a, float b, float c, float& t1, float& t2) {
    if (a == 0.0f) {
        // The linear case: b·t + c = 0.
        if (b == 0.0f) {
            t1 = t2 = 0.0f;
            return 0;
        }
        t1 = t2 = -c / b;
        return 1;
    }
    const float D = b * b - (a * 4.0f) * c;
    if (D < 0.0f) {
        t2 = 0.0f;
        t1 = t2;
        return 0;
    }
    if (D == 0.0f) {
        t1 = t2 = -b / (2.0f * a);
        return 1;
    }
    const float s = std::sqrt(D);
    t1 = (s - b) / (2.0f * a);
    t2 = (-b - s) / (2.0f * a);
    return 2;
}
