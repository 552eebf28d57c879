// The recording tick of a race of eight trucks: the send table's entries of each truck (its placing
// space node, its velocity and contact blocks, its 80-byte network block) and the start light's state
// word packed into packets and appended to the history file with the tick's frame record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "race/net_bases.h"
#include "scene/scene_appl.h"
#include "scene/node.h"
#include "vehicle/net_vars.h"

namespace fs = std::filesystem;

namespace {

struct TruckEntries {
  vrNodeSpace space{"truck_space"};
  uint8_t velocity[24] = {};
  uint8_t contact[4] = {};
  uint8_t block[NETVAR_SIZE] = {};
};

void RecordingTickEightTrucks(benchmark::State& state) {
  std::random_device seed;
  const fs::path file = fs::temp_directory_path() / ("haulway_bench_recording_" + std::to_string(seed()) + ".tr");
  platform::set_backend(platform::Backend::headless);
  const fs::path ini = file.string() + ".ini";
  std::fclose(std::fopen(ini.string().c_str(), "wb"));
  {
    // The scene's window is a viewport of the system application's root window.
    vrNetSysAppl sys(ini.string().c_str());
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    if (!sys.InitInstance(1, argv)) {
      state.SkipWithError("the headless application did not start");
      return;
    }
    MPAppl scene(ibRect{0, 0, 0, 0});
    std::vector<std::unique_ptr<TruckEntries>> trucks;
    for (int k = 0; k < 8; ++k) {
      auto t = std::make_unique<TruckEntries>();
      T_Matrix m;
      m.row[3] = T_Vector(float(k) * 24.0f, float(k % 2) * 6.0f, 0.5f);
      t->space.setMatrix(m, 0);
      const int base = scene.alloc_ids();
      scene.sendTable.add(base + 1, net_space, &t->space);
      scene.sendTable.add_block(base + 2, t->velocity, int32_t(sizeof t->velocity));
      scene.sendTable.add_block(base + 3, t->contact, int32_t(sizeof t->contact));
      scene.sendTable.add_block(base + 4, t->block, NETVAR_SIZE);
      trucks.push_back(std::move(t));
    }
    int32_t light = 2;
    scene.sendTable.add(982, net_long, &light);
    scene.history_open_record(file.string().c_str(), 402);
    for (auto _ : state) {
      scene.absoluteTime += 0.02;
      for (auto& t : trucks) ++t->block[0];
      scene.net_tick();
    }
    scene.history_close();
  }
  std::error_code ignored;
  fs::remove(file, ignored);
  fs::remove(ini, ignored);
}
BENCHMARK(RecordingTickEightTrucks)->Unit(benchmark::kMicrosecond);

}  // namespace
