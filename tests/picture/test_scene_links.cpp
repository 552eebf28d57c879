// The scene application on the generated route: the set-up of each room after the scene file, and
// the module change that links a world part's doors when the loader places it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "generated_world.h"
#include "scene/module.h"
#include "scene/node_room.h"
#include "scene/scene_appl.h"
#include "tests/picture/scene_fixture.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/worldgen.h"

namespace {

struct RoomSeen {
  std::string name;
  int doors = 0;           // plain doors in the room
  int doorsLeading = 0;    // of them, those that already lead into a room
};
std::vector<RoomSeen> rooms_seen;

void record_room(vrNode* room) {
  RoomSeen seen{room->name() ? room->name() : ""};
  room->visit([&](vrNode* n) {
    if (n->nodeType() == NT_DOOR && !(n->flags & NODE_WORLD_PART_DOOR)) {
      ++seen.doors;
      if (static_cast<vrNodeDoor*>(n)->roomBehind) ++seen.doorsLeading;
    }
    return 0;
  });
  rooms_seen.push_back(seen);
}

class RouteScene : public SceneFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    test_world::copy_default_world(".");
    start_display();  // with the generated truck.ini
    scene = new vrSceneAppl();
    app->set_application(scene);
  }
  void TearDown() override {
    remove_room_setup(record_room);
    AppFixture::TearDown();
  }
  void load() { ASSERT_NE(scene->load_scene("circuit\\", "circ.b3d", 0), nullptr); }
  // The world-part doors of a module.
  static std::vector<vrNodeDLDoor*> part_doors(vrModule* module) {
    std::vector<vrNodeDLDoor*> doors;
    module->forEachRoot([&](vrNode* n) {
      if (n->nodeType() == NT_DOOR && (n->flags & NODE_WORLD_PART_DOOR)) doors.push_back(static_cast<vrNodeDLDoor*>(n));
      return 0;
    });
    return doors;
  }

  // The scene loaded with its viewer and the loader started at the given pace; returns the module of
  // the route's first world part.
  std::string start_loader_for_first_part(int pace) {
    load();
    scene->create_viewer();
    const worldgen::Route circuit(worldgen::circuit_plan(), worldgen::kDefaultSeed);
    int first_part = 0;
    while (!circuit.in_world_part(first_part)) ++first_part;
    scene->startLoader();
    scene->loaderThread->pace(pace);
    return circuit.part_module(first_part, {"circ", false});
  }
  // Asks for the part and waits until its read is done (it is placed only at a later request).
  void read_part(const std::string& part) {
    scene->loaderThread->post(part.c_str());
    for (int i = 0; i < 12000 && !scene->loaderThread->loaded(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(scene->loaderThread->loaded());
  }

  vrSceneAppl* scene = nullptr;
};

TEST_F(RouteScene, EveryTopLevelRoomIsSetUpOnceItsNamesAreResolved) {
  rooms_seen.clear();
  add_room_setup(record_room);
  load();
  std::vector<std::string> rooms;
  for (vrNode* n = scene->module->roots; n; n = n->nextNode())
    if (n->nodeType() == NT_ROOM) rooms.push_back(n->name());
  ASSERT_GT(rooms.size(), 1u);
  ASSERT_EQ(rooms_seen.size(), rooms.size());
  int doors = 0;
  for (size_t i = 0; i < rooms.size(); ++i) {
    EXPECT_EQ(rooms_seen[i].name, rooms[i]);
    EXPECT_EQ(rooms_seen[i].doorsLeading, rooms_seen[i].doors) << rooms[i];
    doors += rooms_seen[i].doors;
  }
  EXPECT_GT(doors, 0) << "the route's rooms are joined by doors";
}

TEST_F(RouteScene, APlacedPartIsLinkedBothWaysThroughTheChannelsModuleChange) {
  // As with a window: the part is placed at the first request after its read.
  const std::string part = start_loader_for_first_part(0);
  std::vector<vrNodeDLDoor*> into;  // the route's doors into the part
  for (vrNodeDLDoor* d : part_doors(scene->module))
    if (part == d->moduleName) into.push_back(d);
  ASSERT_FALSE(into.empty());
  for (vrNodeDLDoor* d : into) EXPECT_EQ(d->roomBehind, nullptr);

  // The loader reads the part on its thread; the next request places it on this one.
  ASSERT_NO_FATAL_FAILURE(read_part(part));
  scene->loaderThread->post(part.c_str());
  ASSERT_EQ(scene->modules.size(), 2u);
  vrModule* placed = scene->modules[1].get();
  ASSERT_EQ(placed->name, part);

  auto check_links = [&](const char* when) {
    for (vrNodeDLDoor* d : into) {
      ASSERT_NE(d->roomBehind, nullptr) << when;
      EXPECT_STREQ(d->roomBehind->name(), d->roomName) << when;
      EXPECT_EQ(d->roomBehind->owner, placed) << when;
    }
    int back = 0;
    for (vrNodeDLDoor* d : part_doors(placed)) {
      if (scene->module->name != d->moduleName) continue;
      ASSERT_NE(d->roomBehind, nullptr) << d->name() << " " << when;
      EXPECT_STREQ(d->roomBehind->name(), d->roomName) << when;
      EXPECT_EQ(d->roomBehind->owner, scene->module) << when;
      ++back;
    }
    EXPECT_GT(back, 0) << when;
  };
  check_links("placed by the loader");

  // The channel's own module joins nothing: handing it over links none of its doors.
  for (vrNodeDLDoor* d : into) d->roomBehind = nullptr;
  scene->moduleChanged(scene->module);
  for (vrNodeDLDoor* d : into) EXPECT_EQ(d->roomBehind, nullptr);
  scene->moduleChanged(placed);
  check_links("handed over again");
}

// Without a window a part joins a fixed number of requests after it was asked for, however fast it
// was read: a scripted run places it on the same frame every time.
TEST_F(RouteScene, PacedPartsJoinAtTheirRequestCountWhateverTheReadTakes) {
  const std::string part = start_loader_for_first_part(3);
  // The read is long done before the next requests, which still leave the part out.
  ASSERT_NO_FATAL_FAILURE(read_part(part));
  for (int request = 1; request < 3; ++request) {
    scene->loaderThread->post(part.c_str());
    EXPECT_EQ(scene->modules.size(), 1u) << "request " << request;
  }
  scene->loaderThread->post(part.c_str());
  ASSERT_EQ(scene->modules.size(), 2u);
  EXPECT_EQ(scene->modules[1]->name, part);
}

}  // namespace
