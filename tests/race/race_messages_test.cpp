// The race's messages: payloads byte for byte, and received messages with one bad field each, which
// change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "race/game_settings.h"
#include "race/career/catalogue.h"
#include "race/net/race_messages.h"
#include "race/net/race_records.h"

namespace {

using namespace race_message;

// Copies the four bytes out with memcpy, so `at` needs no alignment and the bits are read in the
// host's byte order. Nothing checks the range: `at` + 4 must not pass the end of `b`.
float f32(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
int32_t i32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
// Works on its own copy, so one good record can be the base of several bad ones. The type of `v`
// decides how many bytes are overwritten, hence the explicit int32_t at the call sites.
template <class T>
std::vector<uint8_t> patched(std::vector<uint8_t> b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
  return b;
}

// The vector keeps its full kRaceRecordBytes; a caller wanting the bare message passes the shorter
// length itself.
std::vector<uint8_t> finish(int player, float seconds) {
  std::vector<uint8_t> b(kRaceRecordBytes);
  finish_time_record(b.data(), player, seconds);
  return b;
}

TEST(RaceMessages, SettingsAreFiveBytesAndThreeAreEnough) {
  std::vector<uint8_t> b(kRaceRecordBytes);
  race_settings_record(b.data(), 404, 1, 1);
  EXPECT_EQ(b, (std::vector<uint8_t>{3, 1, 1, 0, 0}));
  Settings s;
  ASSERT_TRUE(read_settings(b.data(), 3, s));
  EXPECT_EQ(s.mode, 404);
  EXPECT_EQ(s.setting, 1);
  // Three bytes are long enough, so this refusal comes from the contents; the next one comes from
  // the length alone.
  const uint8_t bad[3] = {5, 0, 0};
  EXPECT_FALSE(read_settings(bad, 3, s));
  EXPECT_FALSE(read_settings(b.data(), 2, s));
}

TEST(RaceMessages, RaceRecordLayout) {
  RaceRecord r;
  r.finishTime = 123.5f;
  r.upgrades = 0x45;
  r.income = 800;
  r.money = -3;
  r.truck = 6;
  r.damage[0] = 0.25f;
  // The last damage value lands at 20 + 4 x 39 = 176, the record's final four bytes.
  r.damage[39] = 1.5f;
  const std::vector<uint8_t> b = write_race_record(r);
  ASSERT_EQ(b.size(), 180u);
  EXPECT_EQ(f32(b, 0), 123.5f);
  EXPECT_EQ(i32(b, 4), 0x45);
  EXPECT_EQ(i32(b, 8), 800);
  EXPECT_EQ(i32(b, 12), -3);
  EXPECT_EQ(i32(b, 16), 6);
  EXPECT_EQ(f32(b, 20), 0.25f);
  EXPECT_EQ(f32(b, 176), 1.5f);
}

TEST(RaceMessages, APlayersRecordPaysTheCargoAndFillsFortyValues) {
  GoodsRecord good;
  good.price = 100;
  good.damageResistance = 0.5;
  CareerPlayer p;
  p.cargo = {{&good, 10}};
  p.money = 9000;
  p.truck = 2;
  p.flags = player_in_race | player_finished;
  p.finishTime = 80.0;
  // Stale sevens in all forty places show that those past the 31 supplied are cleared, in the
  // player as well as in the record.
  std::fill(std::begin(p.damageValues), std::end(p.damageValues), 7.0f);
  float truck[31];
  std::fill(std::begin(truck), std::end(truck), 0.5f);
  // Ten units at 100 are worth 1000; a fifth of that is lost, leaving 800.
  const RaceRecord r = player_record(p, truck, 31, 0.4);
  EXPECT_EQ(r.income, 800);  // (1 - 0.5) x 0.4 of the goods' worth lost
  EXPECT_EQ(r.finishTime, 80.0f);
  EXPECT_TRUE(p.cargo.empty());
  EXPECT_EQ(p.reportedMoney, 9000);
  EXPECT_EQ(r.damage[30], 0.5f);
  for (int i = 31; i < kDamageValues; ++i) EXPECT_EQ(r.damage[i], 0.0f) << i;
  EXPECT_EQ(p.damageValues[39], 0.0f);
  // The first call emptied the cargo; without a new load the income would be 0 whatever the cap
  // did. Here 0.5 x 3.0 = 1.5 is cut to 1.
  p.cargo = {{&good, 10}};
  EXPECT_EQ(player_record(p, truck, 31, 3.0).income, 0);  // the share is capped at the whole
  // finishTime still holds 80, but without player_finished the record carries -1.
  p.flags = player_in_race;
  EXPECT_EQ(player_record(p, truck, 31, 0).finishTime, -1.0f);
}

TEST(RaceMessages, ReceivedMessagesApplyOrDrop) {
  CareerGame game("game");
  game.playerCount = 2;
  game.ownIndex = 1;
  RaceRecord r;
  r.finishTime = 0.0f;
  r.income = 800;
  r.money = 5000;
  r.truck = 3;
  auto record = write_race_record(r);
  // The id picks the player: 952 is player 0, 953 player 1. The last argument bounds the truck
  // models, so 9 admits 0 to 8.
  EXPECT_EQ(race_message_receive(game, 953, record.data(), record.size(), 9), 1);
  EXPECT_EQ(game.players[1].money, 5000);
  // On receipt reportedMoney takes the record's income, whereas player_record sets it to the
  // sender's money.
  EXPECT_EQ(game.players[1].reportedMoney, 800);
  EXPECT_FALSE(game.players[1].flags & player_finished);  // a time of 0 is no finish
  EXPECT_TRUE(game.players[1].flags & player_record_received);
  EXPECT_EQ(race_message_receive(game, 965, finish(0, 99.5f).data(), 5, 9), 1);
  EXPECT_TRUE(game.players[0].flags & player_finished);
  EXPECT_EQ(game.players[0].finishTime, 99.5f);
  EXPECT_EQ(race_message_receive(game, 962, write_ready(0, 1, 4).data(), 3, 9), 1);
  EXPECT_EQ(game.players[0].truck, 4);
  EXPECT_EQ(race_message_receive(game, 962, write_ready(0, 0, 0).data(), 3, 9), 0);  // kind 0: the town's
  const uint8_t over[1] = {1};
  race_message_receive(game, 963, over, 1, 9);
  EXPECT_EQ(game.raceOver, 1);

  struct Case {
    const char* what;
    int id;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"record of 179 bytes", 952, {record.begin(), record.end() - 1}},
      {"record of 181 bytes", 952, [&] { auto c = record; c.push_back(0); return c; }()},
      {"record of a player not in the game", 954, record},
      {"record of a truck not loaded", 952, patched(record, 16, int32_t(9))},
      {"record of a negative truck", 952, patched(record, 16, int32_t(-1))},
      {"record time no number", 952, patched(record, 0, std::numeric_limits<float>::infinity())},
      {"finish of player 2", 965, finish(2, 1.0f)},
      {"finish short", 965, {0, 0, 0}},
      {"truck choice of player 2", 962, write_ready(2, 1, 1)},
      {"truck choice of truck 9", 962, write_ready(0, 1, 9)},
  };
  // A fresh game for each case keeps one case's change from hiding another's. Money 7 and truck 1
  // differ from the values in the messages, so a wrongly applied one would show.
  for (const Case& c : bad) {
    CareerGame g("game");
    g.playerCount = 2;
    g.players[0].money = 7;
    g.players[0].truck = 1;
    // A dropped message still returns 1, meaning it was dealt with here; 0 leaves it to another
    // reader.
    EXPECT_EQ(race_message_receive(g, c.id, c.bytes.data(), c.bytes.size(), 9), 1) << c.what;
    EXPECT_EQ(g.players[0].money, 7) << c.what;
    EXPECT_EQ(g.players[0].truck, 1) << c.what;
    EXPECT_EQ(g.players[0].flags & player_finished, 0) << c.what;
  }
}

}  // namespace
