// The stand-in truck: the physics model as a task, held until the start, driven by keys or a
// plain throttle, followed by a camera from behind.
#include "race/physics_truck.h"

#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "engine/frame_timing.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "race/key_state.h"

namespace {

constexpr int kTruckPriority = 100;
// The camera rides this far behind and above the truck and looks at a point above its cab.
constexpr float kCameraBehind = 11.0f, kCameraAbove = 4.0f, kAimAbove = 3.6f;
// A released computer racer holds this speed, km/h.
constexpr float kRacerKmh = 40.0f;
// Steering follows the arrows at this rate, full lock per second.
constexpr float kSteerRate = 2.5f;

T_Vector unit_or(const T_Vector& v, const T_Vector& fallback) {
  const float l = float(v.length());
  return l > 1e-4f ? v * (1.0f / l) : fallback;
}

}  // namespace

PhysicsTruck::PhysicsTruck(std::unique_ptr<_Car_V> physics, bool racer)
    : Task(kTruckPriority), car_(std::move(physics)), racer_(racer) {
  model_ = car_ ? car_->tech_index : 0;
  if (car_) {
    car_->input.analog_pedals = 1;
    car_->input.analog_steering = 1;
    car_->owner_object = this;
  }
}

PhysicsTruck::~PhysicsTruck() = default;

void PhysicsTruck::set_lamp(int lamp, int on) {
  if (lamp >= 0 && lamp < 3) lamps_[lamp] = on;
}

void PhysicsTruck::set_attached_to_viewer(int on) {
  if (car_) car_->input.attached_to_viewer = int16_t(on);
}

void PhysicsTruck::control(const KeyState& keys) {
  if (!car_ || racer_) return;
  CarInput& in = car_->input;
  // Until the start light lets the truck go it stands braked on its slot.
  if (!released_) {
    in.throttle_axis = 0.0f;
    in.brake_axis = 1.0f;
    return;
  }
  in.throttle_axis = keys.action(action_accelerate) ? 1.0f : 0.0f;
  in.brake_axis = keys.action(action_brake) ? 1.0f : 0.0f;
  steerTarget_ = float(keys.action(action_left)) - float(keys.action(action_right));
}

void PhysicsTruck::run() {
  if (car_) {
    CarInput& in = car_->input;
    if (racer_) {
      const float kmh = car_->speed_forward * 3.6f;
      in.throttle_axis = released_ && kmh < kRacerKmh ? 1.0f : 0.0f;
      in.brake_axis = released_ ? 0.0f : 1.0f;
      steerTarget_ = 0.0f;
    } else if (!released_) {
      in.throttle_axis = 0.0f;
      in.brake_axis = 1.0f;
    }
    const float step = kSteerRate * FrameStep();
    in.steering += std::clamp(steerTarget_ - in.steering, -step, step);
    car_->run();
  }
  post(1);
}

bool PhysicsTruck::camera(T_Matrix& pose, vrNode*& room) {
  if (!car_ || !car_->space_node) return false;
  const T_Vector at = car_->body_matrix.row[3];
  T_Vector ahead = car_->body_matrix.row[1];
  ahead.z = 0;
  ahead = unit_or(ahead, T_Vector(0, 1, 0));
  const T_Vector eye = at - ahead * kCameraBehind + T_Vector(0, 0, kCameraAbove);
  if (!cameraRoom_) {
    cameraRoom_ = car_->space_node;
    cameraEye_ = at;
  }
  // The camera goes from room to room through the doors between its last place and this one.
  if (vrNode* moved = FindTreeCollision(cameraRoom_, cameraEye_, eye)) cameraRoom_ = moved;
  cameraEye_ = eye;
  const T_Vector forward = unit_or(at + T_Vector(0, 0, kAimAbove) - eye, ahead);
  const T_Vector right = unit_or(T_Vector(forward.y, -forward.x, 0), T_Vector(1, 0, 0));
  const T_Vector up = cross(right, forward);
  pose = T_Matrix();
  pose.row[0] = right;
  pose.row[1] = forward;
  pose.row[2] = up;
  pose.row[3] = eye;
  room = cameraRoom_;
  return true;
}

namespace {

void load_models(int, const char* sectionFormat) { LoadTechGeometry(sectionFormat); }

RaceTruck* make_player(vrSceneAppl*, _Car_V* physics, int) {
  return new PhysicsTruck(std::unique_ptr<_Car_V>(physics), false);
}

RaceTruck* make_racer(vrSceneAppl*, const RacerStart& start) {
  auto car = std::make_unique<_Car_V>(start.room, start.pose, start.model);
  car->set_AutoGear(start.automaticGearbox);
  return new PhysicsTruck(std::move(car), true);
}

}  // namespace

RaceTruckMaker physics_truck_maker() {
  RaceTruckMaker m;
  m.load_models = load_models;
  m.make_player = make_player;
  m.make_racer = make_racer;
  return m;
}
