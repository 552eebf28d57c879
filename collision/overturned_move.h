// An overturned truck's move through the scene as a sphere.
#pragma once

#include "physics/car_v.h"

// Moves the body by the step's displacement (the body position minus the previous one) from the
// model's query root, sliding along up to three contacts; answers 1 when it moved (or had a clear
// path), 0 when it was put back at the previous position.
int move_overturned(_Car_V& car);
