// The stations of a network game's driver slots.
#include "race/net/net_slots.h"

#include "race/career/career.h"
#include "race/game_settings.h"
#include "net/net_sys_appl.h"

int slot_station(const CareerGame& game, const GameSettings& s, const vrNetSysAppl& sys, int slot) {
  // The server's own driver is slot 0 from the first message on, roster or not.
  if (slot == 0 && sys.sessionState != vrNetSysAppl::session_none) return 0;
  if (slot < 0 || slot >= game.playerCount || slot >= kCareerSlots) return -1;
  if (slot < game.humanCount) {
    for (int station = 0; station < vrNetSysAppl::kMaxStations; ++station)
      if (sys.human_slot_of(station) == slot) return station;
    return -1;
  }
  // The roster's split: the server runs q + r computer drivers, every other station q.
  int q = 0, qr = 0;
  const bool serving = sys.sessionState == vrNetSysAppl::session_serving;
  if (serving) {
    qr = s.computerRacers;
    const int others = sys.stationCount - 1;
    q = others > 0 ? (game.playerCount - game.humanCount - qr) / others : 0;
  } else if (sys.sessionState == vrNetSysAppl::session_joined && sys.stationIndex > 0) {
    q = s.computerRacers;
    qr = s.firstComputer - game.humanCount - q * (sys.stationIndex - 1);
  } else {
    return -1;
  }
  const int c = slot - game.humanCount;
  if (c < qr) return 0;
  if (q <= 0) return -1;
  const int station = 1 + (c - qr) / q;
  return station < vrNetSysAppl::kMaxStations && (!serving || station < sys.stationCount) ? station : -1;
}

int message_slot(int id, const uint8_t* data, size_t length) {
  if (id >= 952 && id < 960) return id - 952;
  if ((id == 962 || id == 965) && data && length >= 1) return data[0];
  return -1;
}

bool sent_by_slot_station(const CareerGame& game, const GameSettings& s, const vrNetSysAppl& sys,
                          uint32_t sender, int slot) {
  if (!sender || !sys.netOn || sys.sessionState == vrNetSysAppl::session_none) return true;
  const int expected = slot_station(game, s, sys, slot), actual = sys.station_of(sender);
  if (actual >= 0) return expected == actual;
  // The server knows every station; a joined station knows only the server and itself.
  return sys.sessionState == vrNetSysAppl::session_joined && expected != 0 && expected != sys.stationIndex;
}
