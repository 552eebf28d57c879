// Fuzzes the network game's handshake from the other stations' side, through the session transport
// without a socket. The first byte picks the side:
// - even: this station serves; the rest is datagrams from four peers (a byte choosing the peer, a
//   16-bit length, the bytes), each followed by the server's poll, which answers the join records
//   (902) under the new game's rules;
// - odd: this station joins; the rest is the host's offer and its answer to the transport's join
//   (each a 16-bit length and the datagram; nonce 0x2468ACE1), then the host's datagrams (a 16-bit
//   length and the bytes), each followed by the joining screen's poll: first the server's answer
//   (901), then the wait for the roster (951).
// Whatever arrives, the stations and drivers stay within the game's eight, and names and texts
// within their fields.
#include <algorithm>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_net_station.h"
#include "menus/net_menus.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_transport.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "net/net_sys_appl.h"

namespace {

vrNetSysAppl& system_appl() {
  static vrNetSysAppl* sys = [] {
    auto* s = new vrNetSysAppl("fuzz_none.ini");
    s->clockMs = [] { return fuzz::net_clock_ms(); };
    return s;
  }();
  return *sys;
}

void check_game(const CareerGame& game) {
  FUZZ_EXPECT(game.playerCount >= 0 && game.playerCount <= kCareerSlots);
  FUZZ_EXPECT(game.humanCount >= 0 && game.humanCount <= game.playerCount);
  for (int i = 0; i < game.playerCount; ++i) FUZZ_EXPECT(std::memchr(game.players[i].name, 0, 9) != nullptr);
}

void serve(vrNetSysAppl& sys, const uint8_t* data, size_t size) {
  auto station = fuzz::make_station();
  platform::NetStation* host = station.get();
  host->host_without_socket(vrNetSysAppl::kMaxStations, "racegroup");
  platform::net_use_station(std::move(station));
  sys.netOn = 1;
  sys.connected = 1;
  sys.sessionState = vrNetSysAppl::session_serving;
  current_game() = std::make_unique<CareerGame>("fuzz");
  current_game()->add_player("HOST", 0);
  current_game()->humanCount = 1;
  sys.joinCallback = [](const char* name, int) {
    return network_join(*current_game(), name, game_settings().aicar);
  };
  size_t at = 0;
  while (at + 3 <= size) {
    const platform::NetPeerAddr from{0x7F000001u, uint16_t(40000 + data[at] % 4)};
    const uint8_t* bytes = nullptr;
    size_t n = 0;
    ++at;
    if (!fuzz::next_piece(data, size, at, bytes, n)) break;
    fuzz::net_clock_ms() += 20;
    host->take_datagram(from, bytes, n);
    sys.serve_joins("Welcome to the race");
    FUZZ_EXPECT(sys.stationCount >= 1 && sys.stationCount <= vrNetSysAppl::kMaxStations);
    check_game(*current_game());
    for (int s = 0; s < sys.stationCount; ++s) {
      const int slot = sys.human_slot_of(s);
      FUZZ_EXPECT(slot >= -1 && slot < kCareerSlots);
    }
  }
}

void join(vrNetSysAppl& sys, const uint8_t* data, size_t size) {
  size_t at = 0;
  fuzz::Joining joining;
  if (!fuzz::join_from_input(data, size, at, joining) || joining.result != 1) return;
  platform::NetStation* client = joining.station.get();
  platform::net_use_station(std::move(joining.station));
  sys.netOn = 1;
  sys.connected = 1;
  sys.sessionState = vrNetSysAppl::session_none;
  current_game() = std::make_unique<CareerGame>("fuzz");
  char serverText[72];
  std::memset(serverText, 0x55, sizeof serverText);
  serverText[0] = 0;
  while (at < size) {
    const uint8_t* bytes = nullptr;
    size_t n = 0;
    if (!fuzz::next_piece(data, size, at, bytes, n)) break;
    fuzz::net_clock_ms() += 600;
    client->take_datagram(fuzz::kNetHost, bytes, n);
    if (sys.sessionState != vrNetSysAppl::session_joined) {
      sys.join_server("ANNA", serverText);
      FUZZ_EXPECT(std::memchr(serverText, 0, vrNetSysAppl::kServerTextMax + 1) != nullptr);
      if (sys.sessionState == vrNetSysAppl::session_joined)
        FUZZ_EXPECT(sys.stationIndex >= 0 && sys.stationIndex < vrNetSysAppl::kMaxStations &&
                    sys.playerIndex >= 0 && sys.playerIndex < vrNetSysAppl::kMaxStations);
    } else if (wait_for_roster(sys, *current_game())) {
      check_game(*current_game());
      FUZZ_EXPECT(sys.stationCount >= 0 && sys.stationCount <= kCareerSlots);
      break;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  if (size < 1) return 0;
  vrNetSysAppl& sys = system_appl();
  fuzz::net_clock_ms() = 0;
  game_settings() = GameSettings{};
  if (data[0] & 1) join(sys, data + 1, size - 1);
  else serve(sys, data + 1, size - 1);
  sys.net_stop();
  sys.joinCallback = nullptr;
  sys.stationIndex = sys.playerIndex = 0;
  sys.stationCount = 1;
  current_game().reset();
  return 0;
}
