// The rigid-body response to one contact with the fixed world: new linear and angular velocity
// from restitution and friction.
#pragma once

#include "engine/math.h"

// P: the contact point, N: the unit contact normal (world); body: the body's placement, its row 3
// the centre; back: rotation rows that take world vectors to the body frame; m, e, mu: mass,
// restitution, friction; v (world) and w (body frame) the velocities; I the principal moments.
// The outputs may be the inputs. A normal that is not a finite unit vector changes nothing; a
// contact at the centre or a body without inertia keeps its spin and answers with its linear part.
void ContactResponse(const T_Vector& P, const T_Vector& N, const T_Matrix& body, const T_Matrix& back, float m,
                     float e, float mu, const T_Vector& v, const T_Vector& w, const T_Vector& I, T_Vector& v_out,
                     T_Vector& w_out);
