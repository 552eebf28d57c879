// One network tick of object synchronisation without sockets: the send table of a station with
// eight trucks (placing node, motion and contact blocks, the 80-byte network block) and twenty
// moving boxes (placing node, motion and contact blocks) packed into packets, and those packets
// applied to the receive table of another station's copies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "race/net_bases.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "vehicle/net_vars.h"

namespace fs = std::filesystem;

namespace {

// What one object registers: its placing node and its blocks (a box has no network block).
struct Synced {
  vrNodeSpace space{"synced_space"};
  uint8_t motion[24] = {};
  uint8_t contact[4] = {};
  uint8_t block[NETVAR_SIZE] = {};
};

void add_entries(MPAppl& sender, MPAppl& receiver, Synced& own, Synced& copy, int base, bool truck) {
  sender.sendTable.add(base + 1, net_space, &own.space);
  sender.sendTable.add_block(base + 2, own.motion, int32_t(sizeof own.motion));
  sender.sendTable.add_block(base + 3, own.contact, int32_t(sizeof own.contact));
  receiver.recvTable.add(base + 1, net_space, &copy.space);
  receiver.recvTable.add_block(base + 2, copy.motion, int32_t(sizeof copy.motion));
  receiver.recvTable.add_block(base + 3, copy.contact, int32_t(sizeof copy.contact));
  if (!truck) return;
  sender.sendTable.add_block(base + 4, own.block, NETVAR_SIZE);
  receiver.recvTable.add_block(base + 4, copy.block, NETVAR_SIZE);
}

void NetSyncTickEightTrucksTwentyBoxes(benchmark::State& state) {
  std::random_device seed;
  const fs::path ini = fs::temp_directory_path() / ("haulway_bench_net_" + std::to_string(seed()) + ".ini");
  platform::set_backend(platform::Backend::headless);
  std::fclose(std::fopen(ini.string().c_str(), "wb"));
  {
    vrNetSysAppl sys(ini.string().c_str());
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    if (!sys.InitInstance(1, argv)) {
      state.SkipWithError("the headless application did not start");
      return;
    }
    MPAppl sender(ibRect{0, 0, 0, 0}), receiver(ibRect{0, 0, 0, 0});
    std::vector<std::unique_ptr<Synced>> own, copies;
    for (int k = 0; k < 28; ++k) {
      own.push_back(std::make_unique<Synced>());
      copies.push_back(std::make_unique<Synced>());
      T_Matrix m;
      m.row[3] = T_Vector(float(k) * 12.0f, float(k % 3) * 6.0f, 0.5f);
      own.back()->space.setMatrix(m, 0);
      add_entries(sender, receiver, *own.back(), *copies.back(), sender.alloc_ids(), k < 8);
    }
    size_t bytes = 0;
    for (auto _ : state) {
      for (auto& o : own) ++o->block[0], ++o->motion[0];
      sender.sendTable.send_all([&](const packet& p) {
        bytes += size_t(p.byteCount());
        receiver.process_bytes(p.data(), size_t(p.byteCount()));
      });
    }
    benchmark::DoNotOptimize(copies.front()->block[0]);
    state.SetBytesProcessed(int64_t(bytes));
  }
  std::error_code ignored;
  fs::remove(ini, ignored);
}
BENCHMARK(NetSyncTickEightTrucksTwentyBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
