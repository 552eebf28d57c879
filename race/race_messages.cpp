// Writing, reading and receiving the race's messages.
#include "race/race_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/diagnostics.h"
#include "race/catalogue.h"
#include "race/game_settings.h"

namespace race_message {

namespace {

// Stores the lowest byte first whatever the machine's own order: 1000 (0x3E8) becomes E8 03 00 00.
// The cast to unsigned gives negative values a defined shift.
void put_i32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
// Sends the float's bit pattern unchanged, so f32_at gets back exactly the same value.
void put_f32(uint8_t* p, float v) {
  int32_t b;
  std::memcpy(&b, &v, 4);
  put_i32(p, b);
}
// Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
// would run into the sign bit.
int32_t i32_at(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
float f32_at(const uint8_t* p) {
  const int32_t b = i32_at(p);
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

// Logs the reason and returns 1, so a bad message counts as handled. The value is logged as
// unsigned, so a negative one shows as a large number.
int drop(const char* why, int32_t value) {
  warn_log(why, uint32_t(value));
  return 1;
}

}  // namespace

std::vector<uint8_t> write_settings(const Settings& s) {
  std::vector<uint8_t> b(kSettingsBytes, 0);
  b[0] = uint8_t(s.mode - race_trial);
  b[1] = uint8_t(s.setting);
  b[2] = uint8_t(s.hardware);
  return b;
}

// The mode travels as its distance from race_trial, and a byte past race_mountain is refused.
// `out` is written only after the checks pass.
bool read_settings(const uint8_t* data, size_t length, Settings& out) {
  if (!data || length < kSettingsMinimum || data[0] > race_mountain - race_trial) return false;
  out.mode = race_trial + data[0];
  out.setting = data[1] ? 1 : 0;
  out.hardware = data[2];
  return true;
}

std::vector<uint8_t> write_race_record(const RaceRecord& r) {
  std::vector<uint8_t> b(kRaceRecordBytes, 0);
  put_f32(&b[0], r.finishTime);
  put_i32(&b[4], int32_t(r.upgrades));
  put_i32(&b[8], r.income);
  put_i32(&b[12], r.money);
  put_i32(&b[16], r.truck);
  for (int i = 0; i < kDamageValues; ++i) put_f32(&b[20 + 4 * i], r.damage[i]);
  return b;
}

// The length must match exactly. Fields are gathered in a local record and copied out at the end,
// so a NaN or infinity in the finish time or any damage value leaves `out` untouched.
bool read_race_record(const uint8_t* data, size_t length, RaceRecord& out) {
  if (!data || length != kRaceRecordBytes) return false;
  RaceRecord r;
  r.finishTime = f32_at(data);
  r.upgrades = uint32_t(i32_at(data + 4));
  r.income = i32_at(data + 8);
  r.money = i32_at(data + 12);
  r.truck = i32_at(data + 16);
  if (!std::isfinite(r.finishTime)) return false;
  for (int i = 0; i < kDamageValues; ++i) {
    r.damage[i] = f32_at(data + 20 + 4 * i);
    if (!std::isfinite(r.damage[i])) return false;
  }
  out = r;
  return true;
}

// The truck byte is filled only for kind 1, the truck choice; for other kinds it is zero.
std::vector<uint8_t> write_ready(int player, int kind, int truck) {
  return {uint8_t(player), uint8_t(kind), uint8_t(kind == 1 ? truck : 0)};
}

std::vector<uint8_t> write_finish(int player, float seconds) {
  std::vector<uint8_t> b(5, 0);
  b[0] = uint8_t(player);
  put_f32(&b[1], seconds);
  return b;
}

int32_t cargo_income(const std::vector<loadItem>& cargo, double cargoDamage) {
  int32_t income = 0;
  for (const loadItem& line : cargo) {
    if (!line.good) continue;
    // The loss is capped at the whole price, so a line never brings in less than nothing.
    const double d = std::min((1.0 - line.good->damageResistance) * cargoDamage, 1.0);
    // The running sum is cut to whole money after every line, not once at the end. With resistance
    // 0.5 and damage 0.5 the loss is 0.25, so one good priced 101 adds 75.75: the first such line
    // gives 75, a second gives 150, not 151.
    income = int32_t(std::trunc(income + double(line.good->price) * (1.0 - d) * line.count));
  }
  return income;
}

// Besides building the message, this fills a new game with computer drivers and sets the server's
// own grid settings, so the call changes both the game and the settings.
std::vector<uint8_t> write_roster(CareerGame& game, int stations, int computerDrivers) {
  stations = std::max(stations, 1);
  int n;
  if (game.isNew) {
    // Each station beyond the first takes a computer driver's place: 4 computer drivers and 2
    // stations leave 4 + 1 - 2 = 3. Clearing isNew keeps a later roster from adding them again.
    n = std::max(computerDrivers + 1 - stations, 0);
    game.add_computer_drivers(n);
    game.isNew = 0;
  } else {
    n = game.playerCount - game.humanCount;
  }
  // The server runs the remainder on top of its equal share. With 5 computer drivers on 3
  // stations, q = 1 and r = 2, so the server runs 3 and each client 1.
  const int q = n / stations, r = n % stations;
  GameSettings& s = game_settings();
  s.firstComputer = game.humanCount;
  s.playerSlot = 0;
  s.computerRacers = q + r;
  std::vector<uint8_t> b(kRosterBytes, 0);
  const int count = std::clamp(game.playerCount, 0, kCareerSlots);
  b[0] = uint8_t(count);
  b[1] = uint8_t(game.humanCount);
  b[2] = uint8_t(q + r);
  b[3] = uint8_t(q);
  for (int i = 0; i < count; ++i) {
    const CareerPlayer& p = game.players[i];
    uint8_t* d = &b[kRosterHeader + kDriverBlock * size_t(i)];
    // At most nine bytes of the name are copied, so the tenth stays zero and the reader finds an
    // end within its ten bytes.
    std::memcpy(d, p.name, std::min(sizeof p.name, size_t(9)));
    d[10] = uint8_t(p.truck);
    d[11] = uint8_t(p.upgrades);
    put_i32(d + 12, p.money);
    for (int k = 0; k < kDamageValues; ++k) put_f32(d + 16 + 4 * k, p.damageValues[k]);
  }
  return b;
}

// Checks the whole message before changing anything, so a false result leaves the game and
// settings as they were.
bool set_from_message(CareerGame& game, const uint8_t* data, size_t length, int station) {
  if (!data || length < kRosterHeader) return false;
  const int count = data[0], humans = data[1];
  if (count > kCareerSlots || humans > count || length < kRosterHeader + kDriverBlock * size_t(count)) return false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* d = data + kRosterHeader + kDriverBlock * size_t(i);
    if (!std::memchr(d, 0, 10)) return false;  // a name runs past its ten bytes
    for (int k = 0; k < kDamageValues; ++k)
      if (!std::isfinite(f32_at(d + 16 + 4 * k))) return false;
  }
  game.playerCount = count;
  game.humanCount = humans;
  GameSettings& s = game_settings();
  const int st = std::max(station, 1);
  // The server's computer drivers follow the humans, then come the clients' shares in station
  // order. With 3 humans, a server share of 3 and a client share of 1, station 1 starts at driver
  // 6 and station 2 at driver 7.
  s.firstComputer = data[1] + data[2] + data[3] * (st - 1);
  // Each client takes a block of slots for its player and its share. With those numbers the server
  // fills slots 0 to 3, station 1's player stands on 4 and station 2's on 6.
  s.playerSlot = (st - 1) * (data[3] + 1) + data[2] + 1;
  s.computerRacers = data[3];
  for (int i = 0; i < count; ++i) {
    const uint8_t* d = data + kRosterHeader + kDriverBlock * size_t(i);
    CareerPlayer& p = game.players[i];
    std::memset(p.name, 0, sizeof p.name);
    std::memcpy(p.name, d, std::min(std::strlen(reinterpret_cast<const char*>(d)), sizeof p.name - 1));
    // The saved and reported copies are set with the live values, so all of them start equal.
    p.truck = p.savedTruck = d[10];
    p.upgrades = p.savedUpgrades = d[11];
    p.money = p.reportedMoney = p.savedMoney = i32_at(d + 12);
    for (int k = 0; k < kDamageValues; ++k) p.damageValues[k] = p.damageValuesCopy[k] = f32_at(d + 16 + 4 * k);
    p.index = i;
  }
  return true;
}

// Returns 1 for a message applied or dropped, and 0 for one that is not its own. Player and truck
// numbers are checked before they are used.
int race_message_receive(CareerGame& game, int id, const uint8_t* data, size_t length, int truckModels) {
  // A race record carries its player's number in the message id, so eight ids in a row are taken
  // here.
  if (id >= kRaceRecord && id < kRaceRecord + 8) {
    const int n = id - kRaceRecord;
    RaceRecord r;
    if (n >= game.playerCount) return drop("race message: a race record of a player not in the game", n);
    if (!read_race_record(data, length, r)) return drop("race message: dropped a race record that does not fit", int32_t(length));
    if (r.truck < 0 || r.truck >= truckModels) return drop("race message: a race record of a truck not loaded", r.truck);
    CareerPlayer& p = game.players[n];
    p.finishTime = r.finishTime;
    // A time of zero or less is stored but does not mark the driver as finished.
    if (r.finishTime > 0) p.flags |= player_finished;
    p.flags |= player_record_received;
    p.upgrades = p.savedUpgrades = r.upgrades;
    // The income, not the money field, goes into reportedMoney, from which setup_racers later
    // refills the driver's money.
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
      const float t = f32_at(data + 1);
      if (n >= game.playerCount || !std::isfinite(t)) return drop("race message: a finish of no player", n);
      game.players[n].flags |= player_finished;
      game.players[n].finishTime = t;
      return 1;
    }
    case kReady: {
      if (!data || length < 2) return drop("race message: a ready message too short", int32_t(length));
      // Only kind 1, a truck choice, is handled here; a waiting message returns 0 and is left to
      // the town's ready().
      if (data[1] != 1) return 0;
      if (length < 3) return drop("race message: a truck choice without its truck", int32_t(length));
      const int n = data[0];
      if (n >= game.playerCount || data[2] >= truckModels) return drop("race message: a truck choice out of range", n);
      if (game_settings().gameKind == game_server) game.players[n].flags |= player_record_received;
      game.players[n].truck = data[2];
      return 1;
    }
    case kRaceOver:
      if (!data || length < 1) return drop("race message: a race-over message too short", int32_t(length));
      // Zero ends the race for every station; any other number ends it only for the station whose
      // own index matches.
      if (data[0] == 0 || data[0] == game.ownIndex) game.raceOver = 1;
      return 1;
    default: return 0;
  }
}

}  // namespace race_message
