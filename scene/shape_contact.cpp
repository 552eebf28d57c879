// Contact of a moving point or sphere with a test shape: balls, cylinders, planes, convex faces and fences.
#include <cmath>
#include <vector>

#include "scene/test_surface.h"

namespace {

// Slack for distances and for dot products with unit vectors, so that a point on a surface is not
// lost to rounding.
constexpr float kEps = 1e-5f;
// sin^2 of the angle below which a move counts as parallel to a face's edge.
constexpr double kParallel = 1e-6;

T_Vector nrm(const T_Vector& v) {
    T_Vector r;
    v.normalized(r);
    return r;
}

// length() is narrowed to float here, so the comparisons below are made in single precision unless
// they say double.
float len(const T_Vector& v) { return float(v.length()); }

// Distance of p from the axis through m along u.
float axisDistance(const T_Vector& p, const T_Vector& m, const T_Vector& u) {
    // Taking away the part of w along u leaves the part square to the axis; this holds only while
    // u has unit length.
    const T_Vector w = p - m;
    return len(w - u * dot(w, u));
}

// A and B are the move's start and end on the way in. On a contact A becomes the touched point and
// B the normal there, and 1 is returned; otherwise both are left as they were. The other shape
// tests below answer the same way.
uint32_t ball(const vrTestSurface& s, float rs, T_Vector& A, T_Vector& B) {
    // Growing the ball by rs turns the moving sphere into a moving point, so one calculation
    // serves both queries.
    const float R = s.radius + rs;
    // A move without length has no direction to solve along, so only overlap is tested. A is then
    // the query's own position, not a point on the ball.
    if (!A.differs(B)) {
        if (len(B - s.centre) < R + kEps) {
            A = B;
            B = nrm(A - s.centre);
            return 1;
        }
        return 0;
    }
    const float L = len(B - A);
    const T_Vector d = nrm(B - A);
    const T_Vector w = A - s.centre;
    const float b = 2 * dot(w, d);
    // With d of unit length the distance t along the move solves t*t + b*t + k/4 = 0. For a ball
    // of radius 2 at the origin, rs 1 and a move from x = -10 to 0, b is -20 and k is 364, so t =
    // (20 - 6) / 2 = 7.
    const float k = 4 * (dot(w, w) - R * R);
    if (b * b < k) return 0;
    const float t = (-b - std::sqrt(b * b - k)) * 0.5f;
    // A negative t means the entry lies behind the start, as when the move begins inside the grown
    // ball; beyond L the move ends too early.
    if (t < 0 || t > L) return 0;
    const T_Vector P = A + d * t;
    const T_Vector N = nrm(P - s.centre);
    B = N;
    // P is the sphere's centre at contact; stepping back by rs puts A on the ball itself, x = -2
    // in the example above.
    A = P - N * rs;
    return 1;
}

// The ball seen from inside: the centre may move within a ball shrunk by rs, and the contact is
// where it leaves that ball. The normal points inward.
uint32_t ballInner(const vrTestSurface& s, float rs, T_Vector& A, T_Vector& B) {
    const float R = s.radius - rs;
    if (len(B - s.centre) < R - kEps) return 0;
    if (!A.differs(B)) {
        if (len(B - s.centre) > R - kEps) {
            A = B;
            B = -nrm(A - s.centre);
            return 1;
        }
        return 0;
    }
    const float L = len(B - A);
    const T_Vector d = nrm(B - A);
    const T_Vector w = A - s.centre;
    const float b = 2 * dot(w, d);
    const float k = 4 * (dot(w, w) - R * R);
    if (b * b < k) return 0;
    // The larger root is the way out. With radius 5, rs 1 and a move from the centre to x = 10, b
    // is 0 and k is -64, so t is 4 and A ends at x = 5, on the wall.
    const float t = (std::sqrt(b * b - k) - b) * 0.5f;
    if (t < 0 || t > L) return 0;
    const T_Vector P = A + d * t;
    const T_Vector N = -nrm(P - s.centre);
    B = N;
    A = P - N * rs;
    return 1;
}

// Tries the curved side first, then the two flat ends, of a cylinder grown by rs in radius and in
// half length. U must have unit length for the projections to hold.
uint32_t cylinder(const vrTestSurface& s, float rs, T_Vector& A, T_Vector& B) {
    const float R = s.radius + rs, H = s.halfLength + rs;
    const T_Vector& M = s.centre;
    const T_Vector& U = s.axis;
    const float L = len(B - A);
    const T_Vector d = nrm(B - A);
    const float du = dot(d, U);
    // The squared sine of the angle between move and axis: the quadratic is the ball's with
    // everything along the axis taken out.
    const float a = dot(d, d) - du * du;
    const T_Vector w = A - M;
    const float wu = dot(w, U);
    const float b = 2 * dot(w, d) - 2 * du * wu;
    const float k = 4 * a * (dot(w, w) - wu * wu - R * R);
    if (b * b <= k) return 0;
    float t = (-b - std::sqrt(b * b - k)) / (2 * a);
    T_Vector P = A + d * t;
    const float pu = dot(P - M, U);
    // The side counts only where the hit lies between the ends; otherwise the move may still enter
    // through an end.
    if (std::fabs(pu) < H && t > 0 && t < L) {
        const T_Vector N = nrm((P - M) - U * pu);
        B = N;
        A = P - N * rs;
        return 1;
    }
    // A move that hardly advances along the axis cannot reach an end, and du would be too small to
    // divide by.
    if (std::fabs(dot(B - A, U)) < 0.0001f) return 0;
    // Distances along the move to the planes of the two ends; the nearer one not behind the start
    // is taken. With M at the origin, H = 3, a start 10 up the axis and du = -0.5, tt is 14 and tb
    // is 26, so the upper end is met.
    const float tt = (dot(U, M) + H - dot(U, A)) / du;
    const float tb = (dot(U, M) - H - dot(U, A)) / du;
    T_Vector N;
    if (tt >= 0 && (tb <= 0 || tt <= tb)) {
        t = tt;
        N = U;
    } else if (tt >= 0 || tb >= 0) {
        t = tb;
        N = -U;
    } else {
        return 0;
    }
    if (t > L) return 0;
    P = A + d * t;
    // The end's plane goes on past the cylinder, so a crossing outside the disc is a miss.
    if (axisDistance(P, M, U) > R) return 0;
    B = N;
    A = P - N * rs;
    return 1;
}

// The cylinder seen from inside, shrunk by rs: the ends are tried first, then the wall, and the
// normals point inward.
uint32_t cylinderInner(const vrTestSurface& s, float rs, T_Vector& A, T_Vector& B) {
    const float R = s.radius - rs, H = s.halfLength - rs;
    const T_Vector& M = s.centre;
    const T_Vector& U = s.axis;
    const float a0 = dot(A - M, U);
    if (a0 > H) return 0;
    const float b0 = dot(B - M, U);
    const float db = b0 - a0;
    if (std::fabs(db) > kEps) {
        if (b0 > H) {
            // The axial position changes evenly along the move, so the crossing is found by
            // proportion: from 0 to 10 with H = 4 it is 0.4 of the way.
            const T_Vector P = A + (B - A) * ((H - a0) / db);
            if (axisDistance(P, M, U) < R) {
                B = -U;
                A = P + U * rs;
                return 1;
            }
        }
        if (b0 < -H) {
            const T_Vector P = A + (B - A) * ((-H - a0) / db);
            if (axisDistance(P, M, U) < R) {
                B = U;
                A = P - U * rs;
                return 1;
            }
        }
    }
    // An end still within the shrunk radius has not gone through the wall.
    if (len((B - M) - U * b0) <= R) return 0;
    const float L = len(B - A);
    const T_Vector d = nrm(B - A);
    const float du = dot(d, U);
    const float a = dot(d, d) - du * du;
    // A move along the axis keeps its distance from the wall, and a is a divisor below.
    if (std::fabs(a) < kEps) return 0;
    const T_Vector w = A - M;
    const float wu = dot(w, U);
    const float b = 2 * dot(w, d) - 2 * du * wu;
    const float k = 4 * a * (dot(w, w) - wu * wu - R * R);
    if (b * b < k) return 0;
    const float t = (std::sqrt(b * b - k) - b) / (2 * a);
    if (t < 0 || t > L) return 0;
    const T_Vector P = A + d * t;
    const T_Vector N = -nrm((P - M) - U * dot(P - M, U));
    B = N;
    A = P - N * rs;
    return 1;
}

// The plane is one-sided: a move along its normal, away from the front, is never stopped.
uint32_t plane(const vrTestSurface& s, float rs, T_Vector& A, T_Vector& B) {
    const T_Vector n = s.plane.normal();
    const T_Vector D = B - A;
    const float nd = dot(n, D);
    if (nd > 0) return 0;
    float t;
    if (std::fabs(nd) >= 0.0001f) {
        // Here t is a fraction of the move, not a distance. For the plane z = 0 facing up, rs 1
        // and a move from z = 5 to -3, nd is -8 and t is 0.5: the centre stops at z = 1 and A lies
        // at z = 0.
        t = -(dot(n, A) + s.plane.d - rs) / nd;
    } else {
        if (dot(n, B) + s.plane.d > 0) return 0;
        t = 0.5f;
    }
    if (t <= 0 || t >= 1) return 0;
    A = A + D * t - n * rs;
    B = n;
    return 1;
}

// A face whose first three vertices lie on a line has no plane: it answers nothing.
bool hasPlane(const vrCFace& f) { return f.plane.nx != 0.0f || f.plane.ny != 0.0f || f.plane.nz != 0.0f; }

// Seen from X, every edge of a convex face turns the same way. The closing edge, last corner to
// first, sets the reference, so the corners may run in either direction. A tolerance below zero
// accepts points slightly past an edge.
bool insideFace(const vrCFace& f, const T_Vector& X, float tol) {
    const size_t m = f.points.size();
    if (m < 3) return false;
    const T_Vector ref = cross(f.points[m - 1] - X, f.points[0] - X);
    for (size_t i = 1; i < m; ++i) {
        const T_Vector k = cross(f.points[i - 1] - X, f.points[i] - X);
        if (dot(k, ref) < tol) return false;
    }
    return true;
}

}  // namespace

namespace {

// The first face in array order whose interior answers, then (for a sphere) the first whose edges
// or corners do. A long list asks its grid for the faces the move can reach, which are the only
// ones that could answer, and tries them in the same order.
uint32_t faces(const vrTestSurface& s, uint32_t mode, T_Vector& A, T_Vector& B, float radius) {
    // The result is the face's index plus one, leaving 0 for no contact. The tests change A and B
    // only when they answer, so each face is tried against the same move.
    const float rs = (mode & QUERY_SPHERE) ? radius : 0.0f;
    // Kept per thread so that its storage is reused from call to call.
    thread_local std::vector<uint32_t> near;
    if (s.index.candidates(A, B, std::fabs(rs), near)) {
        for (uint32_t i : near)
            if (collideFacePolygon(mode, s.faces[i], A, B, radius)) return i + 1;
        // Edges wait until no interior has answered: a neighbour's edge must not win over a face
        // that is struck squarely.
        if (mode & QUERY_SPHERE)
            for (uint32_t i : near)
                if (collideFaceEdges(mode, s.faces[i], A, B, radius)) return i + 1;
        return 0;
    }
    for (size_t i = 0; i < s.faces.size(); ++i)
        if (collideFacePolygon(mode, s.faces[i], A, B, radius)) return uint32_t(i + 1);
    if (mode & QUERY_SPHERE)
        for (size_t i = 0; i < s.faces.size(); ++i)
            if (collideFaceEdges(mode, s.faces[i], A, B, radius)) return uint32_t(i + 1);
    return 0;
}

}  // namespace

int collideFacePolygon(uint32_t mode, const vrCFace& f, T_Vector& A, T_Vector& B, float radius) {
    if (!hasPlane(f)) return 0;
    const T_Vector n = f.plane.normal();
    const float pd = f.plane.d;
    const T_Vector D = B - A;
    if (dot(n, D) > kEps) return 0;
    if (!(mode & QUERY_SPHERE)) {
        // The point must start on the front of the plane and end on or behind it, within the
        // slack.
        if (dot(n, A) + pd < -kEps || dot(n, B) + pd > kEps) return 0;
        const float nd = dot(n, D);
        // A move nearly in the plane has no usable crossing, so its middle is tested instead.
        const float t = std::fabs(nd) >= 0.0001f ? -(dot(n, A) + pd) / nd : 0.5f;
        if (t > 1.00001f || t < -kEps) return 0;
        const T_Vector P = A + D * t;
        // A cheap rejection by the face's bounding radius before the walk over its corners.
        if (len(P - f.centre) > f.radius) return 0;
        if (!insideFace(f, P, -kEps)) return 0;
        A = P;
        B = n;
        return 1;
    }
    const float rs = radius;
    if (dot(n, A) + pd < -kEps || dot(n, B) + pd - rs > kEps) return 0;
    float e = dot(n, D);
    // Keeps the division below away from zero without changing the sign; an exact 0 counts as
    // moving toward the face.
    if (std::fabs(e) < kEps) e = e <= 0 ? -kEps : kEps;
    const float t = -(dot(n, A) + pd - rs) / e;
    if (t < 0 || t > 1) return 0;
    // The spot where the sphere touches the plane, rs behind its centre along the normal. It must
    // lie inside the face; a sphere that only overlaps the rim is left to collideFaceEdges.
    const T_Vector X = A + D * t - n * rs;
    if (!insideFace(f, X, 0.0f)) return 0;
    A = X;
    B = n;
    return 1;
}

// Each edge is treated as a cylinder of radius rs about its line and each corner as a ball of
// radius rs. The first in corner order that is met answers, not the nearest, and edges go before
// corners.
int collideFaceEdges(uint32_t, const vrCFace& f, T_Vector& A, T_Vector& B, float radius) {
    if (!hasPlane(f)) return 0;
    const double rs = radius;
    const T_Vector n = f.plane.normal();
    const T_Vector D = B - A;
    if (dot(n, A) + f.plane.d < -kEps || dot(n, D) > kEps || dot(n, B) + f.plane.d - rs > kEps) return 0;
    const float L = len(D);
    const T_Vector d = nrm(D);
    const size_t m = f.points.size();
    for (size_t i = 0; i < m; ++i) {
        const T_Vector& vi = f.points[i];
        const T_Vector& vj = f.points[(i + 1) % m];
        const T_Vector g = nrm(vj - vi);
        const double dg = dot(d, g);
        const double a = double(dot(d, d)) - dg * dg;
        // A move along the edge's line (within a thousandth of a radian) keeps its distance from
        // it: the edge's side is never met, only its ends, which the corners below answer. The
        // quadratic has no roots to speak of there: with a at 0 its roots are 0/0, no numbers.
        if (!(a > kParallel)) continue;
        const T_Vector w = A - vi;
        const double wg = dot(w, g);
        const double b = 2.0 * dot(w, d) - 2.0 * dg * wg;
        const double k = 4.0 * a * (double(dot(w, w)) - wg * wg - rs * rs);
        if (b * b <= k) continue;
        const double root = std::sqrt(b * b - k);
        const double t = std::min((-b - root) / (2 * a), (root - b) / (2 * a));
        if (t < 0 || t > L) continue;
        const T_Vector P = A + d * float(t);
        const float sOn = dot(P - vi, g);
        // The cylinder has no ends, so a hit off the edge itself is dropped; the corner loop
        // covers the rounding there.
        if (sOn < 0 || sOn > len(vj - vi)) continue;
        const T_Vector N = nrm(P - (vi + g * sOn));
        B = N;
        A = P - N * float(rs);
        return 1;
    }
    for (size_t i = 0; i < m; ++i) {
        const T_Vector w = A - f.points[i];
        const float b = 2 * dot(w, d);
        const float k = 4 * (dot(w, w) - float(rs * rs));
        if (b * b < k) continue;
        const float t = (-b - std::sqrt(b * b - k)) * 0.5f;
        if (t < 0 || t > L) continue;
        const T_Vector P = A + d * t;
        const T_Vector N = nrm(P - f.points[i]);
        B = N;
        A = P - N * float(rs);
        return 1;
    }
    return 0;
}

// The fence is tested from above, with z set to 0, so the heights of its posts play no part. It
// stops moves from one side only.
int collideFenceSegment(uint32_t mode, const T_Vector& p0in, const T_Vector& p1in, T_Vector& A, T_Vector& B,
                        float radius) {
    const T_Vector a(A.x, A.y, 0), b(B.x, B.y, 0), p0(p0in.x, p0in.y, 0), p1(p1in.x, p1in.y, 0);
    // The order of the posts picks the front: from (0, 0) to (1, 0) the normal is (0, 1, 0).
    const T_Vector n = nrm(cross(p0 - p1, T_Vector(0, 0, 1)));
    const float dn = -dot(n, p0);
    const T_Vector D = b - a;
    if (dot(n, D) > kEps || dot(n, a) + dn < -kEps) return 0;
    const float lseg = len(p1 - p0);
    const float heightA = A.z, heightB = B.z;
    if (!(mode & QUERY_SPHERE)) {
        if (dot(n, b) + dn > kEps) return 0;
        const float nd = dot(n, D);
        const float t = std::fabs(nd) >= 0.0001f ? -(dot(n, a) + dn) / nd : 0.5f;
        if (t < -kEps || t > 1.00001f) return 0;
        const T_Vector P = a + D * t;
        // For a point on the fence's line, being within the segment's length of both posts means
        // lying between them.
        if (len(P - p0) > lseg + kEps || len(P - p1) > lseg + kEps) return 0;
        // The height is carried over from the real move: from 2 to 6 with t = 0.5 it is 4.
        A = T_Vector(P.x, P.y, heightA + t * (heightB - heightA));
        B = n;
        return 1;
    }
    const float rs = radius;
    // Moves the line forward by rs, so the centre can be tested like a point.
    const float dn2 = dn - rs;
    if (dot(n, b) + dn2 > kEps) return 0;
    const float nd = dot(n, D);
    float t;
    T_Vector X;
    if (std::fabs(nd) >= 0.0001f) {
        t = -(dot(n, a) + dn2) / nd;
        if (t >= 1) return 0;
        X = a + D * t - n * rs;
    } else {
        t = 1;
        X = b - n * (dot(n, b) + dn);
    }
    // Lets the touched point overhang either post by up to rs, since a sphere can still catch the
    // end of the fence.
    if (len(X - p0) < lseg + rs && len(X - p1) < lseg + rs) {
        A = T_Vector(X.x, X.y, heightA + t * (heightB - heightA));
        B = n;
        return 1;
    }
    const float moveLen = len(a - b);
    // Without a length there is no direction to look for posts along, and moveLen is a divisor
    // below.
    if (moveLen < kEps) return 0;
    const T_Vector u = nrm(a - b);
    for (const T_Vector* q : {&p0, &p1}) {
        // Foot of the post on the line of the move.
        const float s = dot(*q - a, u);
        const T_Vector F = a + u * s;
        // The post must be passed closer than rs, with its foot strictly between the move's ends
        // and the end still in front of the fence.
        if (len(F - *q) < rs && len(F - a) < moveLen && len(F - b) < moveLen && dot(n, b) + dn > 0) {
            // The post's height is taken where the move passes it.
            const float f = len(F - a) / moveLen;
            B = n;
            A = T_Vector(q->x, q->y, heightA + f * (heightB - heightA));
            return 1;
        }
    }
    return 0;
}

// Picks the test for the shape. 0 means no contact; single shapes answer 1, a face list the face's
// index plus one, and a fence the number of the segment, 1 being the one between the first two
// points.
uint32_t collideNodeGeometry(const vrTestSurface& s, uint32_t mode, T_Vector& A, T_Vector& B, float radius) {
    const float rs = (mode & QUERY_SPHERE) ? radius : 0.0f;
    switch (s.shape) {
    case SHAPE_ALL:
        // This shape stops any move where it starts: A stays, and the normal points back along the
        // move.
        B = nrm(A - B);
        return 1;
    case SHAPE_BALL: return ball(s, rs, A, B);
    case SHAPE_BALL_INNER: return ballInner(s, rs, A, B);
    case SHAPE_CYLINDER: return cylinder(s, rs, A, B);
    case SHAPE_CYLINDER_INNER: return cylinderInner(s, rs, A, B);
    case SHAPE_PLANE: return plane(s, rs, A, B);
    case SHAPE_FACES:
        return faces(s, mode, A, B, radius);
    case SHAPE_FENCE:
        // Starting at 1 pairs each point with the one before it; with fewer than two points
        // nothing is tested.
        for (size_t k = 1; k < s.points.size(); ++k) {
            if (collideFenceSegment(mode, s.points[k - 1], s.points[k], A, B, radius)) return uint32_t(k);
        }
        return 0;
    default:
        return 0;
    }
}
