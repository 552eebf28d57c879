// The viewer's 2D cockpit: the cab's pictures, the view rectangle the panel leaves open, the
// panel's sway, and the drawing of panel, steering wheel, gauges and lamps.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/font.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/text.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_item.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "race/cockpit/cab_channel.h"
#include "race/game_settings.h"
#include "race/race_truck.h"
#include "race/recovery_points.h"
#include "race/cockpit/viewer.h"
#include "scene/formats/readers.h"
#include "scene/node_access.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"

namespace {

ibMask* mask_named(const char* name) { return static_cast<ibMask*>(findMask(name)); }

// The format must take a string and then an int, in that order: "%s\\big%d.msk" with "msk" and 3
// asks for msk\big3.msk.
ibMask* mask_printf(const char* format, const char* dir, int n) {
  char name[64];
  std::snprintf(name, sizeof name, format, dir, n);
  return mask_named(name);
}

// Null when the system, its root window or that window's surface is missing, so callers test the
// result before drawing.
ibSurface* window_surface(vrSysAppl* system) {
  if (!system || !system->rootWindow || !system->rootWindow->surface) return nullptr;
  return system->rootWindow->surface->surface();
}

// A picture missing from the resources is a null mask, which is skipped here, so the drawing code
// can pass its pictures on unchecked.
void blit(ibSurface* surface, ibMask* mask, int x, int y) {
  if (surface && mask) blit_mask(surface, x, y, mask, 0);
}

itVisuals plain(float opacity) {
  itVisuals v;
  v.opacity = opacity;
  return v;
}

}  // namespace

// Puts the cab back in its starting state as well as finding the pictures. The view rectangle
// comes last because it depends on the geometry, look direction and sway set before it.
void _Viewer::load_panel_masks() {
  // The 8-bit set in 8-bit colour, else the 16-bit set: the resources hold no set for an empty
  // folder, and every other colour mode is given the 16-bit pictures.
  const int mode = game_settings().video & 0xF;
  const char* dir = mode == 1 ? "msk" : "m16";
  PanelPictures& p = pictures;
  p = PanelPictures{};
  {
    char name[64];
    auto side = [&](const char* base) {
      std::snprintf(name, sizeof name, "%s\\%s.msk", dir, base);
      return mask_named(name);
    };
    // Slots 0 and 1 serve look directions 1 and 2, slots 3 and 4 serve -1 and -2; draw_panel makes
    // the same mapping.
    p.side[0] = side("lfase_2");
    p.side[1] = p.side[2] = side("lfase_4");
    p.side[3] = side("fase_2");
    p.side[4] = p.side[5] = side("fase_4");
    p.panel = side("m_panel");
    // The files count from 01 and the array from 0, so the resting frame 19 is m_rul_20, the
    // middle one of the 39.
    for (int i = 0; i < 39; ++i) p.wheel[i] = mask_printf("%s\\m_rul_%02d.msk", dir, i + 1);
  }
  for (int d = 0; d < 10; ++d) {
    p.big[d] = mask_printf("%s\\big%d.msk", dir, d);
    p.small[d] = mask_printf("%s\\small%d.msk", dir, d);
    p.smallRed[d] = mask_printf("%s\\smallr%d.msk", dir, d);
  }
  {
    char name[64];
    std::snprintf(name, sizeof name, "%s\\gear_r.msk", dir);
    p.gear[0] = mask_named(name);
    // Slot 0 is reverse, so the numbered files sit one higher: gear00 (neutral) in slot 1, gear09
    // in slot 10. This matches the truck's own gear numbers, which index the array directly.
    for (int g = 0; g < 10; ++g) p.gear[g + 1] = mask_printf("%s\\gear%02d.msk", dir, g);
    for (int k = 0; k < 18; ++k) p.needle[k] = mask_printf("%s\\rpm%02d.msk", dir, k);
    std::snprintf(name, sizeof name, "%s\\autogear.msk", dir);
    p.autoLamp = mask_named(name);
    std::snprintf(name, sizeof name, "%s\\park.msk", dir);
    p.parkLamp = mask_named(name);
  }
  // Filled only while empty: a panel mask already set stays in use through a later load.
  if (!panelMask) panelMask = p.panel;
  // Both hold scaled copies of the masks, so they are emptied when the set of pictures changes.
  scaledPictures.clear();
  scaledGlyphs.clear();
  for (int i = 0; i < 5; ++i) {
    geometry.xView0[i] = car_settings.maskXview0[i];
    geometry.yView0[i] = car_settings.maskYview0[i];
    geometry.yView1[i] = car_settings.maskYview1[i];
    geometry.yTile[i] = car_settings.maskYtile[i];
  }
  wheelFrame = 19;
  lookDir = 0;
  lookTick = 0;
  swayX = swayY = 0;
  stoppedTicks = 0;
  stoppedSince = 1000000.0f;
  headSway = cabView = camera = T_Matrix();
  headBob = 0;
  headLean = T_Vector();
  // Only the chase view is carried over from the settings; any other stored value, the outside
  // camera included, starts in the cab.
  cameraMode = game_settings().cameraMode == camera_chase ? camera_chase : camera_cab;
  seed_recovery_points(recovery_points(), startPose, startSpace);
  release_font();
  // The raw member takes ownership from the loader's smart pointer, so the previous font has to be
  // released first or it would leak.
  if (flags & viewer_debug_font) font = font_load("d1.sft").release();
  // No real opening has these edges, so the next call sees a change and hands its rectangle to the
  // scene.
  viewRect = ViewRect{-1, -1, -1, -1};
  set_view_rect();
}

// Takes the side sway when looking aside and the forward sway otherwise, the same choice
// draw_panel makes for the picture's origin, so opening and picture move together. The scene is
// told only when the rectangle changes.
void _Viewer::set_view_rect() {
  if (!scene) return;
  const int W = system ? system->xres : scene->width(), H = system ? system->yres : scene->height();
  const int x0 = lookDir ? sideSwayX : swayX, y0 = lookDir ? sideSwayY : swayY;
  const ViewRect r = cab_view_rect(geometry, W, H, lookDir, x0, y0);
  if (r == viewRect) return;
  viewRect = r;
  scene->setRect(itRect{r.left, r.top, r.right, r.bottom});
}

ViewRect _Viewer::picture_band() const {
  const int W = system ? system->xres : scene ? scene->width() : 0, H = system ? system->yres : scene ? scene->height() : 0;
  if (cameraMode == camera_cab || game_settings().hardware) return ViewRect{0, 0, W - 1, H - 1};
  const ViewRect band = chase_view_band(W, H);
  // The edges are inclusive, so the last usable row is H - 1 and the band's bottom is held to it.
  return ViewRect{0, band.top, W - 1, std::min(band.bottom, H - 1)};
}

// Picks the wheel picture from the steering, then turns the felt acceleration into sway offsets in
// pixels. Outside the cab it only sets the chase band and returns, leaving the sway as it was.
// Without a truck the wheel keeps its last frame.
void _Viewer::update_panel() {
  if (vehicle) {
    float steering = 0;
    if (const _Vehicle* v = truck_object()) steering = v->dash.steerValue;
    else if (const _Car_V* car = physics()) steering = car->input.steering;
    wheelFrame = steering_wheel_frame(steering);
  }
  wheelFrame = std::clamp(wheelFrame, 0, 38);
  T_Vector a;
  int rough = 0;
  if (const _Car_V* car = physics()) {
    a = car->felt_accel;
    // The running total is cut to a whole number at each wheel, so slight bumps vanish: four of
    // 0.004 add 0.4 each time and still leave 0.
    for (float s : car->viewer_bump) rough = int(float(rough) + s * 100.0f);
  }
  if (!scene) return;
  const int W = system ? system->xres : scene->width(), H = system ? system->yres : scene->height();
  if (cameraMode != camera_cab) {
    const ViewRect band = chase_view_band(W, H);
    if (!(band == viewRect)) {
      viewRect = band;
      scene->setRect(itRect{band.left, band.top, band.right, band.bottom});
    }
    return;
  }
  // The most pixels the sway may move in this call, before any shake: a frame step of 0.1 allows
  // 2. It must not be negative, as it bounds the clamps below on both sides.
  const int step = int(FrameStep() * 20.0f);
  // Guards the divisions by a.z; when it is close to zero the tilt counts as none and only the
  // seat height moves the target.
  const bool tilt = std::fabs(a.z) > 0.01f;
  // The sideways pull relative to the vertical one: a.x = -2 with a.z = 8 gives 25 pixels.
  int tx = tilt ? int(-a.x / a.z * 100.0f) : 0;
  float ty = tilt ? a.y / a.z * 70.0f : 0.0f;
  if (const _Vehicle* v = truck_object()) ty += v->get_seat_position() * 30.0f;
  // A target nearer the centre than the present sway is approached by halves: from 20 towards 10
  // the target becomes 15, which softens the return.
  if (std::fabs(ty) < std::fabs(float(swayY))) ty = (float(swayY) + ty) * 0.5f;
  const int tyi = int(ty);
  swayX += std::clamp(tx - swayX, -step, step);
  swayY += std::clamp(tyi - swayY, -step, step);
  // The shake comes after the step limit, so a jolt shows at once; the clamp below still bounds
  // it. A draw of 0 gives the full positive push, 16000 none, and larger draws push the other way.
  // With rough at 8 in a 640-wide window the full push is 2 pixels sideways.
  if (rough) {
    const int k1 = random.next(), k2 = random.next();
    swayX += int(float(rough) * 100.0f / 400.0f * (float(W) / 640.0f) * (1.0f - float(k1) / 16000.0f));
    swayY += int(float(rough) * 150.0f / 400.0f * (float(H) / 480.0f) * (1.0f - float(k2) / 16000.0f));
  }
  swayX = std::clamp(swayX, -swayLimitX, swayLimitX);
  swayY = std::clamp(swayY, -swayLimitY, swayLimitY);
  int sx = tx, sy = tyi;
  // Looking aside swaps the axes: the fore-and-aft pull moves the picture sideways and the lateral
  // pull moves it up or down, with opposite signs for the two sides.
  if (lookDir < 0) {
    sx = tilt ? int(a.y / a.z * 30.0f) : 0;
    sy = tilt ? int(a.x / a.z * 70.0f) : 0;
  } else if (lookDir > 0) {
    sx = tilt ? int(-a.y / a.z * 30.0f) : 0;
    sy = tilt ? int(-a.x / a.z * 70.0f) : 0;
  }
  set_view_rect();
  // The side offsets take their targets directly, with neither the step limit nor the shake of the
  // forward view.
  sideSwayX = std::clamp(sx, -swayLimitX, swayLimitX);
  sideSwayY = std::clamp(sy, -swayLimitY, swayLimitY);
}

// Prefers the truck object's dash values and fills in from the physics; whatever neither supplies
// keeps its default.
GaugeReadings _Viewer::gauge_readings() const {
  GaugeReadings r;
  const _Vehicle* v = truck_object();
  const _Car_V* car = physics();
  if (v) {
    r.engineSpeed = v->dash.dashEngineRate;
    r.engineScale = v->dash.tachoScale;
    r.gear = v->dash.dashGear;
  }
  const double unit = speed_unit(car_settings.kmph);
  if (car) r.odometer = std::trunc(car->odometer * unit);
  // Without physics the dash speed is divided by 3.6, from km/h to m/s: 90 becomes 25. A parked
  // truck shows the length of its velocity vector instead of speed_abs.
  float speed = 0;
  if (!car)
    speed = v ? v->dash.dashSpeed / 3.6f : 0.0f;
  else if (car->parked)
    speed = float(car->velocity.length());
  else
    speed = car->speed_abs;
  r.speed = display_speed(speed, unit);
  if (car) {
    r.automatic = car->auto_gear;
    // The lamp lights from handbrake state 2 upwards; state 1 leaves it dark.
    r.parking = car->input.handbrake_state >= 2 ? 1 : 0;
    // With bare physics the gear and engine speed come from the car, while engineScale stays at
    // its default of 20.
    if (!v) r.gear = car->gear, r.engineSpeed = car->engine_speed;
  }
  return r;
}

void _Viewer::draw_gauges(int x, int y) {
  const GaugeReadings r = gauge_readings();
  const GaugeDigits digits = gauge_digits(r.speed, r.odometer, r.engineSpeed, r.engineScale);
  if (game_settings().hardware)
    pose_gauge_nodes(r, digits);
  else
    blit_gauges(x, y, digits, r);
}

// The digits and the needle index the picture arrays without a check here, so they must arrive as
// 0..9 and 0..17.
void _Viewer::blit_gauges(int x, int y, const GaugeDigits& g, const GaugeReadings& r) {
  ibSurface* s = window_surface(system);
  if (!s) return;
  const PanelPictures& p = pictures;
  gaugeX = x, gaugeY = y, shownDigits = g;
  // The gauges' places are the 640 x 480 layout's, scaled with their pictures.
  const double k = system ? panel_scale(system->xres, system->yres) : 1.0;
  // Each glyph shrunk so that it still reads as its character; where it has grown beyond its
  // scaled place (the smallest windows) a row of them stands a glyph's width apart. The
  // odometer's row starts on the row after the speed's strokes end, however the scale rounds.
  auto glyph = [&](ibMask* mask, char c) { return scaledGlyphs.get(mask, k, small_glyph(c)); };
  auto at = [&](ibMask* mask, int dx, int dy) { blit(s, mask, x + int(k * dx), y + int(k * dy)); };
  // At k = 0.25 the second speed digit's place is int(2.5) = 2; a glyph 3 pixels wide moves it to
  // 3 so that the two don't overlap. Rounding up puts the odometer's row 15 at 8 for k = 0.5. A
  // null mask must not be asked for its width.
  auto in_row = [&](ibMask* mask, int i, int dx, int dy, int gap = 0) {
    blit(s, mask, x + std::max(int(k * dx), mask ? i * mask->width + gap : 0), y + int(std::ceil(k * dy)));
  };
  // Digits before firstSpeed are left out, but the others keep their places, so the number stays
  // aligned to the right.
  for (int i = g.firstSpeed; i < 3; ++i) in_row(glyph(p.big[g.speed[i]], char('0' + g.speed[i])), i, 10 * i, 0);
  for (int i = 0; i < 3; ++i) in_row(glyph(p.small[g.odometer[i]], char('0' + g.odometer[i])), i, 8 * i, 15);
  // The last two odometer digits come from the red set and stand slightly apart from the first
  // three.
  for (int i = 3; i < 5; ++i) in_row(glyph(p.smallRed[g.odometer[i]], char('0' + g.odometer[i])), i, 8 * i + 2, 15, 1);
  at(scaledGlyphs.get(p.needle[g.needle], k), 45, -6);
  // Gear 2 shows as 1 and gear 10 as 9; a gear outside 0..10 draws nothing.
  if (r.gear >= 0 && r.gear < 11) at(glyph(p.gear[r.gear], r.gear == 0 ? 'R' : r.gear == 1 ? 'N' : char('0' + r.gear - 1)), 65, 5);
  if (r.automatic) at(glyph(p.autoLamp, 'A'), 96, -8);
  if (r.parking) at(glyph(p.parkLamp, 'P'), 39, -5);
}

void _Viewer::pose_gauge_nodes(const GaugeReadings& r, const GaugeDigits& g) {
  // The cab's own gauges, or outside the cab those of the chase view's dash.
  const _CabChan* cab = cab_channel();
  // Outside the cab, with no cab channel or no holder in it, there is nothing to pose.
  const GaugeNodes* nodes = cameraMode == camera_cab ? &gauges : cab && cab->holder ? &cab->dashboard : nullptr;
  if (nodes) nodes->pose(r.engineSpeed, r.speed, r.gear, r.automatic, r.parking, g);
}

void _Viewer::draw_panel() {
  // Reset first, so that every early return and every view but the forward one leaves it at -1.
  dashboardTop = -1;
  if (game_settings().hardware) {
    // The hardware cab is a 3D model in a channel of its own, drawn over the scene here.
    if (_CabChan* cab = cab_channel(); cab && scene) {
      cab->renderFrame();
      // Outside the cab the chase view's dashboard stands before the camera, over the world.
      if (cameraMode != camera_cab) cab->draw_dashboard(scene);
    }
    return;
  }
  if (!scene) return;
  ibSurface* s = window_surface(system);
  if (!s) return;
  const int W = system ? system->xres : scene->width(), H = system ? system->yres : scene->height();
  // In windows wider than 640 the font is dropped, and with it the debug lines.
  const ibFont* f = W > 640 || !font ? nullptr : font;
  // The cab is laid out for 640 x 480 and drawn scaled to the window.
  const double k = panel_scale(W, H);
  char lines[4][64];
  // Requires the physics, so the car read below is never null.
  const bool debug = (flags & viewer_debug_lines) && physics();
  if (debug) {
    const _Car_V* car = physics();
    const double t = raceClock;
    // Seconds and milliseconds: a clock of 83456 prints as 83.456.
    std::snprintf(lines[0], sizeof lines[0], "%d.%03d", int(t / 1000.0), int(t - 1000.0 * int(t / 1000.0)));
    const char* kind = car->auto_gear ? "AUTO GEAR" : "MANUAL GEAR";
    if (car->gear == 0)
      std::snprintf(lines[1], sizeof lines[1], "%s: REVERSE", kind);
    else if (car->gear == 1)
      std::snprintf(lines[1], sizeof lines[1], "%s: N", kind);
    else
      std::snprintf(lines[1], sizeof lines[1], "%s: %d", kind, car->gear - 1);
    std::snprintf(lines[2], sizeof lines[2], "TACHOMETER: %d %d", int(car->engine_speed), int(car->engine_speed * 60.0f));
    std::snprintf(lines[3], sizeof lines[3], "THROTTLE: %3.2f", double(car->throttle));
  }
  // Each line is drawn twice, first one pixel right and down as a shadow, then the text itself
  // over it. Rows are 10 pixels apart and move with the panel's sway.
  auto debug_lines = [&](int first) {
    if (!debug || !f) return;
    for (int i = 0; i < 4; ++i) {
      const int y = swayY + first + 10 * i;
      draw_text(s, swayX + W - 90, y + 1, f, lines[i], 0);
      draw_text(s, swayX + W - 91, y, f, lines[i], 6);
    }
  };
  if (cameraMode != camera_cab) {
    debug_lines(60);
    // The view's edges are inclusive, so the bars stop one row short of it: a view of rows 60..419
    // in a 480-row window leaves 0..59 and 420..479.
    if (viewRect.top > 0) draw_visual_box(s, itRect{0, 0, W - 1, viewRect.top - 1}, kStyleFill, plain(0.5f));
    if (viewRect.bottom + 1 < H) draw_visual_box(s, itRect{0, viewRect.bottom + 1, W - 1, H - 1}, kStyleFill, plain(0.5f));
    if (flags & viewer_gauges) {
      draw_visual_box(s, itRect{int(k * 2), H - int(k * 52), int(k * 128), H - int(k * 7)}, kStyleFillTranslucent,
                      plain(0.5f));
      draw_gauges(int(k * 5), H - int(k * 45));
    }
    return;
  }
  if (flags & viewer_panel) {
    int x, y;
    panel_origin(W, H, lookDir ? sideSwayX : swayX, lookDir ? sideSwayY : swayY, x, y);
    if (lookDir == 0) {
      ibMask* panel = scaledPictures.get(panelMask, k);
      // The column is given in the panel's own coordinates: with the panel at x = -20 in a
      // 640-wide window, the middle is its column 340. The row found is turned back into a window
      // row by adding y; a negative answer means none.
      blit(s, panel, x, y);
      // Where the dashboard rises in the middle of the window: the overlay stays above it.
      if (const int foot = panel ? mask_opaque_foot_top(*panel, W / 2 - x) : -1; foot >= 0) dashboardTop = y + foot;
      if (flags & viewer_gauges) draw_gauges(x + int(k * 172), y + int(k * 356));
      // Drawn after the gauges, so the wheel lies over them.
      blit(s, scaledPictures.get(pictures.wheel[std::clamp(wheelFrame, 0, 38)], k), x + int(k * 115),
           y + int(k * 325));
    } else {
      const int index = lookDir == 1 ? 0 : lookDir == 2 ? 1 : lookDir == -1 ? 3 : 4;
      blit(s, scaledPictures.get(pictures.side[index], k), x, y);
    }
    if (y > 0) draw_visual_box(s, itRect{0, 0, W - 1, y}, kStyleFill, plain(0.5f));
    // From here y is the row where the picture ends, taken from the tile height of the look
    // direction: -2..2 pick entries 0..4. The rest of the window below it is filled.
    y += int(k * geometry.yTile[std::clamp(lookDir + 2, 0, 4)]);
    if (y < H) draw_visual_box(s, itRect{0, y, W - 1, H - 1}, kStyleFill, plain(0.5f));
  }
  // Last, so the text stays on top of the panel and the bars.
  debug_lines(50);
}
