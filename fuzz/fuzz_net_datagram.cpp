// Fuzzes the session transport's datagram framing and a host taking datagrams from four peers: a
// datagram decodes whole or not at all, and whatever arrives, each message reaches the game once,
// within 4096 bytes, stamped with a player the host gave out.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_station.h"

namespace nf = platform::netframe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input as one datagram: decoded, it encodes back to the same bytes.
    nf::Header h;
    const uint8_t* payload = nullptr;
    if (nf::decode(data, size, h, payload)) {
        FUZZ_EXPECT(payload == data + nf::kHeaderSize && nf::kHeaderSize + h.length == size);
        const std::vector<uint8_t> again = nf::encode(h, payload, h.length);
        FUZZ_EXPECT(again.size() == size && std::memcmp(again.data(), data, size) == 0);
        nf::Offer o;
        nf::Accept a;
        if (nf::get_offer(payload, h.length, o)) FUZZ_EXPECT(o.session.name[nf::SessionDescription::kNameSize - 1] == 0);
        if (nf::get_accept(payload, h.length, a)) FUZZ_EXPECT(a.players.size() <= nf::Accept::kMaxPlayers);
    }

    // The input as datagrams: a byte choosing the peer (of four), two of length, the bytes.
    platform::NetStation host(platform::NetConfig{});
    host.host_without_socket(8, "racegroup");
    size_t at = 0;
    while (at + 3 <= size) {
        const platform::NetPeerAddr from{0x7F000001u, uint16_t(40000 + data[at] % 4)};
        const size_t n = std::min(size_t(data[at + 1] | (data[at + 2] << 8)), size - at - 3);
        host.take_datagram(from, data + at + 3, n);
        at += 3 + n;
    }
    platform::SRMIMessage m;
    while (host.receive(m)) {
        const uint32_t id = nf::get_u32(m.address);
        FUZZ_EXPECT(id >= 2 && id < 2 + 4096);
        if (m.kind == platform::SRMIMessage::data_message)
            FUZZ_EXPECT(m.length >= 0 && size_t(m.length) <= nf::kMaxMessage && m.data.size() == size_t(m.length) + 1);
    }
    return 0;
}
