// The recording tick of a race of eight trucks: the send table's entries of each truck (its placing
// space node, its velocity and contact blocks, its 80-byte network block) and the start light's state
// word packed into packets and appended to the history file with the tick's frame record.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "bench/net_bench_entries.h"

namespace {

void RecordingTickEightTrucks(benchmark::State& state) {
  // The scene's window is a viewport of the system application's root window.
  HeadlessNetSystem sys("recording");
  if (!sys.started()) {
    state.SkipWithError("the headless application did not start");
    return;
  }
  const std::filesystem::path file = sys.sibling(".tr");
  {
    MPAppl scene(ibRect{0, 0, 0, 0});
    std::vector<std::unique_ptr<SyncedEntries>> trucks;
    for (int k = 0; k < 8; ++k) {
      auto t = std::make_unique<SyncedEntries>();
      T_Matrix m;
      m.row[3] = T_Vector(float(k) * 24.0f, float(k % 2) * 6.0f, 0.5f);
      t->space.setMatrix(m, 0);
      register_entries(scene.sendTable, *t, scene.alloc_ids(), true);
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
  std::filesystem::remove(file, ignored);
}
BENCHMARK(RecordingTickEightTrucks)->Unit(benchmark::kMicrosecond);

}  // namespace
