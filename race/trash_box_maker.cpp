// Trash boxes from the scene's animated-object nodes: the call node names the kind's model and the
// space that places it; the box takes the node's place in its room and the node stays out of sight.
// A world part's boxes come with the part and go before it (the trash box's own rule): they stand
// in its rooms and call its models.
#include "race/trash_box_maker.h"

#include <algorithm>

#include "collision/trash_box.h"
#include "engine/diagnostics.h"
#include "engine/task.h"
#include "physics/tech_data.h"
#include "race/game_appl.h"
#include "race/race_scene.h"
#include "race/start_grid.h"
#include "race/cockpit/viewer.h"
#include "scene/node_access.h"
#include "scene/node_call.h"
#include "scene/scene_appl.h"

namespace {

Task* make_trash_box(vrSceneAppl* scene, vrNode* node, int kind, int, const T_Matrix* placement) {
  if (!node || node->nodeType() != NT_CALL) return nullptr;
  auto* call = static_cast<vrNodeCall*>(node);
  // The room the node stands in holds the box; the node's placing space gives the station's own box
  // its pose (a node placed by anything but a space node stops with the accessor's fatal error).
  vrNode* room = node->getRoot();
  T_Matrix pose;
  if (placement) pose = *placement;
  else GetRelSpace(call->space, pose);
  _TrashBox* box = placement ? _TrashBox::construct_receiver(node->name(), call->called, room, pose, kind)
                             : _TrashBox::construct_sender(node->name(), call->called, room, pose, kind);
  if (!box) return nullptr;
  // From now on the box draws the model and collides; the node would be a second, fixed copy.
  SetHideNode(node, 1);
  if (scene && !box->manager) scene->tasks.add(box);
  box->post_restart(1);
  return box;
}

void clear_collision_flag(Task* box, int flag) { static_cast<_TrashBox*>(box)->clear_collision_flag(flag); }

// A world part joins the race under way: its boxes, made by the race scene.
void make_joining_room_boxes(vrNode* room) {
  _ViewAppl* scene = race_scene();
  if (scene && current_viewer()) make_station_trash_boxes(scene, room);
}

// A node of a module the scene holds; a world part still loading has registered its names but
// not yet resolved them (its call nodes have no space yet), and joins later.
bool in_scene(const vrSceneAppl* scene, const vrNode* node) {
  if (!scene) return true;
  for (const auto& m : scene->modules)
    if (m.get() == node->owner) return true;
  return false;
}

}  // namespace

RaceTrashCalls trash_box_calls() {
  RaceTrashCalls calls;
  calls.make_trash_box = make_trash_box;
  calls.clear_collision_flag = clear_collision_flag;
  return calls;
}

void make_station_trash_boxes(vrSceneAppl* scene, vrNode* room) {
  add_room_setup(make_joining_room_boxes);
  vrNetSysAppl* sys = game_application();
  const int stations = sys ? std::max(sys->stationCount, 1) : 1;
  const int station = sys ? sys->stationIndex : 0;
  RaceTrashCalls& calls = race_trash_calls();
  int32_t cursor = -1;
  int n = 0;
  while (vrNode* node = next_anmobj(cursor)) {
    if (n++ % stations != station) continue;
    if (room ? node->getRoot() != room || node->hidden() : !in_scene(scene, node)) continue;
    const AnmobjId id = split_anmobj_id(cursor);
    if (id.cls != 2) continue;
    if (id.subtype < 0 || id.subtype >= trash_box_count)
      FatalErrorf("SubType(=%d) of anmobj(s=%s) is incorrect. (max=%d)", int(id.subtype), node->name(),
                  int(trash_box_count + 1));
    if (calls.make_trash_box) calls.make_trash_box(scene, node, id.subtype, 1, nullptr);
  }
}
