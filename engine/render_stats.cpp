// Render statistics: stop-watches and the process-wide accumulators.
#include "engine/render_stats.h"

#include "platform/clock.h"

vrRenderStats render_stats;
double background_pass_time = 0.0;
double foreground_pass_time = 0.0;

const char* const face_counter_rows[4] = {"old", "set", "str", "fan"};
const char* const face_counter_heading = "      t      d      td    i      ti     di     tdi";

// The cycle-counter stopwatch: a fill is timed once per polygon, and a system clock call each
// time cost as much as filling a small polygon.
void stat_timer_start(double& stamp) { stamp = platform::stopwatch_us(); }

void stat_timer_stop(double& stamp, double& accumulator) {
  float elapsed = float(platform::stopwatch_us() - stamp);
  if (elapsed < 0.0f) elapsed = 0.0f;
  accumulator += elapsed;
  stamp = elapsed;
}

void stat_clear_frame(bool collision) {
  render_stats.tree = render_stats.geometry = render_stats.fill = 0.0;
  if (collision) render_stats.collision = 0.0;
}
