// The driver's head in the cab: its sway and bob with the truck's accelerations and suspension,
// and the cab's swing when the driver looks left or right.
#include <algorithm>
#include <cmath>

#include "engine/frame_timing.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "engine/sys_appl.h"
#include "race/cockpit/cab_channel.h"
#include "race/cockpit/cab_view.h"
#include "race/game_settings.h"
#include "scene/scene_appl.h"
#include "race/cockpit/viewer.h"
#include "vehicle/vehicle.h"

namespace {

constexpr float kPitchLimit = 0.0436332f;  // 2.5 degrees
constexpr float kRollLimit = 0.0872665f;   // 5 degrees

}  // namespace

HeadLean wheel_lean(const float s[4], const T_Vector d[4]) {
  HeadLean out;
  for (int k = 0; k < 4; ++k) {
    out.sum += s[k];
    const double r = std::sqrt(double(d[k].x) * d[k].x + double(d[k].y) * d[k].y);
    // A wheel on the body's centre line, or a value past the arc sine's range, has no lean to add.
    if (!(r > 1e-6)) continue;
    const double q = 0.7 * s[k] / r;
    if (!std::isfinite(q)) continue;
    const double f = std::asin(std::clamp(q, -1.0, 1.0)) * 0.7 / r;
    out.lean += T_Vector(float(-d[k].y * f), float(d[k].x * f), 0.0f);
  }
  return out;
}

T_Matrix software_cab_matrix(int lookWord, float seat) {
  static const float kSwing[5] = {-1.5707964f, -0.7330383f, 0.0f, 0.5235988f, 1.5707964f};
  T_Matrix rz, rx;
  T_Matrix::rotation_z(rz, kSwing[std::clamp(lookWord, -2, 2) + 2]);
  T_Matrix::rotation_x(rx, -seat * 0.25f);
  return carm::translation(T_Vector(0, 0, seat)) * rz * rx;
}

void _Viewer::head_sway() {
  const _Car_V* car = physics();
  if (!car) {
    headSway = T_Matrix();
    return;
  }
  const T_Vector a = car->felt_accel;
  const float pitch = std::clamp(a.y / 100.0f, -kPitchLimit, kPitchLimit);
  const float roll = std::clamp(-a.x / 100.0f, -kRollLimit, kRollLimit);
  const float dt = FrameStep();
  const float s = car->speed_abs;
  const float f1 = std::pow(0.9f, dt / 0.1f);
  const float f2 = std::pow(0.9f + 0.1f * s / (s + 5.0f), dt / 0.1f);
  headPitch = pitch * (1 - f1) + headPitch * f1;
  headRoll = roll * (1 - f1) + headRoll * f1;
  const HeadLean w = wheel_lean(car->viewer_bump, car->wheel_points);
  const float bob = std::clamp(w.sum * 0.15f, -0.3f, 0.3f);
  headBob = bob * f2 + headBob * (1 - f2);
  headLean = w.lean * f2 + headLean * (1 - f2);
  T_Matrix rx, ry;
  T_Matrix::rotation_x(rx, -headPitch - headLean.x);
  T_Matrix::rotation_y(ry, headRoll - headLean.y);
  headSway = rx * ry *
             carm::translation(T_Vector(0.3f * headRoll / kRollLimit, 0.2f * headPitch / kRollLimit, headBob));
}

T_Matrix& _Viewer::cab_view_matrix(T_Matrix& out) {
  const _Vehicle* v = truck_object();
  _CabChan* cab = cab_channel();
  if (!game_settings().hardware || !cab) {
    cabView = software_cab_matrix(lookDir, v ? v->get_seat_position() : 0.0f);
    return out = cabView;
  }
  // The hardware cab: the world is seen in the rows of the window where the cab's windows show.
  cabView = cab->cab_matrix(true);
  itRect window;
  cab->get_rect(window);
  const CabBand band = hardware_cab_band(cabView, frontWindow, window.y1 - window.y0, cab->viewValues[1], cab->neckAngles);
  if (scene) {
    const int W = system ? system->xres : scene->width();
    const ViewRect r{0, band.top, W, band.bottom};
    if (!(r == viewRect)) {
      viewRect = r;
      scene->setRect(itRect{r.left, r.top, r.right, r.bottom});
    }
  }
  T_Matrix rx;
  T_Matrix::rotation_x(rx, band.pitch);
  return out = rx * cabView;
}
