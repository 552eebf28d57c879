// The circuit's world parts in a race with one rival, in process: a part is not dropped while a
// truck's node still hangs in one of its rooms, nor while a rival stands where it asks for it (which
// made two parts load and drop each other every few frames, the viewer asking for one and the parked
// rival for the other); what hangs in a leaving part's rooms comes out of them first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "collision/trash_box.h"
#include "world/effects/thrown_objects.h"
#include "world/effects/tyre_tracks.h"
#include "race/net/announcement.h"
#include "race/participants.h"
#include "race/race_scene.h"
#include "race/racer_truck.h"
#include "race/replay_scene.h"
#include "race/recording.h"
#include "race/cameras/tv_camera.h"
#include "race/net/received_truck.h"
#include "race/game_settings.h"
#include "race/net/remote_objects.h"
#include "race_fixture.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/roads/room_roads.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"
#include "scene/world_part.h"
#include "vehicle/thrown_dirt.h"
#include "vehicle/vehicle_seams.h"

namespace {

constexpr const char* kNearPart = "circuit\\circ_05";  // the part the grid's camera asks for
constexpr const char* kFarPart = "circuit\\circ_08";

class WorldPartKeep : public RaceFixture {
 protected:
  void start_with_one_rival() {
    std::stringstream ini;
    ini << std::ifstream("truck.ini").rdbuf();
    std::ofstream("truck.ini", std::ios::trunc) << test_world::with_ini_keys(ini.str(), {"aicar=1"});
    start();
    ASSERT_EQ(race_vehicles().count, 2);
    rival = dynamic_cast<RacerTruck*>(race_vehicles().list[1]);
    ASSERT_NE(rival, nullptr);
  }
  static vrModule* part(const char* name, vrSceneAppl* scene = nullptr) {
    for (auto& m : (scene ? scene : race_scene())->modules)
      if (m && m->name == name) return m.get();
    return nullptr;
  }
  // Runs frames until the part is in place (false after the limit).
  bool frames_until_placed(const char* name, int limit, vrSceneAppl* scene = nullptr) {
    for (int f = 0; f < limit; ++f) {
      if (part(name, scene)) return true;
      frame();
    }
    return part(name, scene) != nullptr;
  }
  static vrNode* first_room(vrModule* m) {
    for (vrNode* n = m->roots; n; n = n->nextNode())
      if (n->nodeType() == NT_ROOM) return n;
    return nullptr;
  }
  // The request record in the scene's own rooms that asks for a part: where a truck standing asks
  // for it.
  static vrNodeEvent* request_for(const char* name) {
    vrNodeEvent* found = nullptr;
    race_scene()->modules.front()->forEachRoot([&](vrNode* n) {
      char asked[32];
      if (!found && n->nodeType() == NT_EVENT && module_request_name(static_cast<vrNodeEvent*>(n)->parameters, asked) &&
          std::strcmp(asked, name) == 0)
        found = static_cast<vrNodeEvent*>(n);
      return 0;
    });
    return found;
  }
  RacerTruck* rival = nullptr;
};

TEST_F(WorldPartKeep, APartStaysWhileATrucksNodeHangsInItsRoom) {
  start_with_one_rival();
  ASSERT_TRUE(frames_until_placed(kNearPart, 200));
  vrModule* near = part(kNearPart);
  vrNode* room = first_room(near);
  ASSERT_NE(room, nullptr);
  // The rival's centre is in the scene's own room, its node already behind the door (as a truck
  // whose model's origin has passed it hangs): the load of another part must not take this one,
  // which would delete the truck with the room.
  ASSERT_NE(rival->item_space->getRoot()->owner, near);
  rival->attach_to_space(rival->matrix, room);
  race_scene()->loaderThread->post(kFarPart);
  EXPECT_EQ(part(kNearPart), near);
  rival->attach_to_space(rival->matrix, rival->item_space);
}

TEST_F(WorldPartKeep, ARivalStandingWhereItAsksForAPartKeepsItAgainstTheViewersLoads) {
  start_with_one_rival();
  ASSERT_TRUE(frames_until_placed(kNearPart, 200));
  // The rival stands (held by the start light) where it asks for the far part.
  vrNodeEvent* request = request_for(kFarPart);
  ASSERT_NE(request, nullptr);
  T_Matrix at = rival->matrix;
  at.row[3] = request->surface.centre;
  vrNode* room = request->getRoot();
  rival->set_pose(room, at);
  rival->carv->set_matrix(room, at);
  ASSERT_TRUE(frames_until_placed(kFarPart, 200));
  EXPECT_TRUE(rival->asks_for(kFarPart));
  // Both parts stay: the viewer's part comes back once and then no door is linked or cleared again.
  ASSERT_TRUE(frames_until_placed(kNearPart, 200));
  const uint64_t doors = world_part_door_changes();
  for (int f = 0; f < 150; ++f) frame();
  EXPECT_NE(part(kNearPart), nullptr);
  EXPECT_NE(part(kFarPart), nullptr);
  EXPECT_EQ(world_part_door_changes(), doors);
}

TEST_F(WorldPartKeep, ABoxWhoseNodeHangsInALeavingPartGoesWithIt) {
  start_with_one_rival();
  ASSERT_TRUE(frames_until_placed(kNearPart, 200));
  vrModule* near = part(kNearPart);
  // A box of the scene's own rooms whose node has passed into the part's room: the part's rooms
  // hold it, so it goes before them (else the part's deletion would free it under the box list).
  _TrashBox* box = nullptr;
  for (_MovingBox* b = _MovingBox::first_box(); b && !box; b = b->next_box())
    if (auto* t = dynamic_cast<_TrashBox*>(b); t && t->item_space && t->item_space->getRoot()->owner != near)
      box = t;
  ASSERT_NE(box, nullptr);
  box->attach_to_space(box->matrix, first_room(near));
  run_room_teardowns(near);
  for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box()) EXPECT_NE(b, box);
}


// A world part that leaves while thrown objects hang in its rooms: a truck's dirt (a wheel behind
// the door), a flash of its hit there and another station's dirt copy all come out of the part's
// rooms before the loader frees them, and the race runs on (the truck's next frame puts its dirt
// where it is, the flash runs out, the copy waits for its owner's records).
TEST_F(WorldPartKeep, ThrownObjectsInALeavingPartsRoomsComeOutOfThem) {
  // No rival: one standing on the grid would ask for the near part and keep it.
  std::stringstream ini;
  ini << std::ifstream("truck.ini").rdbuf();
  std::ofstream("truck.ini", std::ios::trunc) << test_world::with_ini_keys(ini.str(), {"aicar=0"});
  start();
  _Vehicle* truck = current_viewer()->truck_object();
  ASSERT_NE(truck, nullptr);
  ASSERT_TRUE(frames_until_placed(kNearPart, 200));
  vrModule* near = part(kNearPart);
  vrNode* room = first_room(near);
  ASSERT_NE(room, nullptr);
  RoadList* roads = room_road_list(room);
  ASSERT_TRUE(roads && roads->first);
  const T_Vector at = roads->first->point(0) + T_Vector{0, 0, 0.5f};
  ASSERT_EQ(truck->room_holding(at), room);
  const auto in_part = [&](vrNodeCall* call) { return call->parent && call->parent->getRoot()->owner == near; };

  // The truck's own: its hit's flash at a contact in the room, the dirt of its wheel 0 there.
  truck->moveContactPoint = at;
  truck->start_explosion();
  _Sparks* flash = nullptr;
  for (Element* e = race_scene()->tasks.tasks; e && !flash; e = e->next) flash = dynamic_cast<_Sparks*>(e);
  ASSERT_NE(flash, nullptr);
  vrNode* thrown = scene_find_node("Throw") ? scene_find_node("Throw") : scene_find_node("Throw6");
  ASSERT_NE(thrown, nullptr);
  T_Matrix M = truck->matrix;
  M.row[3] = at;
  truck->dirt[0] = thrown_object_makers().dirt(*truck, thrown, room, M);
  truck->dirt[0]->rehome(room);
  auto* dirt = dynamic_cast<_SlipDirt*>(truck->dirt[0]);
  ASSERT_NE(dirt, nullptr);
  // Another station's dirt, announced in that room.
  Announcement a;
  std::strcpy(a.className, _SlipDirt::kClassName);
  std::strcpy(a.nodeName, room->name());
  std::strcpy(a.ownName, thrown->name());
  a.placement = M;
  a.baseId = 60000;
  auto* copy = dynamic_cast<_SlipDirt*>(make_thrown_copy(RemoteScene{race_scene(), true, false}, a));
  ASSERT_NE(copy, nullptr);
  if (!copy->Task::manager) race_scene()->tasks.add(copy);
  for (vrNodeCall* call : {static_cast<vrNodeCall*>(flash), static_cast<vrNodeCall*>(dirt), static_cast<vrNodeCall*>(copy)})
    ASSERT_TRUE(in_part(call));

  // The viewer asks for a far part: the near one, which no truck stands in, leaves.
  race_scene()->loaderThread->post(kFarPart);
  ASSERT_EQ(part(kNearPart), nullptr) << "the part did not leave";
  for (_MPObject* o : {static_cast<_MPObject*>(flash), static_cast<_MPObject*>(dirt), static_cast<_MPObject*>(copy)}) {
    EXPECT_EQ(static_cast<vrNodeCall*>(o)->parent, nullptr);
    EXPECT_EQ(o->_MotionObject::room, nullptr);
  }
  // The part is freed by the loader's next load; the objects run on without it.
  ASSERT_TRUE(frames_until_placed(kFarPart, 400));
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_EQ(ExplosionState, 0) << "the flash did not run out";
}

// A wheel's mark still growing in a room of a part that leaves goes with the room: the wheel
// starts a new mark instead of stretching the one the part's deletion frees.
TEST_F(WorldPartKeep, AWheelsGrowingMarkInALeavingPartIsLetGo) {
  start();
  traceSystem* traces = trace_system();
  ASSERT_NE(traces, nullptr);
  ASSERT_GT(traces->slotCount, 0);
  ASSERT_TRUE(frames_until_placed(kNearPart, 200));
  vrModule* near = part(kNearPart);
  vrNode* room = first_room(near);
  RoadList* roads = room ? room_road_list(room) : nullptr;
  ASSERT_TRUE(roads && roads->first);
  const T_Vector at = roads->first->point(0);
  const int slot = traces->slotCount - 1;
  traces->set_off(false);  // the options' tyre marks on
  traces->addWheelMarks(at, room, slot, 0.4);
  traces->addWheelMarks(at + T_Vector(0, 1, 0), room, slot, 0.4);
  ASSERT_NE(traces->mark[size_t(slot)], nullptr) << "the wheel lays a mark in the part's room";
  run_room_teardowns(near);
  EXPECT_EQ(traces->mark[size_t(slot)], nullptr);
}

// The viewer asks for the far part, and its load makes room by dropping the parts next to its
// own: the near part, where something the game holds stands, stays, whatever made that thing (the
// race's own truck, another station's truck as the network announces it, the replay's copy of a
// recorded truck) and whatever it is (a camera's room). What stood there lives on, and the scene
// runs on with it.
TEST_F(WorldPartKeep, APartStaysWhileWhatTheGameHoldsStandsInItWhateverMadeIt) {
  std::stringstream ini;
  ini << std::ifstream("truck.ini").rdbuf();
  std::ofstream("truck.ini", std::ios::trunc) << test_world::with_ini_keys(ini.str(), {"aicar=0"});
  install_recording();
  game_settings().recording = 1;
  start();
  for (int f = 0; f < 60; ++f) frame();
  bool replaying = false;
  // Stands in the room; gives back what leaves it again.
  using Stand = std::function<std::function<void()>(vrSceneAppl*, vrNode*)>;
  auto truck_in = [](_Vehicle* truck, vrNode* room) {
    vrNode* was = truck->item_space;
    truck->attach_to_space(truck->matrix, room);
    return [truck, was] { truck->attach_to_space(truck->matrix, was); };
  };
  const struct {
    const char* what;
    bool replay;
    Stand stand;
  } kCases[] = {
      {"the race's own truck", false,
       [&](vrSceneAppl*, vrNode* room) { return truck_in(current_viewer()->truck_object(), room); }},
      {"a network station's truck", false,
       [&](vrSceneAppl*, vrNode* room) {
         Announcement a;
         a.placement = current_viewer()->truck_object()->matrix;
         a.baseId = 60000;
         ReceivedTruck* copy = ReceivedTruck::make(0, room, a);
         EXPECT_NE(copy, nullptr);
         return std::function<void()>([copy] { delete copy; });
       }},
      {"the TV camera's picture", false,
       [&](vrSceneAppl*, vrNode* room) {
         vrNode* was = tv_camera().viewRoom;
         tv_camera().viewRoom = room;
         return std::function<void()>([was] { tv_camera().viewRoom = was; });
       }},
      {"the replay's copy of a recorded truck", true,
       [&](vrSceneAppl* replay, vrNode* room) {
         auto* watched = dynamic_cast<_Vehicle*>(static_cast<ReplayAppl*>(replay)->watched);
         EXPECT_NE(watched, nullptr);
         return watched ? truck_in(watched, room) : std::function<void()>([] {});
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.replay && !replaying) {
      ASSERT_TRUE(start_replay(*app));
      replaying = true;
    }
    vrSceneAppl* scene = c.replay ? static_cast<vrSceneAppl*>(app->replayScene) : race_scene();
    ASSERT_TRUE(frames_until_placed(kNearPart, 200, scene));
    vrModule* near = part(kNearPart, scene);
    vrNode* room = first_room(near);
    ASSERT_NE(room, nullptr);
    const std::function<void()> leave = c.stand(scene, room);
    // The first step of the far part's load, which drops the parts next to the viewer's.
    scene->loaderThread->loadModuleStep(kFarPart, 0);
    EXPECT_EQ(part(kNearPart, scene), near);
    for (int f = 0; f < 10; ++f) frame();
    leave();
  }
}

}  // namespace
