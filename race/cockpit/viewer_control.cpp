// The viewer's driving keys: keys and analog axes into the truck's driver-input block, the gear
// commands, the automatic gearbox and seat keys, and the debug keys once the hidden sequence is in.
#include <cmath>
#include <utility>

#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/debug_log.h"
#include "physics/tech_data.h"
#include "race/cockpit/driver_input.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/mess.h"
#include "race/race_truck.h"
#include "race/racer_truck.h"
#include "race/town_scene.h"
#include "race/cockpit/viewer.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

DriverInput driver_input(const KeyState& keys, int throttleAxisMode, float throttleAxis, int steeringAxisMode,
                         float steeringAxis, int modeByte, int fastWord) {
  DriverInput in;
  const bool second = keys.action(4) != 0;
  if (!throttleAxisMode) {
    in.accelerate = keys.action(action_accelerate) ? (second && fastWord ? 2 : 1) : 0;
    in.brake = keys.action(action_brake) ? (second ? 2 : 1) : 0;
  } else {
    if (throttleAxis >= 0)
      in.throttle = throttleAxis;
    else
      in.brakeAxis = -throttleAxis;
    in.accelerate = second ? 2 : 0;
  }
  if (!steeringAxisMode) {
    in.left = keys.action(action_left) ? 1 : 0;
    in.right = keys.action(action_right) ? 1 : 0;
    in.third = second ? 1 : 0;
  } else {
    in.steering = steeringAxis;
  }
  if (modeByte) {
    // The second-level gear keys ask for the end of the box on their own: the key card names the
    // gear-down-to-the-end key reverse and the gear-up-to-the-end key first gear.
    const int u = keys.action(8) ? 2 : keys.action(action_gear_up) ? 1 : 0;
    const int d = keys.action(9) ? 2 : keys.action(action_gear_down) ? 1 : 0;
    if (u && d)
      in.gear = 10001;
    else if (u)
      in.gear = u == 2 ? 10003 : 1;
    else if (d)
      in.gear = d == 2 ? 10000 : -1;
  }
  return in;
}

void _Viewer::control() {
  _Car_V* car = physics();
  if (!car) return;
  CarInput& in = car->input;
  in.hardware_rendering = game_settings().hardware;
  if (runCount == 0) return;
  KeyState& keys = key_state();
  // The horn sounds whatever the start light says.
  car->horn_signal = keys.action(action_horn) ? 1 : 0;
  // The mode byte follows the start light: it holds the truck braked on its slot until green. Only
  // what would move it is held; the gearbox mode, the seat and the debug keys act all the same.
  in.enabled = (flags & viewer_race_input) && !vehicle->released() ? 0 : 1;
  if (computer_drives_player()) drive_player_by_computer(vehicle, in.enabled != 0);
  if (!in.enabled) {
    in.throttle_key = 0;
    in.brake_key = 1;
    in.throttle_axis = 0;
    in.brake_axis = 1;
    in.left_key = in.right_key = 0;
    in.gear_request = 0;
  } else {
    const float throttleAxis = keys.throttleAxis ? keys.throttleAxis->value : 0.0f;
    const float steeringAxis = keys.steerAxis ? keys.steerAxis->value : 0.0f;
    const DriverInput d = driver_input(keys, analog_throttle_mode(), throttleAxis, analog_steering_mode(), steeringAxis,
                                       in.enabled, in.aux_word_c);
    if (!analog_throttle_mode()) {
      in.throttle_axis = in.brake_axis = 0;
      in.throttle_key = int16_t(d.accelerate);
      in.brake_key = int16_t(d.brake);
    } else {
      in.throttle_key = in.brake_key = 0;
      in.throttle_axis = d.throttle;
      in.brake_axis = d.brakeAxis;
      in.throttle_key = int16_t(d.accelerate);
    }
    if (!analog_steering_mode()) {
      in.left_key = uint8_t(d.left);
      in.right_key = uint8_t(d.right);
      in.modifier_key = uint8_t(d.third);
    } else {
      in.steering = d.steering;
    }
    in.gear_request = int16_t(d.gear);
  }
  _Vehicle* v = truck_object();
  if (keys.action(13)) {
    car->toggle_AutoGear();
    game_settings().autgb = car->auto_gear;
  }
  if (keys.action(15) || keys.action(16)) {
    if (v && v->setup.equipment.seat) {
      if (keys.action(15)) v->seat_forward();
      if (keys.action(16)) v->seat_back();
    } else if (Mess* m = race_messages()) {
      m->post(14);
    }
  }
  in.aux_word_a = int16_t(keys.action(17));

  // Debug keys of the first stage.
  if (keys.sequenceStep < kDebugStageOne) return;
  if (v && keys.action(18)) v->repair(0.2f);
  auto key = [&](int code) { return keys.keys[code].state != 0; };
  if (v) {
    const T_Vector X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    T_Vector push;
    if (key('1')) push += (Y + Z) * 10.0f;
    if (key('2')) push += (Z - Y) * 10.0f;
    if (key('3')) push += (Z - X) * 10.0f;
    if (key('4')) push += (X + Z) * 10.0f;
    if (push.x != 0 || push.y != 0 || push.z != 0) v->set_velocity(v->velocity + carm::turn(v->matrix, push));
  }
  if (key('5')) recover_vehicle();
  if (v && (key('6') || key('7'))) {
    T_Matrix r;
    if (key('6'))
      T_Matrix::rotation_y(r, -0.2617994f);
    else
      T_Matrix::rotation_x(r, -0.2617994f);
    T_Matrix pose = r * v->matrix;
    pose.row[3] = v->matrix.row[3] + T_Vector(0, 0, 0.4f);
    v->set_pose(v->item_space, pose);
    v->set_velocity(T_Vector());
    v->set_angular_velocity(T_Vector());
    car->parked = 1;
  }
  if (key('0')) car->toggle_mode();
  if (v && key('O')) v->debugMark = !v->debugMark;
  if (keys.sequenceStep < kDebugStageTwo) return;
  if (v && key('I')) v->set_run_mode(1);
  if (key('K')) VehPrnEnable();
  if (key('J')) VehPrnDisable();
  if (key('P')) VehicleDebugFlags ^= 1;
  if (key('L')) VehicleDebugFlags ^= 8;
  if (key('8')) VehicleDebugFlags &= uint8_t(~4);
  if (key('9')) VehicleDebugFlags |= 4;
  if (key(0xBD)) car_settings.bolvan_show = !car_settings.bolvan_show;
  // Cargo by thirds of the hold, only on the truck shown in the career's menu scene.
  __CarvSysAppl* game = game_application();
  if (!v || !game || scene != static_cast<vrSceneAppl*>(game->menuScene)) return;
  for (const auto& [action, sign] : {std::pair{28, 1.0f}, std::pair{29, -1.0f}}) {
    if (!keys.action(action)) continue;
    float mass = v->hold.loaded_mass + sign * 0.334f * v->hold.mass_capacity;
    float volume = v->hold.loaded_volume + sign * 0.334f * v->hold.volume_capacity;
    v->load_cargo(mass, volume);
  }
}
