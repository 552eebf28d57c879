// Writing, reading and receiving the race's messages.
#include "race/net/race_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/diagnostics.h"
#include "engine/le_bytes.h"
#include "net/transport/net_transport.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "vehicle/vehicle.h"

namespace race_message {

namespace {

// Logs the reason with the offending number and answers 1, so race_message_receive reports a
// malformed message as handled rather than as one it does not know.
int drop(const char* why, int32_t value) {
  warn_log_count(why, value);  // player and truck numbers and lengths
  return 1;
}

}  // namespace

bool read_settings(const uint8_t* data, size_t length, Settings& out) {
  // Byte 0 is the mode's distance from race_trial, so 0 gives race_trial itself and anything past
  // race_mountain is refused before out is touched.
  if (!data || length < kSettingsMinimum || data[0] > race_mountain - race_trial) return false;
  out.mode = race_trial + data[0];
  out.setting = data[1] ? 1 : 0;
  out.hardware = data[2];
  return true;
}

std::vector<uint8_t> write_race_record(const RaceRecord& r) {
  // The size is 20 bytes of fixed fields plus 4 for each of the forty damage values: the last
  // starts at 20 + 4 * 39 = 176 and ends the block at 180.
  std::vector<uint8_t> b(kPlayerRecordBytes, 0);
  put_le_float(&b[0], r.finishTime);
  put_le32(&b[4], r.upgrades);
  put_le32(&b[8], uint32_t(r.income));
  put_le32(&b[12], uint32_t(r.money));
  put_le32(&b[16], uint32_t(r.truck));
  for (int i = 0; i < kDamageValues; ++i) put_le_float(&b[20 + 4 * i], r.damage[i]);
  return b;
}

bool read_race_record(const uint8_t* data, size_t length, RaceRecord& out) {
  // The length must match exactly, unlike the settings, which may run longer. The record is built
  // in a local and copied out only once every float has proved finite, so a refused message leaves
  // out unchanged.
  if (!data || length != kPlayerRecordBytes) return false;
  RaceRecord r;
  r.finishTime = get_le_float(data);
  r.upgrades = get_le32(data + 4);
  r.income = int32_t(get_le32(data + 8));
  r.money = int32_t(get_le32(data + 12));
  r.truck = int32_t(get_le32(data + 16));
  if (!std::isfinite(r.finishTime)) return false;
  for (int i = 0; i < kDamageValues; ++i) {
    r.damage[i] = get_le_float(data + 20 + 4 * i);
    if (!std::isfinite(r.damage[i])) return false;
  }
  out = r;
  return true;
}

std::vector<uint8_t> write_ready(int player, int kind, int truck) {
  // Only kind 1 carries a truck; for other kinds the third byte is 0. Each value is cut to one
  // byte.
  return {uint8_t(player), uint8_t(kind), uint8_t(kind == 1 ? truck : 0)};
}

// Changes the player as well as building the record. The income is taken before the cargo is
// cleared, so swapping those steps would value an emptied load, and a second call for the same
// race no longer has the cargo to pay for.
RaceRecord player_record(CareerPlayer& p, const float* truckDamage, int truckValues, double cargoDamage) {
  RaceRecord r;
  // An unfinished driver is sent as -1; the receiver sets player_finished only for a time above 0.
  r.finishTime = (p.flags & player_finished) ? float(p.finishTime) : -1.0f;
  r.upgrades = p.savedUpgrades = p.upgrades;
  p.cargoDamage = cargoDamage;
  r.income = p.cargo_value(cargoDamage);
  p.cargo.clear();
  r.money = p.savedMoney = p.reportedMoney = p.money;
  r.truck = p.savedTruck = p.truck;
  // The clamp keeps the copy inside the record's array whatever count the truck reports. With 12
  // values the first 12 are copied and the other 28 keep their initial zero.
  const int n = std::clamp(truckValues, 0, kDamageValues);
  if (truckDamage) std::copy(truckDamage, truckDamage + n, r.damage);
  std::copy(r.damage, r.damage + kDamageValues, p.damageValues);
  std::copy(r.damage, r.damage + kDamageValues, p.damageValuesCopy);
  return r;
}

void send_player_records(CareerGame& game) {
  for (int i = 0; i < game.playerCount && i < kCareerSlots; ++i) {
    CareerPlayer& p = game.players[i];
    if (!(p.flags & player_in_race) || !p.vehicle) continue;
    auto* truck = dynamic_cast<_Vehicle*>(p.vehicle->task());
    float values[kDamageValues] = {};
    // A vehicle whose task is no _Vehicle still gets a record, with zero damage and the cargo
    // damage already stored for the player.
    const int n = truck ? truck->get_damage_values(values) : 0;
    const RaceRecord r = player_record(p, values, n, truck ? truck->get_cargo_damage() : p.cargoDamage);
    const std::vector<uint8_t> bytes = write_race_record(r);
    packet out;
    out.putBytes(kPlayerRecord + i, bytes.data(), int(bytes.size()));
    // The server settles the race: the records go to it alone.
    if (_ViewAppl* scene = race_scene()) scene->send_to(platform::net_host_player(), out.data(), out.byteCount());
    if (i == game.ownIndex) p.savedTruck = p.truck, p.savedUpgrades = p.upgrades;
  }
}

// Answers 0 only for an id it does not know or a ready message of another kind. Every index from
// the network is checked before it reaches the players, and a message is checked whole before the
// first field changes.
int race_message_receive(CareerGame& game, int id, const uint8_t* data, size_t length, int truckModels) {
  if (id >= kPlayerRecord && id < kPlayerRecord + 8) {
    const int n = id - kPlayerRecord;
    RaceRecord r;
    if (n >= game.playerCount) return drop("race message: a race record of a player not in the game", n);
    if (!read_race_record(data, length, r)) return drop("race message: dropped a race record that does not fit", int32_t(length));
    if (r.truck < 0 || r.truck >= truckModels) return drop("race message: a race record of a truck not loaded", r.truck);
    CareerPlayer& p = game.players[n];
    p.finishTime = r.finishTime;
    // A time of 0 or less does not clear a finish already flagged, for instance by an earlier
    // finish message, though the stored time has been replaced.
    if (r.finishTime > 0) p.flags |= player_finished;
    p.flags |= player_record_received;
    p.upgrades = p.savedUpgrades = r.upgrades;
    p.savedMoney = p.reportedMoney = r.income;
    p.money = r.money;
    p.truck = p.savedTruck = r.truck;
    std::memcpy(p.damageValues, r.damage, sizeof r.damage);
    std::memcpy(p.damageValuesCopy, r.damage, sizeof r.damage);
    return 1;
  }
  switch (id) {
    case kFinish: {
      if (!data || length < 5) return drop("race message: a finish message too short", int32_t(length));
      const int n = data[0];
      const float t = get_le_float(data + 1);
      // The number comes from an unsigned byte, so only the upper bound needs a test.
      if (n >= game.playerCount || !std::isfinite(t)) return drop("race message: a finish of no player", n);
      game.players[n].flags |= player_finished;
      game.players[n].finishTime = t;
      return 1;
    }
    case kReady: {
      if (!data || length < 2) return drop("race message: a ready message too short", int32_t(length));
      if (data[1] != 1) return 0;
      if (length < 3) return drop("race message: a truck choice without its truck", int32_t(length));
      const int n = data[0];
      if (n >= game.playerCount || data[2] >= truckModels) return drop("race message: a truck choice out of range", n);
      // On the server this flag makes send_race_over_to_unfinished pass over the player, so a
      // station that has chosen its truck is not marked as dropped.
      if (game_settings().gameKind == game_server) game.players[n].flags |= player_record_received;
      game.players[n].truck = data[2];
      return 1;
    }
    case kRaceOver: {
      if (!data || length < 1) return drop("race message: a race-over message too short", int32_t(length));
      // Slot 0 addresses every station. With ownIndex 2, a notice for 0 or 2 ends the race here,
      // and one for 3 is taken as handled without effect.
      if (data[0] == 0 || data[0] == game.ownIndex) game.raceOver = 1;
      return 1;
    }
    default: return 0;
  }
}

}  // namespace race_message
