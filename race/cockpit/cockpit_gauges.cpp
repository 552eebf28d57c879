// The cockpit's arithmetic: wheel frame, look steps, view rectangle, panel place and gauge digits.
#include "race/cockpit/cockpit_gauges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Steering 0.5 gives a = -45, offset -15 and frame 4; -0.25 gives a = 22, offset 12 and frame 31.
// Near the centre one degree is one frame, then each frame covers a wider band.
int steering_wheel_frame(float steering) {
  const int a = int(-steering * 90.0f);
  const int s = a < 0 ? -1 : 1;
  const int m = std::abs(a);
  int offset;
  // The bands join without skipping a frame: 13 gives 9 and 14 gives 10. Division truncates
  // towards zero, so both sides stay symmetric.
  if (m <= 5) offset = a;
  else if (m <= 13) offset = 5 * s + (a - 5 * s) / 2;
  else if (m <= 16) offset = 10 * s;
  else if (m <= 20) offset = 11 * s;
  else if (m <= 25) offset = 12 * s;
  else if (m <= 31) offset = 13 * s;
  else if (m <= 38) offset = 14 * s;
  else if (m <= 46) offset = 15 * s;
  else if (m <= 55) offset = 16 * s;
  else if (m <= 65) offset = 17 * s;
  else if (m <= 76) offset = 18 * s;
  else offset = 19 * s;
  return std::clamp(19 + offset, 0, 38);
}

// Left wins when both keys are held. An opposite key first drops to ahead, even from 2, and begins
// its own side on the next call.
void step_look_direction(int32_t& lookDir, int32_t& lookTick, int32_t runCount, bool left, bool right,
                         bool cabView, bool shortTick) {
  if (!cabView) {
    lookDir = 0;
    return;
  }
  const int gap = shortTick ? 2 : 1;
  // Keeping the tick current while looking ahead makes the gap count from the first step out.
  if (lookDir == 0) lookTick = runCount;
  if (left) {
    if (lookDir < 0) {
      lookDir = 0;
    } else if (lookDir == 0) {
      lookDir = 1;
      lookTick = runCount;
    } else if (runCount - lookTick >= gap) {
      // This may reach 3 while the key stays down; the clamp at the end brings it back to 2.
      ++lookDir;
      lookTick = runCount;
    }
  } else if (right) {
    if (lookDir > 0) {
      lookDir = 0;
    } else if (lookDir == 0) {
      lookDir = -1;
      lookTick = runCount;
    } else if (runCount - lookTick >= gap) {
      --lookDir;
      lookTick = runCount;
    }
  } else {
    // Release ignores the gap: 2 goes to 1 on one call and to 0 on the next.
    lookDir = lookDir == 2 ? 1 : lookDir == -2 ? -1 : 0;
  }
  lookDir = std::clamp(lookDir, -2, 2);
}

// A 1920 x 1080 window gives min(3.0, 2.25) = 2.25. An empty window gives 1.0 because callers
// divide by the result.
double panel_scale(int width, int height) {
  if (width <= 0 || height <= 0) return 1.0;
  return std::min(double(width) / 640.0, double(height) / 480.0);
}

// The pattern lives in a static table, so the pointer stays valid and is not the caller's to free.
const uint8_t* small_glyph(char c) {
  static constexpr uint8_t digits[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
  };
  static constexpr uint8_t n[5] = {6, 5, 5, 5, 5}, r[5] = {6, 5, 6, 5, 5}, a[5] = {2, 5, 7, 5, 5}, p[5] = {6, 5, 6, 4, 4};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  return c == 'N' ? n : c == 'R' ? r : c == 'A' ? a : c == 'P' ? p : nullptr;
}

ViewRect cab_view_rect(const PanelGeometry& g, int width, int height, int lookDir, int offsetX, int offsetY) {
  const int d = std::clamp(lookDir, -2, 2) + 2;
  // The layout's rows for the window's height in layout pixels (480 unless the window is narrower
  // than 4:3), scaled to the window. Scaled, the layout needs no shift of its own for large windows.
  const double s = panel_scale(width, height), layoutHeight = double(height) / s;
  ViewRect r;
  r.left = offsetX + int(s * g.xView0[d]);
  // At 640 x 960 the scale is 1 and the layout 960 rows high, so the top moves from 10 to 108.
  // Windows of 4:3 or wider get no such shift.
  r.top = int(s * (double(g.yView0[d]) + (layoutHeight - 480.0) / 4.85) + offsetY);
  // yView1 is a height, not a row. Bottom is taken before top is clamped, so raising top to 0
  // leaves the lower edge in place.
  r.bottom = r.top + int(s * g.yView1[d]);
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  r.bottom = std::min(r.bottom, height);
  r.right = width;
  if (r.left >= width) r.right = r.left + 1;
  return r;
}

ViewRect chase_view_band(int width, int height) {
  // The band's 350 rows of the 640 x 480 layout, scaled with the cab.
  const double s = panel_scale(width, height);
  // At 640 x 480 this gives rows 50 to 400. The band hangs on the window's middle, so a taller
  // window moves it down without stretching it.
  return ViewRect{0, std::max(0, height / 2 - int(s * 190)), width, std::min(height, height / 2 + int(s * 160))};
}

void panel_origin(int width, int height, int offsetX, int offsetY, int& x, int& y) {
  const double s = panel_scale(width, height), layoutHeight = double(height) / s;
  x = offsetX + int(s * -80.0);
  // The 4.85 shift must match the one in cab_view_rect, or panel and view would drift apart in
  // tall windows.
  y = int(s * ((layoutHeight - 480.0) / 4.85 - 30.0) + offsetY);
}

// Speed -57 gives digits 0, 5, 7 with firstSpeed 1; speed 0 still draws its units digit. Odometer
// 123456 gives 1, 2, 3, 4, 5, its last place dropped.
GaugeDigits gauge_digits(int speed, double odometer, float engineSpeed, float engineScale) {
  GaugeDigits g;
  speed = std::abs(speed);
  if (speed >= 999) {
    g.speed[0] = g.speed[1] = g.speed[2] = 9;
  } else {
    g.speed[0] = speed / 100;
    g.speed[1] = speed / 10 % 10;
    g.speed[2] = speed % 10;
  }
  g.firstSpeed = g.speed[0] ? 0 : g.speed[1] ? 1 : 2;
  // A reading past the six places would index past the ten digit pictures.
  const double o = std::clamp(odometer, 0.0, 999999.0);
  const int32_t whole = int32_t(o);
  g.odometer[0] = whole / 100000;
  const int32_t rest = whole % 100000;
  g.odometer[1] = rest / 10000;
  g.odometer[2] = rest / 1000 % 10;
  g.odometer[3] = rest / 100 % 10;
  g.odometer[4] = rest / 10 % 10;
  // With scale 1000, an engine speed of 1250 gives 8.5 and so frame 8; 2500 gives 17, held to 16.
  // A scale of zero or less rests the needle at 0.
  const double frame = engineScale > 0 ? engineSpeed / (engineScale * 2.5) * 17.0 : 0.0;
  g.needle = std::isfinite(frame) ? std::clamp(int(frame), 0, 16) : 0;
  return g;
}

double speed_unit(int kmph) { return kmph ? 1.0 : 0.606796; }

// Both truncations count: 28 gives 100.8, cut to 100, then 60.68 in mph, shown as 60, where a
// single cut would show 61. The cap keeps the conversion to int in range.
int display_speed(float value, double unit) {
  if (!std::isfinite(value)) return 0;
  const double kmh = std::trunc(double(value) * 3.6);
  const double shown = std::trunc(kmh * unit);
  return int(std::min(std::fabs(shown), 100000.0));
}

// Unsigned arithmetic wraps, so a given state always yields the same sequence; state 1 first
// returns 16838.
int PanelRandom::next() {
  state = state * 1103515245u + 12345u;
  return int((state >> 16) & 0x7FFF);
}
