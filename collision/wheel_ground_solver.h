// The wheel-ground contact solvers of the truck model: all four wheels searched, or only the
// leading axle with the trailing wheels on its planes; and what both share: the pair-plane
// test, the hanging flags and the ground normal under the truck.
#pragma once

#include "physics/car_v.h"

// The four-wheel solver: ground points, suspension lengths, hanging flags, load seeds, the
// averages and the ground normal; answers the number of wheels in contact.
int solve_wheel_contacts(_Car_V& car);
// The low-fidelity solver: searches the leading axle and a trailing wheel only when its side left
// its plane; also keeps the mean contact point.
int solve_wheel_contacts_leading(_Car_V& car);

// Wheel pairs: 0 left side (0, 2), 1 front axle (0, 1), 2 right side (1, 3), 3 rear axle (2, 3).
int pair_on_one_plane(const _Car_V& car, int pair);
void update_pair_planes(_Car_V& car);
// The ground normal from the contact triangles when the pairs are not all on one plane; with
// fallback 1 also for a truck whose hanging wheels are still within reach.
void update_ground_normal(_Car_V& car, int fallback);
