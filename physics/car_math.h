// Short vector and matrix helpers of the truck model, written over engine/math.h (and, as its
// vector operations, inlined everywhere).
#pragma once

#include <cmath>

#include "engine/math.h"

namespace carm {

HAULWAY_VECTOR_INLINE T_Vector vec(float x, float y, float z) { return T_Vector(x, y, z); }
HAULWAY_VECTOR_INLINE T_Vector zero() { return T_Vector(); }
HAULWAY_VECTOR_INLINE T_Vector axis_z() { return T_Vector(0, 0, 1); }

HAULWAY_VECTOR_INLINE T_Vector mulc(const T_Vector& a, const T_Vector& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
HAULWAY_VECTOR_INLINE T_Vector divc(const T_Vector& a, const T_Vector& b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
HAULWAY_VECTOR_INLINE float len(const T_Vector& a) { return static_cast<float>(a.length()); }
HAULWAY_VECTOR_INLINE float len2(const T_Vector& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
HAULWAY_VECTOR_INLINE float sq(float a) { return a * a; }

// The engine's normalised copy: the zero vector for a length below 1e-5.
inline T_Vector unit(const T_Vector& a) {
    T_Vector r;
    return a.normalized(r);
}
inline void normalize(T_Vector& a) { a.normalize(); }
// The part of v that lies in the plane with normal n: (n x v) x n.
HAULWAY_VECTOR_INLINE T_Vector in_plane(const T_Vector& v, const T_Vector& n) { return cross(cross(n, v), n); }

HAULWAY_VECTOR_INLINE T_Vector& row(T_Matrix& m, int i) { return m.row[i]; }
HAULWAY_VECTOR_INLINE const T_Vector& row(const T_Matrix& m, int i) { return m.row[i]; }

// A point through the whole matrix (p R + t).
HAULWAY_VECTOR_INLINE T_Vector point_through(const T_Matrix& m, const T_Vector& p) {
    const T_Vector* r = m.row;
    return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + r[3].x, p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + r[3].y,
            p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + r[3].z};
}
// A direction through the 3x3 part only (v R).
HAULWAY_VECTOR_INLINE T_Vector turn(const T_Matrix& m, const T_Vector& v) {
    const T_Vector* r = m.row;
    return {v.x * r[0].x + v.y * r[1].x + v.z * r[2].x, v.x * r[0].y + v.y * r[1].y + v.z * r[2].y,
            v.x * r[0].z + v.y * r[1].z + v.z * r[2].z};
}

inline T_Matrix identity() { return T_Matrix(); }
inline T_Matrix inverse(const T_Matrix& m) {
    T_Matrix r;
    return T_Matrix::invert(r, m);
}
inline T_Matrix translation(const T_Vector& t) {
    T_Matrix r;
    return T_Matrix::translation(r, t);
}
inline T_Matrix rot_x(float angle) {
    T_Matrix r;
    return T_Matrix::rotation_x(r, angle);
}
inline T_Matrix rot_y(float angle) {
    T_Matrix r;
    return T_Matrix::rotation_y(r, angle);
}
inline T_Matrix rot_z(float angle) {
    T_Matrix r;
    return T_Matrix::rotation_z(r, angle);
}
// Rotation by angle about axis through pivot; the identity for an axis shorter than 1e-5.
inline T_Matrix rotation_about_axis(float angle, const T_Vector& axis, const T_Vector& pivot) {
    T_Matrix r;
    T_Vector a = axis;
    return T_Matrix::rotation_about_axis(r, pivot, a, angle);
}

// Position and the three pose angles: heading a about Z, pitch b, roll c, as the pose conversion keeps them.
struct Pose {
    double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
};
Pose to_pose(const T_Matrix& m);
T_Matrix from_pose(const Pose& p);

}  // namespace carm
