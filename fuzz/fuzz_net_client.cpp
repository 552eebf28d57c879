// Fuzzes a joining station's side of the session transport: the host's offer to the discovery and
// its answer to the join (accepted or refused), then whatever the host sends the session (data,
// players created and destroyed, acknowledgements, leave) and datagrams from elsewhere, with the
// station's clock moving on between them. Each message reaches the game once, within 4096 bytes,
// from a player other than this station, and the players come and go in turn.
//
// The input: a 16-bit length and the offer datagram, a 16-bit length and the answer datagram (the
// join's nonce is 0x2468ACE1, the session "racegroup"), then datagrams as a byte of flags (bit 0:
// from another address; bits 1-7: the clock's step before it, in 50 ms), a 16-bit length and the bytes.
#include <set>

#include "fuzz/fuzz_net_station.h"
#include "net/transport/net_frame.h"

namespace nf = platform::netframe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  size_t at = 0;
  fuzz::net_clock_ms() = 0;
  fuzz::Joining joining;
  if (!fuzz::join_from_input(data, size, at, joining)) return 0;
  platform::NetStation& station = *joining.station;
  const platform::NetPeerAddr stranger{0x0A000002u, 28960};
  if (joining.result != 1) {
    FUZZ_EXPECT(station.local_id() == 0);
    return 0;
  }
  // The players there when it joined, as the answer names them.
  nf::Header h;
  const uint8_t* payload = nullptr;
  nf::Accept accept;
  FUZZ_EXPECT(nf::decode(joining.answer, joining.answerSize, h, payload) && nf::get_accept(payload, h.length, accept));
  std::set<uint32_t> there(accept.players.begin(), accept.players.end());
  const uint32_t self = station.local_id();
  FUZZ_EXPECT(self == accept.id && station.host_id() == accept.host);

  auto drain = [&] {
    platform::SRMIMessage m;
    while (station.receive(m)) {
      const uint32_t id = nf::get_u32(m.address);
      FUZZ_EXPECT(id != 0 && id != self);
      if (m.kind == platform::SRMIMessage::data_message) {
        FUZZ_EXPECT(m.length >= 0 && size_t(m.length) <= nf::kMaxMessage && m.data.size() == size_t(m.length) + 1);
      } else if (m.kind == platform::SRMIMessage::created) {
        FUZZ_EXPECT(there.insert(id).second);
      } else {
        FUZZ_EXPECT(m.kind == platform::SRMIMessage::destroyed);
        FUZZ_EXPECT(there.erase(id) == 1);
      }
    }
  };
  while (at < size) {
    const uint8_t flags = data[at++];
    const uint8_t* bytes = nullptr;
    size_t n = 0;
    if (!fuzz::next_piece(data, size, at, bytes, n)) break;
    fuzz::net_clock_ms() += 50.0 * (flags >> 1);
    station.take_datagram(flags & 1 ? stranger : fuzz::kNetHost, bytes, n);
    station.pump();
    drain();
  }
  // The host falls silent: the session ends, and every other player goes with it.
  fuzz::net_clock_ms() += 60000.0;
  station.pump();
  drain();
  FUZZ_EXPECT(!station.connected() && there.empty());
  return 0;
}
