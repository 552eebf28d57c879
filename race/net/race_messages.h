// The race's network messages 950 to 965 as receivers read them, the race records each station
// sends when a race ends and the waiting messages, and what each receiver changes in the career
// records (the five-byte records are written with the race's records, the roster with the game). A message that does not fit its form is dropped with a line in "warn.log".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "race/career/career.h"

namespace race_message {

enum : int {
  kSettings = 950,
  kRoster = 951,
  kPlayerRecord = 952,  // 952 + player number, 0..7
  kReady = 962,
  kRaceOver = 963,
  kReplayFlag = 964,
  kFinish = 965,
};
constexpr size_t kSettingsMinimum = 3, kPlayerRecordBytes = 180;

struct Settings {
  int32_t mode = 401;  // 401..405
  int32_t setting = 0;
  int32_t hardware = 0;
};
// Written with five bytes (byte 1 the race setting); a receiver reads three or more.
bool read_settings(const uint8_t* data, size_t length, Settings& out);

struct RaceRecord {
  float finishTime = -1.0f;
  uint32_t upgrades = 0;
  int32_t income = 0;
  int32_t money = 0;
  int32_t truck = 0;
  float damage[kDamageValues] = {};
};
std::vector<uint8_t> write_race_record(const RaceRecord& r);
bool read_race_record(const uint8_t* data, size_t length, RaceRecord& out);

std::vector<uint8_t> write_ready(int player, int kind, int truck);

// The race record of a driver whose race ended, and the career fields that go with it: the cargo
// paid for and emptied, the money, truck and upgrades saved, the truck's damage values (the values
// the truck has, the rest of the forty zero).
RaceRecord player_record(CareerPlayer& p, const float* truckDamage, int truckValues, double cargoDamage);
// Every driver of this station in the race with a truck: its record to the server (nothing is sent
// without a transport).
void send_player_records(CareerGame& game);

// The race scene's receiver: 952-959, 965, 962 kind 1, 963. 1 when handled.
int race_message_receive(CareerGame& game, int id, const uint8_t* data, size_t length, int truckModels);

}  // namespace race_message
