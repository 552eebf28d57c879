// The viewer task: attaching a truck, the per-tick camera (cab, chase or outside), the look
// direction, the stopped truck and its put-back, and the test records at the truck's place.
#include "race/cockpit/viewer.h"

#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "collision/surface_response.h"
#include "display/font.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "engine/frame_timing.h"
#include "engine/sys_appl.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "race/cockpit/cab_channel.h"
#include "race/career/career.h"
#include "race/cameras/chase_camera.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/sounds/race_sounds.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/recovery_points.h"
#include "race/cameras/tv_camera.h"
#include "race/race_hooks.h"
#include "scene/node.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"
#include "vehicle/vehicle_nodes.h"

namespace {

void test_node_event(const vrEventRecord* record, void* user) {
  if (record) static_cast<_Viewer*>(user)->on_test_node(*record);
}

// A tick shorter than this steps a held look key only every second tick.
constexpr float kShortTick = 0.06f;

}  // namespace

_Viewer*& current_viewer() {
  static _Viewer* viewer = nullptr;
  return viewer;
}

T_Matrix& current_camera() {
  static T_Matrix m;
  return m;
}

T_Matrix& current_camera_inverse() {
  static T_Matrix m;
  return m;
}

int32_t& analog_throttle_mode() {
  static int32_t mode = 0;
  return mode;
}

int32_t& analog_steering_mode() {
  static int32_t mode = 0;
  return mode;
}

_Viewer::_Viewer(int32_t priority, vrSceneAppl* scene_, vrSysAppl* system_)
    : Task(priority), scene(scene_), system(system_) {
  // Until this viewer's first tick places its camera, the boxes choose their collision detail as
  // in a program's first race, not as seen from where an earlier race's camera stood: a race, its
  // restart and its replay start alike.
  viewer_inv_camera = T_Matrix();
  if (scene) {
    scene->camera_matrix(startPose);
    // The room the scene's viewer stands in, not its eye's space node: the start is the first
    // recovery point, and the road under it is asked of this room, as is the room the camera
    // goes back to without a truck. A viewer that names no room keeps its space node.
    vrNode* room = scene->viewer_room();
    startSpace = room ? room : scene->viewer ? static_cast<vrNode*>(scene->viewer->firstObject) : nullptr;
  }
}

_Viewer::~_Viewer() {
  if (current_viewer() == this) current_viewer() = nullptr;
  release_font();
}

void _Viewer::release_font() {
  if (!font) return;
  free_font(*font);
  delete font;
  font = nullptr;
}

_Car_V* _Viewer::physics() const { return vehicle ? vehicle->physics() : nullptr; }

_Vehicle* _Viewer::truck_object() const { return vehicle ? dynamic_cast<_Vehicle*>(vehicle) : nullptr; }

T_Matrix _Viewer::truck_matrix() const {
  if (const _Vehicle* v = truck_object()) return v->matrix;
  if (const _Car_V* car = physics()) return car->body_matrix;
  return startPose;
}

vrNode* _Viewer::truck_space() const {
  if (const _Vehicle* v = truck_object()) return v->item_space;
  if (const _Car_V* car = physics()) return car->space_node;
  return startSpace;
}

CameraSubject _Viewer::camera_subject() const {
  CameraSubject s;
  s.world = s.itemMatrix = truck_matrix();
  s.space = truck_space();
  vrNode* root = get_root_node(s.space);
  s.root = root ? root : s.space;
  s.lookOffset = vehicle_camera_point(model, 1);
  if (const _Vehicle* v = truck_object()) s.owner = v->ownerTag;
  return s;
}

void _Viewer::detach_vehicle() {
  if (_CabChan* cab = cab_channel()) cab->hide_for_hardware();
  if (!vehicle) return;
  if (_Vehicle* v = truck_object()) v->clear_cockpit_view();
  vehicle->set_attached_to_viewer(0);
  vehicle = nullptr;
  model = 0;
}

void _Viewer::attach_vehicle(RaceTruck* truck) {
  detach_vehicle();
  if (!truck) FatalError("_Viewer::attach_vehicle(): veh==NULL");
  vehicle = truck;
  truck->set_attached_to_viewer(1);
  const GameSettings& s = game_settings();
  if (_Car_V* car = truck->physics()) {
    model = car->tech_index;
    startSpace = car->space_node;
    startPose = car->body_matrix;
    car->set_mode(3);
    // Arcade handling for an arcade career's races; a race outside a career drives as simulated.
    const CareerGame* game = current_game().get();
    car->input.simulation = game && game->arcade ? 0 : 1;
    car->input.aux_word_c = s.raceMode == race_trial ? 0 : 1;
    // Loose ground makes the wheels skid everywhere but in the trial.
    car->loose_skid_always = s.raceMode == race_trial ? 0 : 1;
    car->input.steer_rate = float(int16_t(s.sens)) / 100.0f;
    car->input.steer_centring = float(int16_t(s.power)) / 100.0f;
    car->set_AutoGear(int16_t(s.autgb));
    // The driver-input mode byte: held (0) while the race's start light holds the truck; in this
    // model it is what lets the automatic gearbox engage, so it follows the start permission.
    car->input.enabled = (flags & viewer_race_input) && !truck->released() ? 0 : 1;
    apply_analog_modes();
  } else {
    model = truck->model();
  }
  // On the trial the driven truck knocks the course flags over as it hits them.
  if (s.raceMode == race_trial)
    if (_Vehicle* v = truck_object()) v->setup.modelFlags |= MODEL_FLAG_NODES;
  model = std::clamp(model, 0, kTechModels - 1);
  // A make without its own panel keeps the construction panel.
  if (vehicle_rows[model].panel_mask) panelMask = static_cast<ibMask*>(vehicle_rows[model].panel_mask);
  eyeOffset = carm::translation(carv_tech[model].OV);
  chase_camera().reset(camera_subject(), world_camera_probe());
  // A rainy race is driven on a wet road: the tyres take their wet grip.
  road_wet = road_is_wet(s) && s.raceMode != 406 ? 1 : 0;

  const VehicleNodeRow& row = vehicle_rows[model];
  vrNode* cab = row.cab;
  gauges.find_keys(cab);
  // Without a cab only the odometer keys are looked for elsewhere.
  if (!cab) gauges.gearKey = gauges.autoKey = gauges.parkKey = nullptr;
  gauges.tachoSpace = row.tacho_space;
  gauges.speedSpace = row.speed_space;
  gauges.tachoBase = row.tacho_matrix;
  gauges.speedBase = row.speed_matrix;
  if (vehicle_nodes[model].SpeedScale != 0) gauges.speedScale = vehicle_nodes[model].SpeedScale;
  if (vehicle_nodes[model].TachScale != 0) gauges.tachoScale = vehicle_nodes[model].TachScale;
  if (_CabChan* cab = cab_channel()) cab->select_make(model);
  std::copy(vehicle_nodes[model].CabFrontWindow, vehicle_nodes[model].CabFrontWindow + 4, frontWindow);
}

void _Viewer::apply_analog_modes() {
  if (_Car_V* car = physics()) car->input.set_flags(analog_throttle_mode() ? 1 : 0, analog_steering_mode() ? 1 : 0);
}

int _Viewer::on_test_node(const vrEventRecord& record) {
  if (!vehicle) return 0;
  if (record.word0 == 11) {
    char name[33];
    const T_Vector at = truck_matrix().row[3];
    if (take_recovery_record(recovery_points(), record.word1, record.values.data(),
                             std::min<size_t>(record.count, record.values.size()), at, name)) {
      // Without a name the set belongs to the room whose zone handed it over, the one the truck
      // stands in: the room the truck started in would hold no road under a later room's points.
      vrNode* named = name[0] ? static_cast<vrNode*>(findObject(nullptr, name)) : nullptr;
      recovery_points().space = named ? named : truck_space();
    }
    return 1;
  }
  // The value word: a checkpoint's number, the sky's case, the moon's azimuth.
  if (race_world_calls().scene_event) return race_world_calls().scene_event(int32_t(record.word0), int32_t(record.word1));
  return 0;
}

int _Viewer::recover_vehicle() {
  if (!vehicle) {
    if (scene) scene->update_viewer_matrix(startSpace, startPose);
    return 0;
  }
  vrNode* space = nullptr;
  T_Matrix pose;
  const int result = put_back_on_road(truck_object(), physics(), recovery_points(), space, pose);
  if (result != 0) return result;
  if (scene) scene->update_viewer_matrix(space, pose);
  chase_camera().reset(camera_subject(), world_camera_probe());
  return 0;
}

void _Viewer::toggle_camera(bool remember) {
  cameraMode = cameraMode == camera_cab ? camera_chase : camera_cab;
  if (cameraMode == camera_chase && vehicle) chase_camera().reset(camera_subject(), world_camera_probe());
  if (remember) game_settings().cameraMode = cameraMode;
}

void _Viewer::run() {
  KeyState& keys = key_state();
  const GameSettings& settings = game_settings();
  // 1. Look direction.
  step_look_direction(lookDir, lookTick, runCount, keys.action(action_look_left) != 0,
                      keys.action(action_look_right) != 0, cameraMode == camera_cab, FrameStep() < kShortTick);

  // 2. The change-camera key, on the frame it goes down.
  const int cameraKey = keys.action(action_change_camera);
  const bool cameraKeyDown = cameraKey == 1 && !cameraKeyWas;
  cameraKeyWas = cameraKey != 0;
  if ((flags & viewer_camera_toggle) && cameraKeyDown) toggle_camera();

  // 3. Steering coefficients and the outside view after a crash.
  _Car_V* car = physics();
  if (car) {
    car->input.steer_rate = float(int16_t(settings.sens)) / 100.0f;
    car->input.steer_centring = 0.5f;
    // The third coefficient is the strength of the steering assist (the controls' "power").
    car->input.assist_strength = float(int16_t(settings.power)) / 100.0f;
    const uint8_t both = viewer_camera_toggle | viewer_outside_after_crash;
    if (car->parked && (flags & both) == both && cameraMode == camera_cab) {
      cameraMode = camera_outside;
      game_settings().cameraMode = 1;
      chase_camera().reset(camera_subject(), world_camera_probe());
      if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
      if (_Vehicle* v = truck_object()) v->clear_cockpit_view();
    } else if (!car->parked && cameraMode == camera_outside) {
      cameraMode = camera_cab;
      game_settings().cameraMode = 0;
    }
    // 4. The race clock of the debug lines.
    raceClock = double(car->elapsed) * 1000.0;
    // 5. A truck stopped for recovery is put back after a while.
    const float now = AbsoluteTime();
    if (car->parked) {
      if (now < stoppedSince) {
        stoppedSince = now;
        if (flags & viewer_sounds) PlayCabSoundOnce(race_sounds().explosSound, 0.3f);
      }
      const double ticks = 1.0 + std::trunc((now - stoppedSince) * 10.0);
      stoppedTicks = ticks > 100000.0 || ticks < 0 ? 0 : int32_t(ticks);
      if (ticks > 100000.0 || ticks < 0) {
        recover_vehicle();
        if (system) system->set_cursor(system->xres / 2, system->yres / 2);
      }
    } else {
      stoppedSince = 1000000.0f;
      stoppedTicks = 0;
    }
  }

  // 6. The camera.
  if (vehicle && scene) {
    vrNode* room = nullptr;
    const int W = system ? system->xres : scene->width(), H = system ? system->yres : scene->height();
    if (cameraMode != camera_cab) {
      // While the TV camera's shot is the main view the chase camera stands aside, and starts
      // afresh when the shot ends.
      if (const TV_Camera_Task* shot = tv_camera().shot_for_main_view()) {
        camera = shot->camera;
        room = shot->room;
        chase_camera().resetPending = 1;
      } else {
        room = chase_camera().place(camera_subject(), world_camera_probe(), camera, 0.75, scene->frameLength,
                                    scene->frameLength, keys.action(19) != 0, keys.action(20) != 0,
                                    keys.action(21) != 0, keys.action(22) != 0, settings.raceMode == race_trial);
      }
      if (_Vehicle* v = truck_object()) v->clear_cockpit_view();
      headSway = cabView = T_Matrix();
      headBob = 0;
      headLean = T_Vector();
      const ViewRect whole{0, 0, W, H};
      if (!(whole == viewRect)) {
        viewRect = whole;
        scene->setRect(itRect{whole.left, whole.top, whole.right, whole.bottom});
      }
      if (_CabChan* cab = cab_channel()) cab->show_dashboard(true, W, H);
    } else {
      if (_Vehicle* v = truck_object()) v->set_cockpit_view();
      head_sway();
      T_Matrix cab;
      camera = headSway * cab_view_matrix(cab) * eyeOffset * truck_matrix();
      room = FindTreeCollision(truck_space(), truck_matrix().row[3], camera.row[3]);
      if (_CabChan* cab = cab_channel()) cab->show_dashboard(false, W, H);
    }
    if (room) scene->update_viewer_matrix(room, camera);
    T_Matrix::invert(cameraInverse, camera);
    current_camera() = camera;
    current_camera_inverse() = cameraInverse;
    // The boxes choose their collision detail by where they stand from this camera.
    viewer_inv_camera = cameraInverse;
    // The events of the test nodes where the truck stands: checkpoints, the depot, recovery points.
    if (vrNode* space = truck_space()) {
      const T_Vector at = truck_matrix().row[3];
      visit_tests_at_point(space, at, test_node_event, this);
      if (auto* background = static_cast<vrNode*>(findObject(nullptr, "Background_object")))
        visit_tests_at_point(background, at, test_node_event, this);
    }
  }

  // 7. Panel and sounds.
  if (settings.hardware)
    draw_gauges(0, 0);
  else
    update_panel();
  if (flags & viewer_sounds) update_sounds();
  // 8. Every shadow of the set is put far below the world under a light straight down; the objects
  // drawn this frame put theirs back under them, so a shadow whose object is not drawn is not seen.
  if (auto shadow = vehicle_effects().shadow) {
    const T_Vector down(0, 0, -10000.0f);
    shadow(down, down, 0.0, 0.0, 0.0, -2);
  }
  post(1);
}
