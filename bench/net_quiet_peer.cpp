// What a peer that joins and then says nothing costs the host: five minutes of the session's clock
// (an iteration) at 50 frames a second, the host sending ten messages to everyone each frame as in a
// race and doing its round of resends, pings and time-outs. The host takes its datagrams without a
// socket, so the time is the transport's own work (the sends' system calls are not in it); divided
// by the five minutes it is the share of a core that the quiet peer's session takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "net/transport/net_frame.h"
#include "net/transport/net_station.h"

namespace {

namespace nf = platform::netframe;

void HostWithAQuietPeerFiveMinutes(benchmark::State& state) {
  constexpr double kFrameMs = 20.0, kFiveMinutesMs = 5 * 60 * 1000.0;
  const std::string pose(120, 'p');
  for (auto _ : state) {
    double clock = 0;
    platform::NetStation host(platform::NetConfig{}, platform::NetShim{}, [&clock] { return clock; });
    host.host_without_socket(8, "racegroup");
    nf::Header join;
    join.type = nf::kJoin;
    join.seq = 77;
    std::vector<uint8_t> ask(nf::SessionDescription::kSize);
    nf::put_session(ask.data(), nf::our_session("racegroup"));
    const std::vector<uint8_t> datagram = nf::encode(join, ask.data(), ask.size());
    host.take_datagram(platform::NetPeerAddr{0x7F000001u, 40000}, datagram.data(), datagram.size());
    platform::SRMIMessage m;
    for (; clock < kFiveMinutesMs; clock += kFrameMs) {
      for (int i = 0; i < 10; ++i) host.send(0, pose.data(), pose.size());
      host.pump();
      while (host.receive(m)) {
      }
    }
    if (!host.players().empty()) state.SkipWithError("the quiet peer was never dropped");
    benchmark::DoNotOptimize(host.resent());
  }
}
BENCHMARK(HostWithAQuietPeerFiveMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
