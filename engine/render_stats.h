// Render statistics: stop-watches in microseconds and the frame's timing accumulators.
#pragma once

#include <cstdint>

// Process-wide accumulators in microseconds; a scene application clears them at the start of
// its frame and keeps what they hold after drawing.
struct vrRenderStats {
  double tree = 0.0;       // scene-graph traversal, geometry included
  double geometry = 0.0;   // transforms and clipping, filling included
  double fill = 0.0;       // pixel filling
  double collision = 0.0;  // collision queries
  uint32_t pixels = 0;     // pixels filled in the frame
  uint32_t nodeTests = 0;  // node visibility tests of the frame (the frame render resets it)
  uint32_t renderedNodes = 0;  // nodes whose drawing was asked for in the frame (reset with nodeTests)
  // Collision queries are timed only once the timing report has been asked for: a room query is
  // short, and two clock reads for each came to a few per cent of a step of moving boxes.
  bool timeCollision = false;
};
extern vrRenderStats render_stats;

// Times of the scene application's background and foreground passes, milliseconds, for the
// timing report.
extern double background_pass_time;
extern double foreground_pass_time;

// stamp := engine clock in microseconds.
void stat_timer_start(double& stamp);
// Adds the time since the stamp to the accumulator (nothing when the clock went backwards) and
// leaves the elapsed time in the stamp.
void stat_timer_stop(double& stamp, double& accumulator);

// Clears the tree, geometry and fill accumulators (and the collision one when asked).
void stat_clear_frame(bool collision);

// Titles of the face counter rows (drawing paths) and the column heading of the overlay.
extern const char* const face_counter_rows[4];
extern const char* const face_counter_heading;
