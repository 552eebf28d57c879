// Single-precision 3D math: vectors, affine matrices for row vectors (p' = p R + t), planes, small solvers.
#pragma once

#include <cmath>
#include <istream>
#include <ostream>

#include "engine/always_inline.h"

// The small vector operations below inline everywhere (see always_inline.h): else the optimised
// libraries of the sanitizer build would call a test program's unoptimised copy for every vector sum
// and cross product of their physics.
#define HAULWAY_VECTOR_INLINE HAULWAY_ALWAYS_INLINE

struct T_Matrix;

struct T_Vector {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr T_Vector() = default;
    constexpr T_Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    HAULWAY_VECTOR_INLINE float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    HAULWAY_VECTOR_INLINE float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    double length() const;
    // this / length into result, or the zero vector when shorter than 1e-5; this stays.
    T_Vector& normalized(T_Vector& result) const;
    // Divides this by its length unless it is shorter than 1e-5.
    void normalize();
    // Normalises this, then gives the azimuth about z (from +x, 0..2pi) and the polar angle from +z.
    void get_angles(float& azimuth, float& polar);

    // The two-operand forms change this and copy the result into result, which they return.
    T_Vector& scale(T_Vector& result, float k);
    T_Vector& divide(T_Vector& result, float k);
    T_Vector& add(T_Vector& result, const T_Vector& other);
    T_Vector& subtract(T_Vector& result, const T_Vector& other);
    T_Vector& cross(T_Vector& result, const T_Vector& other);

    // 1 when closer than 1e-5 to other; differs is 1 when farther than 1e-5.
    int equals(const T_Vector& other) const;
    int differs(const T_Vector& other) const;

    // this = this * R + t, and this = this * R.
    void transform(const T_Matrix& m);
    void rotate(const T_Matrix& m);

    void read(std::istream& in);
    void write(std::ostream& out) const;
};

HAULWAY_VECTOR_INLINE T_Vector operator+(const T_Vector& a, const T_Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
HAULWAY_VECTOR_INLINE T_Vector operator-(const T_Vector& a, const T_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
HAULWAY_VECTOR_INLINE T_Vector operator-(const T_Vector& a) { return {-a.x, -a.y, -a.z}; }
HAULWAY_VECTOR_INLINE T_Vector operator*(const T_Vector& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
HAULWAY_VECTOR_INLINE T_Vector operator*(float k, const T_Vector& a) { return {a.x * k, a.y * k, a.z * k}; }
HAULWAY_VECTOR_INLINE T_Vector operator/(const T_Vector& a, float k) { return {a.x / k, a.y / k, a.z / k}; }
HAULWAY_VECTOR_INLINE T_Vector& operator+=(T_Vector& a, const T_Vector& b) { return a = a + b; }
HAULWAY_VECTOR_INLINE T_Vector& operator-=(T_Vector& a, const T_Vector& b) { return a = a - b; }
HAULWAY_VECTOR_INLINE float dot(const T_Vector& a, const T_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
HAULWAY_VECTOR_INLINE T_Vector cross(const T_Vector& a, const T_Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct T_Matrix {
    // Rows 0-2: rotation and scale (m[r][c] = row[r][c]); row 3: translation.
    T_Vector row[4];

    // The identity.
    constexpr T_Matrix() : row{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}} {}
    constexpr T_Matrix(const T_Vector& r0, const T_Vector& r1, const T_Vector& r2, const T_Vector& r3)
        : row{r0, r1, r2, r3} {}

    T_Vector& operator[](int r) { return row[r]; }
    const T_Vector& operator[](int r) const { return row[r]; }

    // result = a * b (a applied first); result may be a or b.
    static T_Matrix& multiply(T_Matrix& result, const T_Matrix& a, const T_Matrix& b);
    T_Matrix& post_multiply(const T_Matrix& m);  // this = this * m
    T_Matrix& operator*=(const T_Matrix& m) { return post_multiply(m); }
    T_Matrix& pre_multiply(const T_Matrix& m);   // this = m * this

    static T_Matrix& identity(T_Matrix& result);
    static T_Matrix& translation(T_Matrix& result, const T_Vector& t);
    static T_Matrix& scaling(T_Matrix& result, const T_Vector& s);
    static T_Matrix& rotation_x(T_Matrix& result, float angle);  // turns +Y towards +Z
    static T_Matrix& rotation_y(T_Matrix& result, float angle);  // turns +Z towards +X
    static T_Matrix& rotation_z(T_Matrix& result, float angle);  // turns +X towards +Y
    // Rotation by angle about the line through pivot along axis; normalises the caller's axis in place.
    static T_Matrix& rotation_about_axis(T_Matrix& result, const T_Vector& pivot, T_Vector& axis, float angle);
    // Identity with the off-diagonal element (r, c) of the 3x3 part set to k.
    static T_Matrix& shear(T_Matrix& result, int r, int c, float k);

    T_Matrix& divided(T_Matrix& result, float k) const;
    // The affine inverse (adjugate over the determinant). A singular matrix, or one whose inverse is
    // not finite, gives the inverse of its translation alone.
    static T_Matrix& invert(T_Matrix& result, const T_Matrix& m);
    T_Matrix& set_inverse(const T_Matrix& m);
    // The 3x3 part transposed, the translation row kept.
    static T_Matrix& transposed(T_Matrix& result, const T_Matrix& m);
    T_Matrix& set_transposed(const T_Matrix& m);
    // Determinant of the 3x3 part.
    double determinant() const;
    // Three angles and the translation (the pose decomposition).
    void to_angles(float angles[3], T_Vector& position) const;

    void read(std::istream& in);
    void write(std::ostream& out) const;
};

inline T_Matrix operator*(const T_Matrix& a, const T_Matrix& b)
{
    T_Matrix r;
    return T_Matrix::multiply(r, a, b);
}

// Below this a length, a gap or a determinant counts as zero.
inline constexpr double zero_length = 1e-5;

// Pi, and pi to seven decimals as a float (3.1415926f, one step below float(pi)): the angle
// wrapping of the truck model, the loose boxes and the trees turns by the shorter one, and what
// they compute is kept with it.
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr float kPiShort = 3.1415926f;

// The vector operations of the innermost loops (contact queries walk them per point and face),
// defined here so that they inline.
HAULWAY_VECTOR_INLINE double T_Vector::length() const { return std::sqrt(double(x) * x + double(y) * y + double(z) * z); }
HAULWAY_VECTOR_INLINE int T_Vector::equals(const T_Vector& other) const { return (*this - other).length() < zero_length ? 1 : 0; }
HAULWAY_VECTOR_INLINE int T_Vector::differs(const T_Vector& other) const { return (*this - other).length() > zero_length ? 1 : 0; }

HAULWAY_VECTOR_INLINE void T_Vector::rotate(const T_Matrix& m)
{
    const T_Vector p = *this;
    x = p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x;
    y = p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y;
    z = p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z;
}

HAULWAY_VECTOR_INLINE void T_Vector::transform(const T_Matrix& m)
{
    rotate(m);
    *this += m.row[3];
}

// A point transformed by the matrix: p * R + t.
HAULWAY_VECTOR_INLINE T_Vector operator*(const T_Vector& p, const T_Matrix& m)
{
    T_Vector r = p;
    r.transform(m);
    return r;
}

struct T_Plane {
    float nx = 0.0f, ny = 0.0f, nz = 0.0f, d = 0.0f;

    T_Vector normal() const { return {nx, ny, nz}; }
    void copy(const T_Plane& src) { *this = src; }
    void read(std::istream& in);
    // p . n + d (the normal is not assumed to be of unit length).
    double distance(const T_Vector& p) const;
    // +1 in front (beyond 1e-5), -1 behind, 0 on the plane.
    int side(const T_Vector& p) const;
    int equals(const T_Plane& other) const;
    void transform(const T_Matrix& m);
    T_Plane& transformed(T_Plane& result, const T_Matrix& m) const;
    // Intersection of the line through p1 and p2: 0 parallel (point unwritten), 1 strictly inside the
    // segment, 2 outside it or exactly at an end point.
    int intersect_line(T_Vector& point, const T_Vector& p1, const T_Vector& p2) const;
};

// The plane through three points; a degenerate triangle gets the normal (0, -1, 0).
T_Plane& triangle_normal(T_Plane& plane, const T_Vector& a, const T_Vector& b, const T_Vector& c);
int points_collinear(const T_Vector& a, const T_Vector& b, const T_Vector& c);
int point_on_segment(const T_Vector& p, const T_Vector& a, const T_Vector& b);
int segment_touches_sphere(const T_Vector& p1, const T_Vector& p2, const T_Vector& centre, double radius);

// Row-major n x n arrays of doubles. A 1 x 1 determinant is 0, as the expansion defines it.
double determinant_n(const double* a, int n);
double cofactor_n(const double* a, int i, int j, int n);
// Cramer's rule for n <= 4: 1 and x filled, or 0 when n > 4 or |det a| < 1e-5.
int solve_linear(const double* a, const double* b, double* x, int n);
// Signed cofactor of the float 3x3 part.
double matrix3_cofactor(const T_Matrix& m, int r, int c);

// Equal component by component, with no tolerance (unlike T_Vector::equals).
HAULWAY_VECTOR_INLINE bool identical(const T_Vector& a, const T_Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Whether every component is a number (no infinity, no NaN): what arrives from a peer or comes out
// of a step is checked with these before it is used.
inline bool finite(const T_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(const T_Matrix& m) { return finite(m.row[0]) && finite(m.row[1]) && finite(m.row[2]) && finite(m.row[3]); }

// What the world can hold: no place of a world stands farther than this from its origin (metres),
// and no axis of a placement is longer (a node's scale included). A peer's value past it (1e30,
// 3.4e38) is a number, but the steps that take it make infinities of it: it is refused on arrival
// as one that is no number is.
inline constexpr float kWorldReach = 1.0e6f;
inline constexpr float kAxisReach = 1.0e3f;
// Every component is a number no farther from 0 than `reach` (false for NaN).
inline bool within_reach(const T_Vector& v, float reach) {
    return std::fabs(v.x) <= reach && std::fabs(v.y) <= reach && std::fabs(v.z) <= reach;
}
// A placement the world can hold: axes no longer than kAxisReach, a place within kWorldReach.
inline bool placement_in_world(const T_Matrix& m) {
    return within_reach(m.row[0], kAxisReach) && within_reach(m.row[1], kAxisReach) && within_reach(m.row[2], kAxisReach) &&
           within_reach(m.row[3], kWorldReach);
}
// A pose as records carry it (a place, then three angles in radians) the world can hold: a place
// within kWorldReach, and turns of no more than a few thousand whole turns (past them the sines
// keep no figure of the angle).
inline bool pose_in_world(const float pose[6]) {
    return within_reach(T_Vector(pose[0], pose[1], pose[2]), kWorldReach) &&
           within_reach(T_Vector(pose[3], pose[4], pose[5]), kAxisReach * 2 * float(kPi));
}

inline constexpr T_Matrix IdentityMatrix{};
inline constexpr T_Vector ZeroVector{};
inline constexpr T_Vector UnitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
