// The factories of announced objects.
#include "race/net/remote_objects.h"

#include <cstring>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/task.h"
#include "physics/tech_data.h"
#include "race/net/announcement.h"
#include "race/game_settings.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/net/received_truck.h"
#include "race/start_grid.h"
#include "race/trash_box_maker.h"
#include "race/cockpit/viewer.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/scene_appl.h"

RaceTrashCalls& race_trash_calls() {
  static RaceTrashCalls calls = trash_box_calls();
  return calls;
}

RemoteKindCalls& remote_kind_calls() {
  static RemoteKindCalls calls;
  return calls;
}

Task* make_remote_trash(const RemoteScene& where, const Announcement& a) {
  // Names from a peer or a recording find nodes only, never a sound or an image of that name.
  vrNode* node = scene_find_node(a.ownName);
  if (!node) return nullptr;
  int32_t id = 0;
  if (!parse_anmobj_name(node->name(), id)) return nullptr;
  const AnmobjId parts = split_anmobj_id(id);
  if (parts.cls != 2) return nullptr;
  if (parts.subtype < 0 || parts.subtype >= trash_box_count) {
    char text[160];
    std::snprintf(text, sizeof text, "TrashAOMPConstr(): SubType(=%d) of anmobj(s=%s) is incorrect. (max=%d)",
                  int(parts.subtype), node->name(), int(trash_box_count + 1));
    warn_log(text, 0);
    return nullptr;
  }
  RaceTrashCalls& calls = race_trash_calls();
  if (!calls.make_trash_box) return nullptr;
  // The copy takes the announced identifiers while it is built.
  received_object_base() = a.baseId;
  Task* box = calls.make_trash_box(where.scene, node, parts.subtype, 1, &a.placement);
  received_object_base() = -1;
  if (box && where.replayScene && calls.clear_collision_flag) calls.clear_collision_flag(box, 4);
  return box;
}

vrNode* announced_room(vrSceneAppl* scene, const Announcement& a) {
  if (vrNode* node = scene_find_node(a.nodeName)) return node;
  // Each colour depth has a scene file of its own whose rooms are named otherwise: a recording
  // made in another depth names rooms this scene lacks. The room is the one that holds the
  // announced place, walked to from where the scene's camera starts.
  vrNode* start = scene ? scene->viewer_room() : nullptr;
  if (!start || !a.nodeName[0]) return nullptr;
  T_Matrix camera;
  scene->camera_matrix(camera);
  return FindTreeCollision(start, camera.row[3], a.placement.row[3]);
}

Task* make_remote_object(const RemoteScene& where, const Announcement& a) {
  vrNode* node = announced_room(where.scene, a);
  RaceTruckMaker& maker = race_truck_maker();
  if (maker.model_class_name && maker.make_received) {
    for (int i = 0; i < tech_model_count; ++i) {
      const char* name = maker.model_class_name(i);
      if (!name || std::strcmp(name, a.className) != 0) continue;
      RaceTruck* truck = maker.make_received(where.scene, i, node, a);
      // A truck past the moving items' limit is refused (the announcement comes from outside).
      if (!truck) return nullptr;
      if (!truck->task()->manager) where.scene->tasks.add(truck->task());
      const GameSettings& s = game_settings();
      if (s.raceMode == race_night_city) truck->set_lamp(0, 1), truck->set_lamp(1, 1);
      if (s.weather) truck->set_lamp(1, 1), truck->set_lamp(2, 1);
      truck->task()->post_restart(1);
      return truck->task();
    }
  }
  if (const RemoteKindCalls& kinds = remote_kind_calls(); kinds.make_copy)
    if (Task* made = kinds.make_copy(where, a)) return made;
  _Viewer* viewer = current_viewer();
  RaceWorldCalls& world = race_world_calls();
  if (viewer && !viewer->trafficLight && std::strcmp(a.className, "Traffic_Light") == 0 &&
      world.make_traffic_light_copy) {
    Task* light = world.make_traffic_light_copy(where.scene, a.baseId);
    if (!light) return nullptr;
    viewer->trafficLight = light;
    if (!light->manager) where.scene->tasks.add(light);
    if (where.raceScene && world.set_light_starts_race) world.set_light_starts_race(light, 1, 1);
    if (world.reset_light_phases) world.reset_light_phases(light);
    return light;
  }
  return nullptr;
}
