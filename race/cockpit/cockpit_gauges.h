// The cockpit's arithmetic: steering-wheel frame, look direction steps, the cab view's rectangle,
// the panel's place and the gauges' digits and needle, kept apart from drawing so they can be checked.
#pragma once

#include <cstdint>

// Pixel rectangle: left, top, right, bottom as the scene's set-rectangle takes them.
struct ViewRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ViewRect&) const = default;
};

// The panel's geometry by look direction + 2 (look right 2 .. look left 2).
struct PanelGeometry {
  int32_t xView0[5] = {};
  int32_t yView0[5] = {10, 10, 10, 10, 10};
  int32_t yView1[5] = {380, 380, 380, 380, 380};
  int32_t yTile[5] = {430, 430, 430, 430, 430};
};

// The steering-wheel frame 0..38 for a steering value (left positive); 19 is straight ahead.
int steering_wheel_frame(float steering);

// One tick of the look direction. `lookDir` -2..2 (positive left), `lookTick` the run count of the
// last step; a held key steps once per `gap` runs (2 on short ticks, else 1).
void step_look_direction(int32_t& lookDir, int32_t& lookTick, int32_t runCount, bool left, bool right,
                         bool cabView, bool shortTick);

// The cab's pictures and their places are laid out for a 640 x 480 window; a window of another
// size draws them scaled by this factor, the largest that keeps that layout whole in the window.
double panel_scale(int width, int height);

// The 3 x 5 pattern (five rows top down, bits 4, 2, 1 the columns from the left) the gauges draw a
// character of theirs (a digit, N, R, A, P) in where the window is too small for their pictures'
// strokes; null for another character.
const uint8_t* small_glyph(char c);

// The cab view's 3D rectangle for a window W x H, look direction and panel offsets (window pixels).
ViewRect cab_view_rect(const PanelGeometry& g, int width, int height, int lookDir, int offsetX, int offsetY);
// The band the chase and outside views leave open.
ViewRect chase_view_band(int width, int height);

// The panel's top-left corner for the window and the offsets of the look direction.
void panel_origin(int width, int height, int offsetX, int offsetY, int& x, int& y);

// The gauges' readings turned into what the pictures show.
struct GaugeDigits {
  int32_t speed[3] = {};     // hundreds, tens, units
  int32_t firstSpeed = 2;    // the first speed digit drawn (the units always are)
  int32_t odometer[5] = {};  // 100000s .. 10s
  int32_t needle = 0;        // tachometer frame 0..16
};
// Speed in the display unit (already truncated), odometer reading in the display unit, engine
// speed and its scale. Speeds of 999 and more show 999; odometers of a million and more 999999.
GaugeDigits gauge_digits(int speed, double odometer, float engineSpeed, float engineScale);
// The display speed: |trunc(trunc(value x 3.6) x unit)| with unit 1.0 (km/h) or 0.606796 (mph).
int display_speed(float value, double unit);
// The unit factor of the "kmph" switch.
double speed_unit(int kmph);

// Minimal stand-in for the C library's rand(): the panel's shake draws from it.
struct PanelRandom {
  uint32_t state = 1;
  int next();  // 0..32767
};
