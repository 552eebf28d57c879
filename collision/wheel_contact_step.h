// One wheel's contact with the road: the search below a probe point, the contact's lifecycle over
// steps (first touch, held, lost), the partner wheel's plane over a crate; and the water under a
// truck that stands on wading ground below the world plane z = 0.
#pragma once

#include "engine/math.h"
#include "physics/car_v.h"

class vrNode;

// Wheel w's contact below the world point probe, into car.ground[w]: 1 the wheel touches (the
// surface response has run when the contact came from a query), 0 none or a first touch that waits
// a step, 2 the probe's top point cannot be reached from the previous body position.
int wheel_contact_step(_Car_V& car, int w, T_Vector probe);

// Traces from the previous body position to the point through the query root: 1 when clear, 0
// when blocked (the point becomes the contact). space: the room that holds the point.
int trace_from_previous(_Car_V& car, T_Vector& point, vrNode*& space);

// Buoyancy and water drag while a wheel stands on wading ground and the truck's low reference
// point is below z = 0; plain gravity and no drag otherwise. The drag goes to the step's external
// force and torque.
void medium_step(_Car_V& car);
