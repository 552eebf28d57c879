// The 3D cab channel: its nodes, the look clocks and the eased turn of the driver's head, the
// cab's swing and lift, the band of the window the world shows through, and its drawing.
#include "race/cockpit/cab_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/draw2d.h"
#include "display/render_context.h"
#include "engine/channel.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/ini.h"
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "physics/car_math.h"
#include "physics/tech_data.h"
#include "race/cockpit/cab_view.h"
#include "race/game_settings.h"
#include "race/cockpit/viewer.h"
#include "scene/module_loading.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/node_call.h"
#include "scene/overlay.h"
#include "scene/room_view.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kTurnRate = 1.6666666f;  // a turn out takes 0.6 s

float ease(float x) { return float((std::sin((x - 0.5) * kPi) + 1.0) * 0.5); }

vrNode* node_named(vrNode* root, const char* name) { return static_cast<vrNode*>(findObject(root, name)); }

bool hardware() { return game_settings().hardware != 0; }

}  // namespace

void step_cab_look_times(CabLookTimes& t, int lookWord, float now) {
  if (lookWord < 0) {
    t.negativeEnd = now;
    t.negativeHold = now - t.aheadStart;
  } else if (lookWord == 0) {
    t.aheadStart = now;
  } else {
    t.positiveEnd = now;
    t.positiveHold = now - t.aheadStart;
  }
}

float cab_look_angle(const CabLookTimes& t, const float neck[7], int lookWord, float now) {
  const float negative = neck[0], ahead = neck[3], positive = neck[6];
  float angle = ahead;
  if (lookWord != 0) {
    const float p = (now - t.aheadStart) * kTurnRate;
    const float e = p >= 1.0f ? 1.0f : ease(p);
    angle = ahead + ((lookWord < 0 ? negative : positive) - ahead) * e;
  } else {
    // The swing back takes half as long and starts where the swing out had got to.
    const float qP = std::min(t.positiveHold * kTurnRate, 1.0f), qN = std::min(t.negativeHold * kTurnRate, 1.0f);
    const float bP = (now - t.positiveEnd) * kTurnRate * 2.0f + (1.0f - qP);
    const float bN = (now - t.negativeEnd) * kTurnRate * 2.0f + (1.0f - qN);
    if (bP > 1.0f && bN > 1.0f)
      angle = ahead;
    else if (bP < 1.0f)
      angle = positive + (ahead - positive) * ease(bP);
    else
      angle = negative + (ahead - negative) * ease(bN);
  }
  return angle * kDegree;
}

T_Matrix hardware_cab_matrix(float lookAngle, float seat, bool seatLift, const float L[3], const float R[3],
                             const float neck[7]) {
  const float a = -lookAngle;
  float lift = seat;
  if (seatLift) {
    const float sides = L[1] + R[1];
    const float lift0 = sides != 0 ? (L[0] + R[0]) * seat * 0.5f / sides : seat;
    lift = lift0;
    // Turned towards the right-hand window (a < 0) the lift moves to that window's proportion; the
    // share of the turn is taken against the full turn to that side, so it runs 0..1.
    const float full = std::fabs(neck[0]) * kDegree;
    if (a < 0 && full > 0) {
      const float f = std::min(-a / full, 1.0f);
      const float liftR = R[1] != 0 ? seat * 0.5f * R[0] / R[1] : seat;
      lift = (1 - f) * lift0 + f * liftR;
    }
  }
  T_Matrix rz;
  T_Matrix::rotation_z(rz, a);
  return carm::translation(T_Vector(0, 0, lift)) * rz;
}

T_Matrix steering_wheel_matrix(float steering, const T_Matrix& rest) {
  T_Matrix rz;
  T_Matrix::rotation_z(rz, float(steering * kPi * 0.5));
  return rz * rest;
}

T_Vector chase_dash_offset(int w, int h) {
  const float a = w > 0 ? float(h) * 1.1f / float(w) : 0.0f;
  float s = w < 640 ? float(w) / 640.0f : 1.0f;
  if (s < 0.66f) s = 0.66f;
  T_Vector u(-1.1f, 0.0f, -1.1f * a);
  if (s < 1.0f) {
    u = u * s;
    u.y = (s - 1.0f) * 1.5f;
  }
  return u;
}

CabBand hardware_cab_band(const T_Matrix& cab, const float fw[4], int h, float k, const float neck[7]) {
  CabBand band;
  double x, y, z, heading, pitch, roll;
  matrix_to_pose(cab, x, y, z, heading, pitch, roll);
  // The eye without heading and roll: the window's edges seen from it.
  T_Matrix eye, eyeInverse;
  pose_matrix(eye, x, y, z, 0, pitch, 0);
  T_Matrix::invert(eyeInverse, eye);
  const float ex = cab.row[3].x;
  T_Vector top(ex, fw[0], fw[1]), bottom(ex, fw[2], fw[3]);
  top.transform(eyeInverse);
  bottom.transform(eyeInverse);
  const double p = (std::atan2(top.z, top.y) + std::atan2(bottom.z, bottom.y)) * 0.5;
  band.pitch = float(p);
  if (!(k != 0) || !(std::fabs(top.y) > 1e-6f) || !(std::fabs(bottom.y) > 1e-6f) || h <= 0) {
    band.top = 0;
    band.bottom = std::max(h - 1, 0);
    return band;
  }
  auto row = [&](const T_Vector& v) {
    const double r = 0.5 * h * (1.0 - 2.0 * (double(v.z) / v.y) / k);
    return int(std::clamp(r, -1e6, 1e6));
  };
  const int topRaw = row(top), bottomRaw = row(bottom);
  const int H = bottomRaw - topRaw, m0 = (topRaw + bottomRaw) / 2;
  int yT = std::clamp(topRaw, 0, h - 1), yB = std::clamp(bottomRaw, 0, h - 1);
  // Turned towards a side window, the band opens down to the window's foot, and further round to
  // the whole window.
  const double A = heading * 57.29577951307855;
  const double N1 = neck[5], N2 = neck[4], N3 = neck[1], N4 = neck[2];
  if (A < N1) {
    yB = h - 1;
  } else if (A < N2) {
    if (N1 - N2 >= 0) {
      yB = h - 1;
    } else {
      const double f = (A - N2) / (N1 - N2);
      yB = int(yB + f * (h - 1 - yB));
    }
  } else if (A > N3) {
    yT = 0;
    yB = h - 1;
  } else if (A > N4) {
    if (N3 - N4 <= 0) {
      yT = 0;
      yB = h - 1;
    } else {
      const double f = (A - N4) / (N3 - N4);
      yT = int(yT * (1 - f));
      yB = int(yB + f * (h - 1 - yB));
    }
  }
  // A band cut at the window's edge has its middle elsewhere: the world's camera turns to it.
  if ((topRaw < 0 || yB != bottomRaw) && H != 0) {
    const int m1 = (yT + yB) / 2;
    band.pitch = float(p + std::atan(2.0 * std::tan(std::atan(0.75) * H / 480.0) * (m0 - m1) / H));
  }
  band.top = yT;
  band.bottom = yB;
  return band;
}

_CabChan*& cab_channel() {
  static _CabChan* channel = nullptr;
  return channel;
}

_CabChan* ensure_cab_channel(vrSceneAppl* scene) {
  _CabChan*& channel = cab_channel();
  vrSysAppl* sys = sys_appl();
  if (!channel && sys && sys->rootWindow && sys->rootWindow->surface) channel = new _CabChan(sys->rootWindow, scene);
  return channel;
}

void bind_cab_channel(vrSceneAppl* scene) {
  if (_CabChan* channel = ensure_cab_channel(scene)) channel->bind_nodes(scene);
}

void release_cab_channel(vrSceneAppl* scene) {
  _CabChan* channel = cab_channel();
  if (channel && channel->boundScene == scene) delete channel;
}

_CabChan::_CabChan(vrWindow* parent, vrSceneAppl* scene)
    : vrViewChannel(parent, itRect{0, 0, 0, 0}, nullptr, nullptr), boundScene(scene) {
  cabViewSpace = new vrNodeSpace("");
  cabViewer.firstObject = cabViewSpace;
  viewer = &cabViewer;
  environment = &cabEnvironment;
  // The cab lies within a metre or two of the eye; nothing of it is far or fogged.
  cabEnvironment.nearDist = 0.05;
  cabEnvironment.farRange = 100.0 * cabEnvironment.nearDist;
  cabEnvironment.fogStart = cabEnvironment.fogEnd = 1e6;
  cabEnvironment.background = -1;
  viewValues[0] = 2.0f;
  viewValues[1] = 1.5f;
  flags &= ~uint32_t(window_visible | window_drawn);
  if (scene) setSharedModule(scene->module);
  // The channel outlives scenes and their video modes; a switch must not leave it drawing into
  // the root surface it replaced.
  if (vrSysAppl* sys = sys_appl()) sys->follow_video_mode(this);
}

_CabChan::~_CabChan() {
  release_cab();
  if (vrSysAppl* sys = sys_appl()) sys->forget_video_mode(this);
  if (cab_channel() == this) cab_channel() = nullptr;
  delete cabViewSpace;
}

void _CabChan::bind_nodes(vrSceneAppl* scene) {
  boundScene = scene;
  for (int i = 0; i < 10; ++i) {
    wheelRestTaken[i] = 0;
    wheelRest[i] = T_Matrix();
  }
  make = 0;
  if (scene) setSharedModule(scene->module);
  float seat[3] = {};
  static const float kNoSeat[3] = {0, 0, 0};
  IniGetVector("CAR", "Driver_Seat", kNoSeat, seat, IniSource(".\\truck.ini"));
  seatOffset = T_Vector(-seat[0], -seat[1], -seat[2]);
  viewValues[0] = 1.6f;
  viewValues[1] = 1.2f;
  viewPitch = 0;
  release_cab();
  panel = node_named(nullptr, "Panel");
  panelSpace = node_named(nullptr, "PanelSpace");
  dashboard = GaugeNodes{0.09424778f, 0.039269909f};
  dashboard.tachoSpace = node_named(nullptr, "TachoSpace");
  dashboard.speedSpace = node_named(nullptr, "SpeedSpace");
  if (panel) dashboard.find_keys(panel);
  if (dashboard.tachoSpace) GetRelSpace(dashboard.tachoSpace, dashboard.tachoBase);
  if (dashboard.speedSpace) GetRelSpace(dashboard.speedSpace, dashboard.speedBase);
}

void _CabChan::select_make(int m) {
  if (!hardware()) return;
  make = std::clamp(m, 0, 9);
  const char* prefix = vehicle_nodes[make].prefix;
  char cab[64], space[64], wheel[64];
  std::snprintf(cab, sizeof cab, "%sCab", prefix);
  cabNode = node_named(nullptr, cab);
  if (!cabNode) {
    prefix = vehicle_nodes[1].prefix;
    std::snprintf(cab, sizeof cab, "%sCab", prefix);
    cabNode = node_named(nullptr, cab);
  }
  std::snprintf(space, sizeof space, "%sCabSpace", prefix);
  std::snprintf(wheel, sizeof wheel, "%sRuleSpace", prefix);
  cabSpace = node_named(nullptr, space);
  wheelSpace = node_named(nullptr, wheel);
  if (wheelSpace && !wheelRestTaken[make]) {
    GetRelSpace(wheelSpace, wheelRest[make]);
    wheelRestTaken[make] = 1;
  }
  if (!cabNode || !cabSpace || !wheelSpace)
    FatalErrorf(" %s==%p \n %s==%p \n %s==%p ", cab, static_cast<void*>(cabNode), space, static_cast<void*>(cabSpace),
                wheel, static_cast<void*>(wheelSpace));
  cabViewer.room = cabNode;
  const float* right = vehicle_nodes[make].CabRWindow;
  viewPitch = right[2] != 0 ? -std::atan(right[1] / right[2]) : 0.0f;
  std::copy(vehicle_nodes[make].Drivers_neck_Angles, vehicle_nodes[make].Drivers_neck_Angles + 7, neckAngles);
  // The make's own deferred pictures (its instrument board) are paged in with its cab.
  char cluster[64];
  std::snprintf(cluster, sizeof cluster, "%s_cab_cl", prefix);
  if (auto* item = static_cast<OverlayItem*>(findCluster(cluster))) item->load();
  flags |= window_visible | window_drawn;
}

void _CabChan::release_cab() {
  // The holder lies in no node list: the channel draws it itself, so it goes alone.
  delete holder;
  holder = nullptr;
  flags &= ~uint32_t(window_visible | window_drawn);
}

void _CabChan::release_scene_nodes() {
  release_cab();
  cabNode = cabSpace = wheelSpace = nullptr;
  panel = panelSpace = nullptr;
  dashboard = GaugeNodes{0.09424778f, 0.039269909f};
  cabViewer.room = nullptr;
}

void _CabChan::hide_for_hardware() {
  if (hardware()) flags &= ~uint32_t(window_visible | window_drawn);
}

void _CabChan::reset() {
  lookTimes = CabLookTimes{};
  lookWords[0] = lookWords[1] = 0;
  if (hardware() && panel && !holder) {
    auto* call = new vrNodeCall();
    call->called = panel;
    call->space = panelSpace && panelSpace->nodeType() == NT_SPACE ? static_cast<vrNodeSpace*>(panelSpace) : nullptr;
    call->sphere = panel->sphere;
    call->owner = panel->owner;
    call->flags |= NODE_HIDDEN;
    holder = call;
  }
}

void _CabChan::show_dashboard(bool shown, int w, int h) {
  if (!holder) return;
  SetHideNode(holder, shown ? 0 : 1);
  // Drawn in the camera's frame, where the camera is the identity: its offset alone places it.
  if (shown && panelSpace) ReplaceSpace(panelSpace, carm::translation(chase_dash_offset(w, h)), 0);
}

void _CabChan::draw_dashboard(vrSceneAppl* scene) {
  if (holder && scene && !holder->hidden()) scene->render_in_camera_frame(holder);
}

float _CabChan::look_angle() const {
  const _Viewer* v = current_viewer();
  if (!v || !v->vehicle) return 0;
  return cab_look_angle(lookTimes, neckAngles, v->lookDir, AbsoluteTime());
}

T_Matrix _CabChan::cab_matrix(bool seatLift) const {
  const _Viewer* v = current_viewer();
  if (!v || !v->vehicle) return T_Matrix();
  const _Vehicle* truck = v->truck_object();
  const float seat = truck ? truck->get_seat_position() : 0.0f;
  if (!hardware()) return software_cab_matrix(v->lookDir, seat);
  const _VehicleNodes& row = vehicle_nodes[std::clamp(v->model, 0, 9)];
  return hardware_cab_matrix(look_angle(), seat, seatLift, row.CabLWindow, row.CabRWindow, neckAngles);
}

void _CabChan::renderFrame() {
  _Viewer* v = current_viewer();
  if (!hardware() || !v || !v->vehicle || !cabNode || !shown()) return;
  // Outside the cab the scene has the whole window: the viewer's chase step gave it.
  if (v->cameraMode != camera_cab) {
    SetHideNode(cabNode, 1);
    lookWords[0] = lookWords[1] = 0;
    return;
  }
  SetHideNode(cabNode, 0);
  float steering = 0;
  if (const _Vehicle* truck = v->truck_object()) steering = truck->dash.steerValue;
  step_cab_look_times(lookTimes, v->lookDir, AbsoluteTime());
  if (wheelSpace) ReplaceSpace(wheelSpace, steering_wheel_matrix(steering, wheelRest[make]), 0);
  // The cab's camera: the eye turned and lifted by the cab matrix; the world's camera besides
  // sways with the head and pitches to the middle of the windscreen.
  cabViewSpace->setMatrix(cab_matrix(true) * v->eyeOffset, 0);
  cabViewer.factors[0] = viewValues[1];  // the view's height at distance 1
  cabViewer.factors[1] = viewValues[0];  // and its width
  // The scene being drawn lends its module and its light.
  if (v->scene) {
    setSharedModule(v->scene->module);
    cabEnvironment.ambient = v->scene->env.ambient;
  }
  if (context) clear_depth_buffer(context->target);
  vrViewChannel::renderFrame();
}
