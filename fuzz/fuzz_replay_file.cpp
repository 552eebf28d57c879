// Fuzzes the recording files as the game opens them to replay: the input is both "demo.tr" and
// "tr.tr". The menus' reading of the header ("demo.tr" and the town's "tr.tr") must agree with the
// replay scene's: what the menus would start, the scene takes. Then the replay start refuses it
// (this folder holds no route) with a reason whenever the file is there but cannot be played, and
// the replay scene restarts on "tr.tr" and plays its first ticks, its trucks made of a stand-in
// model.
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/fuzz_common.h"
#include "menus/game_start.h"
#include "physics/tech_data.h"
#include "platform/backend.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "scene/node_group.h"
#include "scene/scene_appl.h"
#include "collision/moving_item.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"

namespace {

// The game's system application without the game's data: its start-up reads none.
struct Game : __CarvSysAppl {
  void startup_hook(int, char**) override {}
};

struct Fixture {
  std::unique_ptr<Game> sys;
  vrNodeStGroup truckRoot{"truck0"};
  ReplayAppl* replay = nullptr;
  Fixture() {
    if (FILE* ini = std::fopen("truck.ini", "wb")) std::fclose(ini);
    platform::set_backend(platform::Backend::headless);
    sys = std::make_unique<Game>();
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    if (!sys->InitInstance(1, argv)) std::abort();
    // One truck model whose root is a bare group, as the network fixture's.
    tech_model_count = 1;
    carv_tech[0].mass = 1000.0f;
    carv_tech[0].I = T_Vector(1000, 1000, 1000);
    vehicle_rows[0] = VehicleNodeRow{};
    vehicle_rows[0].root = &truckRoot;
    vehicle_rows[0].bound = true;
    _MovingItem::Moving_Init(980);
    install_recording();
    replay = new ReplayAppl;
    sys->replayScene = replay;
  }
};

Fixture& fixture() {
  fuzz::init();
  static Fixture* f = new Fixture;  // kept to the end: the program's statics go in any order
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  fuzz::put_file("demo.tr", data, size);
  fuzz::put_file("tr.tr", data, size);
  const GameSettings saved = game_settings();

  int32_t rain = 0;
  uint32_t header = 0;
  std::string refusal;
  const int mode = recording_file_mode("demo.tr", rain, header, refusal);
  FUZZ_EXPECT(mode >= 0 && (mode == 0) == !refusal.empty());
  int32_t word = 0;
  history::Reader records;
  const bool readable = read_recording("tr.tr", word, records);
  // What the menus start, the replay scene reads (its records may still be damaged).
  FUZZ_EXPECT(!mode || readable);
  if (readable) FUZZ_EXPECT(mode != 0);

  std::string why;
  fuzz::run([&] {
    FUZZ_EXPECT(!start_replay(*f.sys, &why));
    FUZZ_EXPECT(!why.empty());
  });

  f.replay->recording = "tr.tr";
  f.replay->rounds = 0;
  fuzz::run([&] {
    f.replay->restart();
    for (int tick = 0; tick < 6 && f.replay->replaying(); ++tick) f.replay->net_tick();
  });
  fuzz::survives([&] { f.replay->stop(); });
  f.replay->history_close();
  game_settings() = saved;
  return 0;
}
