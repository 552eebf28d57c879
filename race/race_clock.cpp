// The race rules' clock.
#include "race/race_clock.h"

#include <algorithm>
#include <cmath>

#include "physics/sim_time.h"

namespace {
RaceClockSource g_source = nullptr;

// The racers' own reading, in their own precision: the player's finish and a rival's stamped on
// the same tick show the same time.
double simulation_ms() { return double(car_absolute_time()) * 1000.0; }
}  // namespace

double race_clock_ms() { return g_source ? g_source() : simulation_ms(); }

void set_race_clock(RaceClockSource source) { g_source = source; }

int64_t race_time_hundredths(double seconds) {
  if (std::isnan(seconds)) return 0;
  // Whole milliseconds first (a reading's float noise is far below half of one), then cut.
  const double ms = std::round(std::clamp(seconds, -1e12, 1e12) * 1000.0);
  return int64_t(ms) / 10;
}
