// The truck model's time source: the engine's frame timing, or a fixed-step clock for repeatable runs.
#include "physics/sim_time.h"

#include "engine/frame_timing.h"

namespace {
uint16_t g_fixed_ms = 0;
double g_fixed_clock = 0.0;
}  // namespace

float car_frame_step() { return g_fixed_ms ? g_fixed_ms / 1000.0f : FrameStep(); }

float car_absolute_time() { return g_fixed_ms ? static_cast<float>(g_fixed_clock) : AbsoluteTime(); }

uint64_t car_frame_number() { return FrameNumber(); }

namespace sim_time {
void set_fixed_step(uint16_t ms) { g_fixed_ms = ms; }
bool fixed_stepping() { return g_fixed_ms != 0; }
void tick() {
    g_fixed_clock += g_fixed_ms / 1000.0;
    CountFrame();
}
void reset_clock(double seconds) { g_fixed_clock = seconds; }
}  // namespace sim_time
