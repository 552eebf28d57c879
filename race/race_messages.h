// The race's network messages 950 to 965: their payloads byte for byte, the race records each
// station sends when a race ends, the roster the server sends, and what each receiver changes in the
// career records. A message that does not fit its form is dropped with a line in "warn.log".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "race/career.h"

namespace race_message {

enum : int {
  kSettings = 950,
  kRoster = 951,
  kRaceRecord = 952,  // 952 + player number, 0..7
  kReady = 962,
  kRaceOver = 963,
  kReplayFlag = 964,
  kFinish = 965,
};
constexpr size_t kSettingsBytes = 5, kSettingsMinimum = 3, kRaceRecordBytes = 180, kRosterHeader = 4,
                 kDriverBlock = 200, kRosterBytes = 2000;

struct Settings {
  int32_t mode = 401;  // 401..405
  int32_t setting = 0;
  int32_t hardware = 0;
};
// Five bytes, byte 1 the race setting; a receiver reads three or more.
std::vector<uint8_t> write_settings(const Settings& s);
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
std::vector<uint8_t> write_finish(int player, float seconds);

// The cargo's income: per line the damage share (1 - resistance) x cargo damage, at most 1, off the
// price of its pieces, truncated after each line.
int32_t cargo_income(const std::vector<loadItem>& cargo, double cargoDamage);

// The roster record of a game (951) as the server writes it, and a client's game set from one
// (station counted from 1 for the first client); false (the game unchanged) for a record that does
// not hold the drivers it counts.
std::vector<uint8_t> write_roster(CareerGame& game, int stations, int computerDrivers);
bool set_from_message(CareerGame& game, const uint8_t* data, size_t length, int station);

// The race scene's receiver: 952-959, 965, 962 kind 1, 963. 1 when handled.
int race_message_receive(CareerGame& game, int id, const uint8_t* data, size_t length, int truckModels);

}  // namespace race_message
