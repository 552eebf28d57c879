// The engine's seeded random source.
#include "engine/random.h"

namespace {
uint32_t g_seed = 1;
}

int engine_random() {
    g_seed = g_seed * 1103515245u + 12345u;
    return int((g_seed >> 16) & 0x7FFF);
}

void engine_random_seed(uint32_t seed) { g_seed = seed; }
