// The bumps' random source: a linear congruential sequence of 15-bit numbers from a settable seed.
#include "collision/bump_random.h"

namespace {
uint32_t state = 1;
BumpSource override_source = nullptr;
}  // namespace

int bump_random() {
    if (override_source) return override_source() & 0x7FFF;
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
}

void set_bump_random_seed(uint32_t seed) { state = seed; }

void set_bump_random_source(BumpSource source) { override_source = source; }
