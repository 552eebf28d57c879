// The road-surface tables and what the surface under a wheel does to it: grip, drag, a random
// bump of the ground, and a skid marker for the viewer's truck.
#pragma once

#include <cstdint>

#include "physics/car_v.h"

struct vrEventRecord;

// Kind of an event record that marks a road surface; its subtype 1..7 is the surface type.
constexpr int32_t kRoadSurfaceKind = 1;

// Grip by wetness (row 0 dry, row 1 wet) and drag by motion (row 0 rolling, row 1 sideways), by
// surface type 1..7; column 0 stays 0.
extern float surface_grip_table[2][8];
extern float surface_drag_table[2][8];
// Set by the viewer when it takes a truck (0 until then): 1 on a wet road.
extern int32_t road_wet;
void init_surface_tables();

// The surface of a contact's event record, kept by value. The values are read only as far as the
// record's count and its stored values both reach, and an override that is not a finite number is
// left out (the table's value stands).
WheelSurface surface_of(const vrEventRecord* record);

// The surface response of wheel w to the contact just taken.
void apply_surface(_Car_V& car, int w, const WheelSurface& surface);
