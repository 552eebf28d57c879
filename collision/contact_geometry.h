// Small geometry around contacts: projection onto a contact plane, a line meeting a plane, and the
// quadratic of a swept contact.
#pragma once

#include "engine/math.h"

// p - ((p - o)·n)·n into out, which is returned; n is a unit normal.
T_Vector& ProjectPointOnPlane(T_Vector& out, const T_Vector& o, const T_Vector& n, const T_Vector& p);

// The point p + t·d where the line through p along d meets the plane through o with normal n.
// A line that runs along the plane (or a direction of no length) meets it nowhere: 0, and out
// is left alone; else 1.
int IntersectLinePlane(T_Vector& out, const T_Vector& o, const T_Vector& n, const T_Vector& p, const T_Vector& d);

// Where the line from p towards q meets the plane through o with unit normal n; the projection of
// p when p and q are closer than 0.001 or the line runs along the plane. Returns out.
T_Vector& ClosestPointOnPlaneAlong(T_Vector& out, const T_Vector& o, const T_Vector& n, const T_Vector& p,
                                   const T_Vector& q);

// The real roots of a·t² + b·t + c = 0: their number (0, 1 or 2), the one with +√ first. With
// a = 0 the linear equation's root (none when b is 0 too).
int SolveQuadratic(float a, float b, float c, float& t1, float& t2);
