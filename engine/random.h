// The engine's seeded random source: the run time's 15-bit generator that effects and the truck's
// set-up draw from, so that a run repeats from its seed.
#pragma once

#include <cstdint>

// The next value 0..32767: seed = seed x 1103515245 + 12345, bits 16 to 30 of the new seed.
int engine_random();
// Starts the sequence again (the run time's start value is 1).
void engine_random_seed(uint32_t seed);
