// The truck's thrown dirt and sparks, shared with the other stations and the recording.
#include "world/effects/thrown_objects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/name_registry.h"
#include "physics/sim_time.h"
#include "race/net/announcement.h"
#include "race/net/net_bases.h"
#include "race/net/remote_objects.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

namespace {

constexpr int32_t kPriority = 100;
constexpr int kFrames = 5;
// The dirt grows to 2.2 times its node (the truck's rate).
constexpr float kLargestRate = 2.2f;

const char* room_name(const vrNode* room) { return room && room->name() ? room->name() : ""; }
float radius_of(const vrNode* node) { return node ? node->sphere.radius : 1.0f; }

// The scene whose tasks run the truck, when it is a scene with networked objects.
MPAppl* truck_scene(const _Vehicle& truck) {
  MPAppl* found = nullptr;
  for_each_net_scene([&](NetAppl& s) {
    if (!found && truck.Task::manager == &s.tasks) found = dynamic_cast<MPAppl*>(&s);
  });
  return found;
}

// The scene to announce a new object in: none when it would announce it but has no slot left (an
// object then stays this station's own rather than end the program).
MPAppl* sharing_scene(MPAppl* scene) {
  if (!scene || !scene->shares_objects() || scene->replaying()) return scene;
  const bool free = std::find(std::begin(scene->slots), std::end(scene->slots), 0) != std::end(scene->slots);
  return free ? scene : nullptr;
}

ThrownDirt* make_dirt(_Vehicle& truck, vrNode* thrown, vrNode* room, const T_Matrix& start) {
  auto* dirt = new _SlipDirt(sharing_scene(truck_scene(truck)), thrown, room, start);
  // The truck owns it, not the scene's tasks: it goes when the wheel grips.
  dirt->Task::detach();
  return dirt;
}

bool make_sparks(_Vehicle& truck, vrNode* explosion, vrNode* room, const T_Matrix& at) {
  auto* sparks = new _Sparks(sharing_scene(truck_scene(truck)), explosion, room, at);
  if (!sparks->Task::manager) {
    // Nothing would ever step it.
    if (!truck.Task::manager) {
      delete sparks;
      return false;
    }
    truck.Task::manager->add(sparks);
  }
  sparks->start();
  return true;
}

// Every thrown object alive, the owners' and the copies.
std::vector<_MPObject*>& thrown_alive() {
  static auto* alive = new std::vector<_MPObject*>();
  return *alive;
}
void forget(_MPObject* o) { std::erase(thrown_alive(), o); }

// A world part leaves: a thrown object that hangs in one of its rooms comes out of it (the truck's
// next frame, or the owner's next record, puts it into a room that stays).
void leave_leaving_room(vrNode* room) {
  for (_MPObject* o : thrown_alive()) {
    vrNodeCall* call = o;
    if (call->parent && call->parent->getRoot() == room) call->detach();
    if (o->_MotionObject::room == room) o->_MotionObject::room = nullptr;
  }
}

T_Matrix rz_quarter() {
  T_Matrix rz;
  T_Matrix::rotation_z(rz, -1.5707964f);
  return rz;
}

}  // namespace

_SlipDirt::_SlipDirt(MPAppl* scene, vrNode* thrown, vrNode* room, T_Matrix start)
    : _MPObject(scene, room, thrown, kPriority, radius_of(thrown), 0, start, kByNode, nullptr,
                {kClassName, room_name(room), thrown ? thrown->name() : nullptr}, 0),
      radius_(radius_of(thrown)) {
  thrown_alive().push_back(this);
  place(start);
}

_SlipDirt::_SlipDirt(MPAppl* scene, vrNode* thrown, vrNode* room, T_Matrix start, int32_t base)
    : _MPObject(scene, room, thrown, kPriority, radius_of(thrown), 0, start, kByNode, base),
      radius_(radius_of(thrown)) {
  thrown_alive().push_back(this);
  // The announcement holds the wheel's placement: turned as the owner's is until its records come.
  _MotionObject::place(rz_quarter() * start);
  // The owner's records hold its scale: the copy's sphere takes the largest.
  vrNodeCall::sphere.radius = radius_ * kLargestRate;
}

_SlipDirt::~_SlipDirt() { forget(this); }

void _SlipDirt::place(const T_Matrix& M) {
  const T_Matrix placement = localMatrix * rz_quarter() * M;
  _MotionObject::place(placement);
}

void _SlipDirt::set_rate(float r) {
  rate = r;
  T_Matrix::scaling(localMatrix, T_Vector(r, r, r));
  // The node's sphere is tested in the placed frame, which the scale does not reach.
  vrNodeCall::sphere.radius = radius_ * std::max(r, 1.0f);
}

void _SlipDirt::rehome(vrNode* room) {
  vrNodeCall* call = this;
  if (room == _MotionObject::room && call->parent) return;
  call->detach();
  _MotionObject::room = room;
  if (room) room->placeNode(call);
}

_Sparks::_Sparks(MPAppl* scene, vrNode* explosion, vrNode* room, T_Matrix at)
    : _MPObject(scene, room, explosion, kPriority, radius_of(explosion), 0, at, kByNode, nullptr,
                {kClassName, room_name(room), explosion ? explosion->name() : nullptr}, 0) {
  thrown_alive().push_back(this);
  explodeKey = static_cast<vrNode*>(findObject(nullptr, "ExplodeKey"));
}

_Sparks::_Sparks(MPAppl* scene, vrNode* explosion, vrNode* room, T_Matrix at, int32_t base)
    : _MPObject(scene, room, explosion, kPriority, radius_of(explosion), 0, at, kByNode, base) {
  thrown_alive().push_back(this);
  explodeKey = static_cast<vrNode*>(findObject(nullptr, "ExplodeKey"));
}

_Sparks::~_Sparks() { forget(this); }

void _Sparks::start() {
  startTime = car_absolute_time();
  if (!explodeKey) {
    if (!remote) ExplosionState = 0;
    return;
  }
  post_restart(1);
}

void _Sparks::run() {
  if (runCount >= kFrames) {
    if (remote) {
      // Its owner's removal takes it; a replay that goes back shows it again.
      SetHideNode(this, 1);
      return;
    }
    ExplosionState = 0;
    post_delete(1);
    return;
  }
  frame = runCount;
  post(1);
}

int _Sparks::render(uint32_t flags, vrRenderContext* context) {
  set_case_child(explodeKey, frame);
  return vrNodeCall::render(flags, context);
}

Task* make_thrown_copy(const RemoteScene& where, const Announcement& a) {
  const bool dirt = std::strcmp(a.className, _SlipDirt::kClassName) == 0;
  const bool sparks = std::strcmp(a.className, _Sparks::kClassName) == 0;
  auto* scene = dynamic_cast<MPAppl*>(where.scene);
  if ((!dirt && !sparks) || !scene) return nullptr;
  // The shown node's name comes from outside: only the nodes these objects show are taken.
  const bool shows = dirt ? std::strcmp(a.ownName, "Throw") == 0 || std::strcmp(a.ownName, "Throw6") == 0
                          : std::strcmp(a.ownName, "explosion") == 0;
  vrNode* shown = shows ? scene_find_node(a.ownName) : nullptr;
  if (!shown) return nullptr;
  vrNode* room = announced_room(where.scene, a);
  if (dirt) return new _SlipDirt(scene, shown, room, a.placement, a.baseId);
  auto* flash = new _Sparks(scene, shown, room, a.placement, a.baseId);
  flash->start();
  return flash;
}

void install_thrown_objects() {
  ThrownObjectMakers& makers = thrown_object_makers();
  makers.dirt = make_dirt;
  makers.sparks = make_sparks;
  remote_kind_calls().make_copy = make_thrown_copy;
  add_room_teardown(leave_leaving_room);
}
