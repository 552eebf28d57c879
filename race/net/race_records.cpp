// The race's records to the other stations.
#include "race/net/race_records.h"

#include <cstring>

#include "net/transport/net_transport.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "engine/le_bytes.h"
#include "net/packet.h"
#include "race/net/race_messages.h"
#include "race/race_scene.h"
#include "race/net/town_net.h"
#include "race/town_scene.h"
#include "physics/tech_data.h"
#include "scene/scene_appl.h"

// Builds the small race records, packs them and sends them through the race scene, and steers a
// client's way from a finished race back to the town. A finished client normally sends its race
// records to the server and sets the town's wait flags. If the server's race-over notice for its
// slot comes first, receive_race_record sets player_dropped and takes it to the town without
// sending them. That flag, together with the driver's finish, is what later calls read to know
// that the race was settled without this station.
size_t pack_race_record(uint8_t* out, int id, const uint8_t* body) {
  // The engine's packet writes the layout every station's reader takes.
  packet p;
  p.putBytes(id, body, int(kRaceRecordBytes));
  std::memcpy(out, p.data(), p.byteCount());
  return p.byteCount();
}

void broadcast_race_record(int id, const uint8_t* body) {
  if (game_settings().gameKind == game_single) return;
  _ViewAppl* scene = race_scene();
  if (!scene) return;
  uint8_t packet[kRaceRecordPacketBytes];
  // The array argument is only an address; the packing call fills it before send runs, and its
  // result is the length to send.
  scene->send(packet, pack_race_record(packet, id, body));
}

// The mode goes out as its distance from race_trial, which read_settings adds back: mode 403
// travels as 2. Bytes 3 and 4 stay zero.
void race_settings_record(uint8_t* body, int32_t mode, int32_t raceSetting, int32_t hardware) {
  std::memset(body, 0, kRaceRecordBytes);
  body[0] = uint8_t(mode - race_trial);
  body[1] = uint8_t(raceSetting);
  body[2] = uint8_t(hardware);
}

void race_over_record(uint8_t* body, int32_t slot) {
  std::memset(body, 0, kRaceRecordBytes);
  body[0] = uint8_t(slot);
}

// Needs no clearing: the slot byte and the four bytes of the float fill all five.
void finish_time_record(uint8_t* body, int32_t slot, double finishTime) {
  body[0] = uint8_t(slot);
  put_le_float(body + 1, float(finishTime));
}

void send_race_over() {
  uint8_t body[kRaceRecordBytes];
  race_over_record(body, 0);
  broadcast_race_record(963, body);
}

void send_race_over_to_unfinished() {
  CareerGame* game = current_game().get();
  if (!game) return;
  // Starts at 1 because slot 0 is the server's own driver, and a notice carrying 0 would end the
  // race for every station.
  for (int i = 1; i < game->playerCount && i < kCareerSlots; ++i) {
    CareerPlayer& p = game->players[i];
    if (p.flags & player_record_received) continue;
    // The mark is set even when no race scene exists to send the notice through.
    p.flags |= player_dropped;
    uint8_t body[kRaceRecordBytes];
    race_over_record(body, i);
    broadcast_race_record(963, body);
  }
}

namespace {

MenuAppl* town() { return game_application() ? game_application()->menuScene : nullptr; }

void wait_in_town_for_server() {
  if (MenuAppl* t = town()) {
    t->net.rosterWait = 1;
    t->net.netWait = 1;
  }
}

}  // namespace

// True tells the caller to leave for the town, also when nothing was sent because the server had
// already settled.
bool send_records_and_wait_for_server() {
  CareerGame* game = current_game().get();
  if (!game || game_settings().gameKind != game_client || !own_driver_finished()) return false;
  // Once the server has settled without them, the records could only reach its next race.
  if (settled_without_own_record()) return true;
  race_message::send_player_records(*game);
  wait_in_town_for_server();
  return true;
}

bool settled_without_own_record() {
  const CareerPlayer* own = own_career_player();
  return game_settings().gameKind == game_client && driver_finished(own) && (own->flags & player_dropped);
}

bool race_over_for_own_client_slot(const CareerGame& game, int id, const uint8_t* data, size_t length) {
  // Slot 0 is ruled out first, since it means everybody even where ownIndex is 0.
  return id == race_message::kRaceOver && game_settings().gameKind == game_client && data && length >= 1 &&
         data[0] != 0 && data[0] == game.ownIndex;
}

bool finished_client_counted_out(const CareerGame& game, int id, const uint8_t* data, size_t length,
                                 bool driverFinished) {
  return driverFinished && race_over_for_own_client_slot(game, id, data, length);
}

int receive_race_record(vrSceneAppl* race, int id, const uint8_t* data, size_t length) {
  CareerGame* game = current_game().get();
  if (!game) return 0;
  // Read before the flag is set further down, so the first notice starts the move to the town and
  // a repeated one is merely taken as handled.
  const bool settled = settled_without_own_record();
  // The server's town sends its roster as soon as it stands, maybe before this station has left.
  if (settled && id == race_message::kRoster) return town() ? town_receive_message(*town(), id, data, length) : 1;
  // Everything but the late notice takes the ordinary path, including a notice for an unfinished
  // driver, which sets raceOver there.
  if (!finished_client_counted_out(*game, id, data, length, own_driver_finished()))
    return race_message::race_message_receive(*game, id, data, length, tech_model_count);
  if (settled) return 1;
  own_career_player()->flags |= player_dropped;
  // Without a race scene only the player's mark changes, as there is nothing to leave.
  if (race) {
    wait_in_town_for_server();
    hide_window(race->sceneMenu.menuShell);
    race->quitRequest = 1;  // to the town after the frame
  }
  return 1;
}

void send_truck_choice() {
  CareerGame* game = current_game().get();
  _ViewAppl* scene = race_scene();
  if (!game || !scene || game_settings().gameKind != game_client) return;
  // Guards the array access below: a station without a slot has no driver to announce.
  if (game->ownIndex < 0 || game->ownIndex >= kCareerSlots) return;
  const CareerPlayer& own = game->players[game->ownIndex];
  const std::vector<uint8_t> bytes = race_message::write_ready(game->ownIndex, 1, own.truck);
  packet p;
  p.putBytes(race_message::kReady, bytes.data(), int(bytes.size()));
  scene->send_to(platform::net_host_player(), p.data(), p.byteCount());
}
