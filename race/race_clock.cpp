// The race rules' clock.
#include "race/race_clock.h"

#include "engine/frame_timing.h"

namespace {
RaceClockSource g_source = nullptr;
}  // namespace

double race_clock_ms() { return g_source ? g_source() : engine_time(); }

void set_race_clock(RaceClockSource source) { g_source = source; }
