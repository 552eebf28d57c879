// The viewer task: attaching a truck, the camera behind it and the events at its place.
#include "race/viewer.h"

#include "engine/diagnostics.h"
#include "physics/car_v.h"
#include "race/game_settings.h"
#include "race/key_state.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"

namespace {

// Each tick the viewer task asks the attached truck for a camera pose and room, gives both to the
// scene, then walks the test nodes at the truck's body position. The walk hands each record to
// this callback, whose user pointer must be the viewer; on_test_node passes it on to the race's
// scene_event. Attaching a truck also decides the start pose and model number, so it has to come
// before a tick can do anything useful.
void test_node_event(const vrEventRecord* record, void* user) {
  if (record) static_cast<_Viewer*>(user)->on_test_node(*record);
}

}  // namespace

_Viewer*& current_viewer() {
  static _Viewer* viewer = nullptr;
  return viewer;
}

_Viewer::_Viewer(int32_t priority, vrSceneAppl* scene_, vrSysAppl* system_)
    : Task(priority), scene(scene_), system(system_) {
  if (scene) {
    scene->camera_matrix(startPose);
    startSpace = scene->viewer ? static_cast<vrNode*>(scene->viewer->firstObject) : nullptr;
  }
}

_Viewer::~_Viewer() {
  // Another viewer may have been registered since, so only this one's own entry is cleared.
  if (current_viewer() == this) current_viewer() = nullptr;
}

void _Viewer::detach_vehicle() {
  if (!vehicle) return;
  vehicle->set_attached_to_viewer(0);
  vehicle = nullptr;
  model = 0;
}

void _Viewer::attach_vehicle(RaceTruck* truck) {
  // The old truck is told to let go before the new one is marked, even when both are the same
  // truck.
  detach_vehicle();
  if (!truck) FatalError("_Viewer::attach_vehicle(): veh==NULL");
  vehicle = truck;
  truck->set_attached_to_viewer(1);
  if (_Car_V* car = truck->physics()) {
    model = car->tech_index;
    // With a physics model the start place moves to the car's own; without one it stays as it was.
    startSpace = car->space_node;
    startPose = car->body_matrix;
    car->set_mode(3);
    car->set_AutoGear(game_settings().autgb);
  } else {
    model = truck->model();
  }
}

void _Viewer::control() {
  if (vehicle) vehicle->control(key_state());
}

int _Viewer::on_test_node(const vrEventRecord& record) {
  // A record without values reports 0.
  const int32_t value = record.count > 0 && !record.values.empty() ? int32_t(record.values[0]) : 0;
  if (race_world_calls().scene_event) return race_world_calls().scene_event(int32_t(record.word0), value);
  return 0;
}

void _Viewer::run() {
  if (vehicle && scene) {
    T_Matrix pose;
    vrNode* room = nullptr;
    // If the truck gives no pose or room the camera stays where it was, and the tests below still
    // run.
    if (vehicle->camera(pose, room) && room) scene->update_viewer_matrix(room, pose);
    // The events of the test nodes where the truck stands: checkpoints, the depot, the world's end.
    if (_Car_V* car = vehicle->physics(); car && car->space_node)
      visit_tests_at_point(car->space_node, car->body_matrix.row[3], test_node_event, this);
  }
  post(1);
}
