// One network tick of object synchronisation without sockets: the send table of a station with
// eight trucks (placing node, motion and contact blocks, the 80-byte network block) and twenty
// moving boxes (placing node, motion and contact blocks) packed into packets, and those packets
// applied to the receive table of another station's copies.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/net_bench_entries.h"

namespace {

void NetSyncTickEightTrucksTwentyBoxes(benchmark::State& state) {
  HeadlessNetSystem sys("net");
  if (!sys.started()) {
    state.SkipWithError("the headless application did not start");
    return;
  }
  MPAppl sender(ibRect{0, 0, 0, 0}), receiver(ibRect{0, 0, 0, 0});
  std::vector<std::unique_ptr<SyncedEntries>> own, copies;
  for (int k = 0; k < 28; ++k) {
    own.push_back(std::make_unique<SyncedEntries>());
    copies.push_back(std::make_unique<SyncedEntries>());
    T_Matrix m;
    m.row[3] = T_Vector(float(k) * 12.0f, float(k % 3) * 6.0f, 0.5f);
    own.back()->space.setMatrix(m, 0);
    const int base = sender.alloc_ids();
    register_entries(sender.sendTable, *own.back(), base, k < 8);
    register_entries(receiver.recvTable, *copies.back(), base, k < 8);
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
BENCHMARK(NetSyncTickEightTrucksTwentyBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
