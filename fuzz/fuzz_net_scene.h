// The network fuzz targets' fixture: a race scene with receive entries of every kind, two trucks
// (an owned one and a received copy of a small stand-in model), a moving box received as a whole
// object, a game of two drivers, and the race's message handlers installed; built once per process.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>

#include "collision/moving_box.h"
#include "fuzz/fuzz_common.h"
#include "physics/tech_data.h"
#include "platform/backend.h"
#include "race/net/net_bases.h"
#include "scene/scene_appl.h"
#include "race/career/career.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "scene/node_group.h"
#include "scene/node_test.h"
#include "vehicle/net_vars.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"

namespace fuzz {

// Identifiers of the fixture's entries.
enum : int {
  kSwitchId = 10,
  kSpaceId = 11,
  kLongId = 12,
  kDoubleId = 13,
  kBlockId = 14,
  kCallbackId = 15,
  kObjectId = 1000,  // the received box, as the copy of a networked object
  kTruckBlockId = 1023,
};

// The system application the scenes need (their window is a viewport of its root window),
// headless, on an empty truck.ini.
inline std::unique_ptr<vrNetSysAppl> start_system() {
  if (FILE* ini = std::fopen("truck.ini", "wb")) std::fclose(ini);
  platform::set_backend(platform::Backend::headless);
  auto sys = std::make_unique<vrNetSysAppl>("truck.ini");
  install_scene_font_services();
  static const char* const argv[] = {"haulway"};
  if (!sys->InitInstance(1, argv)) std::abort();
  return sys;
}

// A switch of three cases.
struct ThreeCases : vrNodeCase {
  ThreeCases() : vrNodeCase("fuzz_switch") { setListCount(3); }
};

struct NetScene {
  std::unique_ptr<vrNetSysAppl> sys = start_system();
  _ViewAppl scene{ibRect{0, 0, 0, 0}};
  ThreeCases switcher;
  vrNodeSpace space{"fuzz_space"};
  vrNodeStGroup truckRoot{"truck0"};
  int32_t value = 0;
  double number = 0;
  uint8_t block[24] = {};
  uint8_t taken[32] = {};
  _Vehicle* own = nullptr;
  _Vehicle* copy = nullptr;
  _MovingBox* box = nullptr;

  NetScene() {
    // One truck model whose root is a bare group: enough for the truck object and its messages.
    tech_model_count = 1;
    carv_tech[0].mass = 1000.0f;
    carv_tech[0].I = T_Vector(1000, 1000, 1000);
    // The body's corners: a block 2.5 m wide, 8 long and 3 high.
    carv_tech[0].corner_mark_count = 8;
    for (int i = 0; i < 8; ++i)
      carv_tech[0].corner_marks[i] = T_Vector(i & 1 ? 1.25f : -1.25f, i & 2 ? 4.0f : -4.0f, i & 4 ? 3.0f : 0.0f);
    vehicle_rows[0] = VehicleNodeRow{};
    vehicle_rows[0].root = &truckRoot;
    vehicle_rows[0].bound = true;
    _MovingItem::Moving_Init(980);
    install_recording();
    current_game() = std::make_unique<CareerGame>("fuzz");
    current_game()->add_player("ANNA", 0);
    current_game()->add_player("BORIS", 0);
    own = new _Vehicle(&space, T_Matrix(), 0, 0);
    own->netID = 1002;
    copy = _Vehicle::make_received(0, &space, T_Matrix(), 1);
    copy->netID = 1022;
    box = _MovingBox::construct_receiver("fuzz_box", T_Matrix(), &space, 1.0f, 0.5f, 0.5f);
    reset();
  }
  ~NetScene() {
    scene.history_close();
    scene.recvTable.clear();
    scene.tasks.clear();
    delete box;
    delete copy;
    delete own;
    current_game().reset();
    vehicle_rows[0] = VehicleNodeRow{};
  }

  // Every entry registered again (a removal may have cleared the object's), the objects an input
  // made gone, and the scene neither recording nor replaying.
  void reset() {
    scene.history_close();
    scene.tasks.clear();
    scene.recvTable.clear();
    scene.recvTable.add(kSwitchId, net_switch, &switcher);
    scene.recvTable.add(kSpaceId, net_space, &space);
    scene.recvTable.add(kLongId, net_long, &value);
    scene.recvTable.add(kDoubleId, net_double, &number);
    scene.recvTable.add_block(kBlockId, block, int32_t(sizeof block));
    scene.recvTable.add_callback(
        kCallbackId, taken, [](void* state, uint8_t* bytes, int size, bool) { std::memcpy(state, bytes, size_t(size)); },
        int32_t(sizeof taken));
    scene.recvTable.add(kObjectId, net_object, static_cast<Task*>(box), box);
    scene.recvTable.add(kObjectId + 1, net_space, &space, box);
    scene.recvTable.add_block(kTruckBlockId, copy->netVars.block, NETVAR_SIZE, copy);
  }

  // Plays the scene as a replay (of a recording that holds one mark) or as a live race.
  void set_replaying(bool on) {
    if (!on) return scene.history_close();
    const uint8_t mark[12] = {0x00, 0xF0, 0xFF, 0xFF};  // tag -4096, length 0, length 0
    scene.history_open_replay(std::vector<uint8_t>(mark, mark + sizeof mark));
  }

  // What no record may break, whatever it carries.
  void check() const {
    FUZZ_EXPECT(switcher.listCount() == 3 && switcher.selector < 3);
    T_Matrix m;
    space.getMatrix(m);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) FUZZ_EXPECT(std::isfinite(m.row[r][k]));
    for (const _Vehicle* v : {own, copy}) FUZZ_EXPECT(v->setup.driverSlot >= 0 && v->setup.driverSlot < 8);
    const CareerGame* game = current_game().get();
    FUZZ_EXPECT(game && game->playerCount == 2);
  }
};

inline NetScene& net_scene() {
  init();
  static NetScene* fixture = new NetScene;  // kept to the end: the program's statics go in any order
  return *fixture;
}

}  // namespace fuzz
