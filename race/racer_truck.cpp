// The computer-driven rival as the race's truck: the truck object under the racer's driving, its
// glide through the truck's reference pose, its driver record, and the race's state the racers read.
#include "race/racer_truck.h"

#include <algorithm>
#include <memory>
#include <new>

#include "collision/contact_queries.h"
#include "engine/application.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/race_clock.h"
#include "race/recovery_points.h"
#include "race/cockpit/viewer.h"
#include "scene/module.h"
#include "scene/node.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "scene/world_part.h"
#include "vehicle/vehicle_nodes.h"

namespace {

// The moving box's contact bits: a contact in its last move, woken by another box, a hinged object.
constexpr uint32_t kBoxContact = 1, kBoxWoken = 2, kBoxHinge = 4;
// The driver's stuck watch: bits it backs out on after 5 s, and the bit it waits 15 s for.
constexpr uint32_t kStuckSoon = 0x08, kStuckLate = 0x10;

// The box clears its word after each frame; the copy of the last move's bits stays. A hit in the
// move counts for the quick back-out, being pushed by another box for the slow one.
uint32_t racer_contact_flags(uint32_t box) {
  uint32_t flags = box & kBoxHinge;
  if (box & kBoxContact) flags |= kStuckSoon;
  if (box & kBoxWoken) flags |= kStuckLate;
  return flags;
}

// The player's put-back: the first free place on the road at the pose or behind it, the truck's
// whole footprint clear of other objects.
bool put_truck_back(_Vehicle* box, _Car_V* car, vrNode* space, const T_Matrix& pose) {
  RecoveryPoints at;
  at.count = 1;
  at.points[0] = at.bestPoint = pose.row[3];
  at.directions[0] = at.bestDirection = pose.row[1];
  at.space = space;
  vrNode* placed = nullptr;
  T_Matrix where;
  return ::put_back_on_road(box, car, at, placed, where) == 0;
}

struct PartRequest {
  vrSceneAppl* scene;
  RacerTruck* racer;
};

// The request records ahead of a door name the world part behind it.
void request_part(const vrEventRecord* record, void* request) {
  auto* r = static_cast<PartRequest*>(request);
  char name[32];
  if (record && r->scene->loaderThread && module_request_name(*record, name)) r->racer->ask_for(name);
}

}  // namespace

RacerTruck::RacerTruck(_Car_V* physics, int maskSet, vrSceneAppl* scene)
    : VehicleTruck(physics, maskSet), AIVehicle(physics, RacerRecord{}, -1), scene_(scene) {}

bool RacerTruck::holds_part(const vrModule* part) const {
  // A rival parked where it asks for a part would otherwise have it loaded again each time the
  // viewer's next load dropped it, and the viewer's part dropped by each of its own.
  return VehicleTruck::holds_part(part) || asks_for(part->name);
}

bool RacerTruck::asks_for(const std::string& part) const {
  return std::find(asked_.begin(), asked_.end(), part) != asked_.end();
}

void RacerTruck::ask_for(const char* part) {
  // Noted before the request: the load it starts makes room by dropping parts, and this one must
  // not be among them.
  if (!asks_for(part)) asked_.emplace_back(part);
  if (scene_ && scene_->loaderThread) scene_->loaderThread->post(part);
}

void RacerTruck::run() {
  refresh_racer_game();
  // While gliding the physics model is not stepped: the driver reads the truck's own pose. The
  // model keeps the room its body stands in (the truck's node may lie behind a door in another).
  if (kinematic && carv) {
    if (!carv->space_node) carv->space_node = item_space;
    carv->body_matrix = matrix;
    carv->body_matrix_inv = inv_matrix;
    carv->velocity = velocity;
    carv->speed_forward = dot(velocity, matrix.row[1]);
    carv->speed_abs = carm::len(velocity);
  }
  // Far from the viewer the racer asks for the world parts ahead itself.
  asked_.clear();
  PartRequest request{scene_, this};
  if (scene_ && item_space) visit_tests_at_point(item_space->getRoot(), matrix.row[3], request_part, &request);
  AIVehicle::run();
  if (removed && manager) {
    // A zone took the racer out of the race: it leaves the race's lists now and goes a tick later.
    race_vehicles().remove(this);
    if (CareerGame* game = current_game().get(); game && racerIndex >= 0 && racerIndex < kCareerSlots)
      if (game->players[racerIndex].vehicle == this) game->players[racerIndex].vehicle = nullptr;
    cancel_requests();
    post_delete(1);
  }
}

void RacerTruck::run_truck_frame() { _Vehicle::run(); }

int RacerTruck::move(float dt, uint32_t flags) {
  if (controlMode != 2) return _Vehicle::move(dt, flags);
  set_pose(carv && carv->space_node ? carv->space_node : item_space, newMatrix);
  store_state();
  return 0;
}

void RacerTruck::set_control_mode(int mode) {
  // Taken over by the model again, the body stays in the room the glide brought it to.
  vrNode* bodyRoom = carv ? carv->space_node : nullptr;
  _Vehicle::set_control_mode(mode);
  if (mode == 1 && carv && bodyRoom) carv->space_node = carv->space_node_start = bodyRoom;
  // A gliding truck only needs the cheap collision.
  if (mode == 2) set_Box_Collision_Detail(1);
}

void RacerTruck::follow_reference(const T_Matrix& pose) {
  const T_Vector from = matrix.row[3];
  T_Matrix target = pose;
  if (vrNode* room = carv ? carv->space_node : item_space) {
    vrCollision trace;
    const uint32_t hit = WalkTreeForContact(room, from, pose.row[3], trace);
    const bool entered = (hit & HIT_ROOM) && trace.room;
    if (trace.moduleName[0] && !entered) {
      // A door into a world part not yet in place: wait at it while the part loads.
      ask_for(trace.moduleName);
      target = matrix;
    } else if (carv && entered) {
      carv->space_node = trace.room;
    }
  }
  // The reference pose is where the truck's body stands; the frame's new pose takes the settle
  // point off again.
  setup.start_pose = carm::translation(settleReference) * target;
  const float dt = car_frame_step();
  if (dt > 0) set_velocity((target.row[3] - from) * (1.0f / dt));
}

void RacerTruck::hand_back(const T_Vector& v) {
  set_velocity(v);
  set_angular_velocity(T_Vector());
  set_detail_mode(3);
}

uint32_t RacerTruck::contact_flags() const { return racer_contact_flags(uint32_t(net_contact_flags)); }

int32_t RacerTruck::blocking_racer() const {
  auto* self = const_cast<RacerTruck*>(this);
  if (auto* other = dynamic_cast<RacerTruck*>(self->find_touching_neighbour())) return other->racerIndex;
  return -1;
}

bool RacerTruck::attached() const { return const_cast<RacerTruck*>(this)->find_touching_neighbour() != nullptr; }

bool RacerTruck::put_back_on_road(vrNode* space, const T_Matrix& pose) {
  return put_truck_back(this, carv, space, pose);
}

void RacerTruck::set_start_permission(int on) {
  VehicleTruck::set_start_permission(on);
  if (on) {
    start();
  } else {
    driveMode = 0;
    raceState = 0;
  }
}

void RacerTruck::set_racer_index(int index) {
  racerIndex = index;
  setup.driverSlot = index;
  record = RacerRecord{};
  record.index = index;
  CareerGame* game = current_game().get();
  if (!game || index < 0 || index >= kCareerSlots) return;
  CareerPlayer& p = game->players[index];
  record = RacerRecord{&p.lastCheckpoint, &p.lapsToGo, &p.finishTime, &p.flags, p.index};
}

RaceTruck* make_racer_truck(vrSceneAppl* scene, const RacerStart& start) {
  auto* car = new (std::nothrow) _Car_V(start.room, start.pose, start.model);
  if (!car) return nullptr;
  car->set_mode(3);
  car->set_AutoGear(start.automaticGearbox);
  auto* truck = new (std::nothrow) RacerTruck(car, start.pictureSet, scene);
  if (!truck) delete car;
  return truck;
}

void refresh_racer_game() {
  RacerGame& g = racer_game();
  const GameSettings& s = game_settings();
  g.raceMode = s.raceMode;
  g.networkKind = s.gameKind == game_single ? 0 : 1;
  if (const CareerGame* game = current_game().get()) {
    g.humanCount = game->humanCount;
    // The rivals' finishes on the player's clock, from the same start reading.
    g.raceStartTime = game->startStamp;
  }
  g.clock = [] { return race_clock_ms() / 1000.0; };
  g.viewerTruck = nullptr;
  if (_Viewer* viewer = current_viewer()) {
    if (viewer->vehicle) g.viewerTruck = viewer->vehicle->physics();
    if (viewer->scene) {
      T_Matrix camera;
      viewer->scene->camera_matrix(camera);
      g.camera = camera.row[3];
    }
  }
  g.viewed.clear();
  if (g.networkKind != 0)
    for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
      if (v->attached_to_viewer) g.viewed.push_back({v->matrix.row[3], v->velocity});
  g.trucks.clear();
  const RaceVehicles& vehicles = race_vehicles();
  for (int i = 0; i < vehicles.count; ++i)
    if (_Car_V* car = vehicles.list[i] ? vehicles.list[i]->physics() : nullptr) g.trucks.push_back(car);
}

namespace {

// The computer's driver on the player's truck: its decisions and the model's step, no glide and no
// laps of its own (the referee counts the player's); once the referee has counted the last one it
// drives on to the player's bay of the depot as a finished rival does, and stops there.
class PlayerDriver : public AIVehicle {
 public:
  PlayerDriver(RaceTruck* truck_, _Car_V* model_, int32_t slot)
      : AIVehicle(model_, RacerRecord{}, slot), truck(truck_) {}
  uint32_t contact_flags() const override {
    const auto* box = dynamic_cast<const _Vehicle*>(truck);
    return box ? racer_contact_flags(uint32_t(box->net_contact_flags)) : 0;
  }
  bool put_back_on_road(vrNode* space, const T_Matrix& pose) override {
    auto* box = dynamic_cast<_Vehicle*>(truck);
    return box && put_truck_back(box, model, space, pose);
  }
  RaceTruck* truck;
  bool started = false;
};

std::unique_ptr<PlayerDriver>& player_driver() {
  // Never destroyed: a race still open at exit deletes the player's truck, and with it this driver,
  // from the application's own static destructor, which may run after a static here would be gone.
  static auto* driver = new std::unique_ptr<PlayerDriver>;
  return *driver;
}

}  // namespace

bool& computer_drives_player() {
  static bool on = false;
  return on;
}

void forget_player_driver(const RaceTruck* truck) {
  std::unique_ptr<PlayerDriver>& driver = player_driver();
  if (driver && driver->truck == truck) driver.reset();
}

void drive_player_by_computer(RaceTruck* truck, bool released) {
  std::unique_ptr<PlayerDriver>& driver = player_driver();
  _Car_V* model = truck ? truck->physics() : nullptr;
  if (!model) {
    driver.reset();
    return;
  }
  const CareerGame* game = current_game().get();
  const int32_t slot = game ? game->ownIndex : -1;
  if (!driver || driver->truck != truck || driver->model != model || driver->racerIndex != slot) {
    driver.reset();
    driver = std::make_unique<PlayerDriver>(truck, model, slot);
  }
  refresh_racer_game();
  // The viewer's keys write the digital controls; the driver writes the analog ones.
  model->input.analog_pedals = 1;
  model->input.analog_steering = 1;
  // Started once, at the green light: a race state back at 0 is the stop at the route's end.
  if (released && !driver->started) {
    driver->started = true;
    driver->start();
  }
  const CareerPlayer* own = game && slot >= 0 && slot < kCareerSlots ? &game->players[slot] : nullptr;
  if (own && (own->flags & player_finished) && driver->raceState == 1) driver->finish();
  driver->keep_on_road();
}
