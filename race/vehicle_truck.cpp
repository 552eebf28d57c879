// The truck object as the race's truck: lamps, start permission, driving keys, the chase camera,
// upgrades, and the maker the race builds its trucks with.
#include "race/vehicle_truck.h"

#include <algorithm>
#include <cstring>

#include "collision/contact_queries.h"
#include "engine/frame_timing.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "race/cockpit/cab_channel.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/racer_truck.h"
#include "scene/world_part.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

namespace {

// Steering follows the arrows at this rate, full lock per second.
constexpr float kSteerRate = 2.5f;

}  // namespace

VehicleTruck::VehicleTruck(_Car_V* physics, int maskSet) : _Vehicle(physics, maskSet) {
  carv->input.analog_pedals = 1;
  carv->input.analog_steering = 1;
}

// The computer's driver of this truck, if it has one, holds the truck and its model: it goes first.
VehicleTruck::~VehicleTruck() { forget_player_driver(this); }

bool VehicleTruck::holds_part(const vrModule* part) const {
  return _Vehicle::holds_part(part) || node_in_part(cameraRoom_, part);
}

void VehicleTruck::set_lamp(int lamp, int on) {
  static const int kWords[3] = {LAMP_FRONT, LAMP_TAIL, LAMP_GLOW};
  if (lamp >= 0 && lamp < 3) setup.lamps[kWords[lamp]] = on ? 1 : 0;
}

void VehicleTruck::control(const KeyState& keys) {
  if (!carv) return;
  CarInput& in = carv->input;
  // Until the start light lets the truck go it stands braked on its slot.
  if (!released_) {
    in.throttle_axis = 0.0f;
    in.brake_axis = 1.0f;
    return;
  }
  in.throttle_axis = keys.action(action_accelerate) ? 1.0f : 0.0f;
  in.brake_axis = keys.action(action_brake) ? 1.0f : 0.0f;
  steerTarget_ = float(keys.action(action_left)) - float(keys.action(action_right));
  const float step = kSteerRate * FrameStep();
  in.steering += std::clamp(steerTarget_ - in.steering, -step, step);
}

bool VehicleTruck::camera(T_Matrix& pose, vrNode*& room) {
  if (!item_space) return false;
  get_chase_camera_matrix(kChaseDistance, pose);
  const T_Vector eye = pose.row[3];
  if (!cameraRoom_) {
    cameraRoom_ = item_space;
    cameraEye_ = matrix.row[3];
  }
  // The camera goes from room to room through the doors between its last place and this one.
  if (vrNode* moved = FindTreeCollision(cameraRoom_, cameraEye_, eye)) cameraRoom_ = moved;
  cameraEye_ = eye;
  room = cameraRoom_;
  return true;
}

void VehicleTruck::set_upgrades(uint32_t bits) {
  VehicleEquipment& e = setup.equipment;
  e.seat = (bits & 0x20) ? 1 : 0;
  e.non_skid = (bits & 0x02) ? 1 : 0;
  e.air_suspension = (bits & 0x08) ? 1 : 0;
  e.forced_engine = (bits & 0x01) ? 1 : 0;
  e.super_tyres = (bits & 0x04) ? 1 : 0;
  e.ventilated_brakes = (bits & 0x40) ? 1 : 0;
}

namespace {

void load_models(int idBase, const char* sectionFormat) {
  // The trucks' shadow slots and puff kinds follow the renderer the scene draws with.
  VehicleHardwareRendering = game_settings().hardware ? 1 : 0;
  load_model(nullptr, int16_t(idBase), std::strcmp(sectionFormat, "TECH%d") == 0 ? 0 : 1);
}

RaceTruck* make_player(vrSceneAppl*, _Car_V* physics, int renderMode) {
  // The race's trucks find their road in the scene's road network.
  vehicle_roads().guide = road_network_guide;
  auto* truck = new VehicleTruck(physics, renderMode);
  truck->set_control_mode(1);
  return truck;
}

Task* make_show(vrNode* space, const T_Matrix& pose, int model, int renderMode) {
  auto* truck = new _Vehicle(space, pose, model, renderMode);
  truck->settle_on_wheels(space, pose);
  truck->set_control_mode(2);
  truck->set_Box_Collision_Detail(0);
  truck->setup.start_pose = pose;
  return truck;
}

void reset_all() {
  Vehicles_Reset();
  if (_CabChan* cab = cab_channel()) cab->reset();
}

}  // namespace

RaceTruckMaker vehicle_truck_maker() {
  RaceTruckMaker m;
  m.load_models = load_models;
  m.make_player = make_player;
  m.make_racer = make_racer_truck;
  m.make_show = make_show;
  m.reset_all = reset_all;
  return m;
}
