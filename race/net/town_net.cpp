// The town's roster, waiting task and race-message receiver.
#include "race/net/town_net.h"

#include <algorithm>
#include <new>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "net/packet.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_transport.h"
#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/overlay.h"
#include "race/net/race_messages.h"
#include "race/net/race_records.h"
#include "race/town_scene.h"

namespace {

// Does nothing while no message task exists, so callers need not check for one first.
void show_message(int32_t n) {
  if (Mess* m = race_messages()) m->post(n);
}

// Wraps the bytes as one record with the given id and hands the packet to the town's send. If the
// packet does not take the bytes, nothing is sent and the result is false.
bool send_record(MenuAppl& town, int id, const uint8_t* bytes, size_t n) {
  packet p;
  if (!p.putBytes(id, bytes, int(n))) return false;
  town.send(p.data(), p.byteCount());
  return true;
}

// The answer to the server's waiting call goes to the server alone.
void answer_server(int player) {
  const uint32_t host = platform::net_host_player();
  if (!host) return;
  const std::vector<uint8_t> bytes = race_message::write_ready(player, 0, 0);
  packet p;
  p.putBytes(race_message::kReady, bytes.data(), int(bytes.size()));
  // The address is twelve bytes long: the host's player number fills the first four and the rest
  // stay zero.
  uint8_t address[12] = {};
  platform::netframe::put_u32(address, host);
  platform::net_send(address, p.data(), p.byteCount());
}

// Returns 1 on every path, so malformed settings and a drawing mismatch also count as handled.
int settings(MenuAppl& town, const uint8_t* data, size_t length) {
  GameSettings& s = game_settings();
  race_message::Settings r;
  if (!race_message::read_settings(data, length, r)) {
    warn_log_count("town: dropped race settings that name no race, bytes", int64_t(length));
    return 1;
  }
  // Both stations must draw the race the same way, in software or in hardware.
  if ((r.hardware != 0) == (s.hardware != 0)) {
    s.raceMode = r.mode;
    town.set_mode_state(r.mode, 3);
    s.weather = r.setting;
    town.set_mode_setting(r.mode, r.setting);
  } else {
    show_message(4);
  }
  // A mismatch ends the wait too, since the settings did arrive. A message that could not be read
  // has already returned and leaves netWait as it was.
  town.net.netWait = 0;
  return 1;
}

int roster(MenuAppl& town, const uint8_t* data, size_t length) {
  CareerGame* game = current_game().get();
  const vrNetSysAppl* sys = game_application();
  if (!game) return 1;
  // The station number passed is at least 1, even without an application object.
  if (!game->set_from_message(data, length, sys ? std::max(sys->stationIndex, 1) : 1)) {
    warn_log_count("town: dropped a roster that does not fit, bytes", int64_t(length));
    return 1;
  }
  // Renumbers every slot, including those past the drivers named in the roster.
  for (int i = 0; i < kCareerSlots; ++i) game->players[i].index = i;
  // Reached only after the roster was accepted; a dropped one leaves the station waiting with its
  // message still up.
  town.net.rosterWait = 0;
  show_message(0);
  const int own = std::clamp(game->ownIndex, 0, kCareerSlots - 1);
  overlay_town().raceStartAssets = game->players[own].assets();
  return 1;
}

// Handles only kind 0, the waiting call and its answer; other kinds return 0. The server marks the
// answering player, while a client replies with its own number.
int ready(const uint8_t* data, size_t length) {
  CareerGame* game = current_game().get();
  if (!data || length < 2) {
    warn_log_count("town: dropped a waiting message too short, bytes", int64_t(length));
    return 1;
  }
  if (data[1] != 0 || !game) return 0;
  if (game_settings().gameKind == game_server) {
    if (data[0] >= game->playerCount || data[0] >= kCareerSlots) {
      warn_log_count("town: dropped an answer of no player", data[0]);
      return 1;
    }
    game->players[data[0]].flags |= player_record_received;
    return 0;
  }
  const int own = std::clamp(game->ownIndex, 0, kCareerSlots - 1);
  // The client's own flag remembers that it has replied, so the server's repeated calls get no
  // second answer while the flag is set.
  if (!(game->players[own].flags & player_record_received)) {
    const vrNetSysAppl* sys = game_application();
    answer_server(sys ? sys->playerIndex : own);
    game->players[own].flags |= player_record_received;
  }
  return 1;
}

}  // namespace

void town_send_roster(MenuAppl& town) {
  if (game_settings().gameKind != game_server) return;
  CareerGame* game = current_game().get();
  const vrNetSysAppl* sys = game_application();
  if (!game || !sys) return;
  uint8_t buffer[2000];
  // The roster is written into a fixed stack buffer, so a larger kRosterBytes must stop the build
  // here.
  static_assert(kRosterBytes <= sizeof buffer);
  const size_t n = game->write_roster(buffer, game_settings().aicar, sys->stationCount);
  send_record(town, race_message::kRoster, buffer, n);
}

void town_start_waiting(MenuAppl& town) {
  const GameSettings& s = game_settings();
  auto* info = new (std::nothrow) Info(&town);
  CheckMemory(info);
  town.tasks.add(info);
  info->post(1);
  if (s.gameKind == game_server) {
    // The server makes the roster itself and never waits for one, so the test at the end shows
    // message 3 only on other stations.
    town.net.rosterWait = 0;
    town.town.waitingForResults = 1;
  } else {
    town.town.waitingForResults = 0;
  }
  if (town.net.rosterWait) show_message(3);
}

void Info::run() {
  TownState& words = town_->town;
  CareerGame* game = current_game().get();
  if (words.waitingForResults && game) {
    if (game->others_done()) {
      words.waitingForResults = 0;
      show_message(0);
    } else if (manager && manager->tick % 30 == 0) {
      const std::vector<uint8_t> bytes = race_message::write_ready(0, 0, 0);
      send_record(*town_, race_message::kReady, bytes.data(), bytes.size());
    }
  }
  // Posts itself again on every run, even after the gates have opened, so the task stays alive.
  post(1);
}

int town_receive_message(MenuAppl& town, int id, const uint8_t* data, size_t length) {
  switch (id) {
    case race_message::kSettings: return settings(town, data, length);
    case race_message::kRoster: return roster(town, data, length);
    case race_message::kReady: return ready(data, length);
    case race_message::kRaceOver: {
      CareerGame* game = current_game().get();
      // This check comes first: when it returns true the message is used up and
      // race_message_receive never sees it.
      if (!game) return 1;
      // Only a client whose driver finished waits here for the server's roster.
      if (finished_client_counted_out(*game, id, data, length, town.net.rosterWait != 0)) return 1;
      return race_message::race_message_receive(*game, id, data, length, kTruckMakes);
    }
    default: return 0;
  }
}
