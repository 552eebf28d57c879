// The seeded source of the road bumps: whole numbers 0..32767, one per wheel in contact and step.
#pragma once

#include <cstdint>

int bump_random();
// Starts the source again from a seed (the game's start value is 1).
void set_bump_random_seed(uint32_t seed);
// Draws from another source until null puts the seeded one back (tests pin the draws).
using BumpSource = int (*)();
void set_bump_random_source(BumpSource source);
