// The race's messages: payloads byte for byte, the cargo income, the roster both ways, and received
// messages with one bad field each, which change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "race/catalogue.h"
#include "race/game_settings.h"
#include "race/race_messages.h"

namespace {

using namespace race_message;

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
template <class T>
std::vector<uint8_t> patched(std::vector<uint8_t> b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
  return b;
}

TEST(RaceMessages, SettingsAreFiveBytesAndThreeAreEnough) {
  const std::vector<uint8_t> b = write_settings({404, 1, 1});
  EXPECT_EQ(b, (std::vector<uint8_t>{3, 1, 1, 0, 0}));
  Settings s;
  ASSERT_TRUE(read_settings(b.data(), 3, s));
  EXPECT_EQ(s.mode, 404);
  EXPECT_EQ(s.setting, 1);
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

TEST(RaceMessages, CargoIncome) {
  GoodsRecord good;
  good.price = 100;
  good.damageResistance = 0.5;
  std::vector<loadItem> cargo{{&good, 10}};
  EXPECT_EQ(cargo_income(cargo, 0.4), 800);  // d = 0.2
  EXPECT_EQ(cargo_income(cargo, 3.0), 0);    // d capped at 1
  EXPECT_EQ(cargo_income(cargo, 0.0), 1000);
}

TEST(RaceMessages, RosterRoundTrip) {
  CareerGame server("game");
  server.playerCount = 3;
  server.humanCount = 2;
  server.isNew = 0;
  std::strcpy(server.players[0].name, "anna");
  std::strcpy(server.players[2].name, "12345678");
  server.players[2].truck = 5;
  server.players[2].upgrades = 0x7F;
  server.players[2].money = 123456;
  server.players[2].damageValues[39] = 0.5f;
  const std::vector<uint8_t> b = write_roster(server, 2, 1);
  ASSERT_EQ(b.size(), 2000u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 2);
  EXPECT_EQ(b[2], 1);  // one computer driver, on the server
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b[4 + 400 + 10], 5);
  EXPECT_EQ(i32(b, 4 + 400 + 12), 123456);

  CareerGame client("game");
  ASSERT_TRUE(set_from_message(client, b.data(), b.size(), 1));
  EXPECT_EQ(client.playerCount, 3);
  EXPECT_STREQ(client.players[2].name, "12345678");
  EXPECT_EQ(client.players[2].savedTruck, 5);
  EXPECT_EQ(client.players[2].reportedMoney, 123456);
  EXPECT_EQ(client.players[2].damageValuesCopy[39], 0.5f);
  EXPECT_EQ(client.players[2].index, 2);
  EXPECT_EQ(game_settings().firstComputer, 2 + 1);
  EXPECT_EQ(game_settings().playerSlot, 2);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"nine drivers", patched(b, 0, uint8_t(9))},
      {"more humans than drivers", patched(b, 1, uint8_t(4))},
      {"short of its drivers", {b.begin(), b.begin() + 4 + 2 * 200 + 199}},
      {"a name past ten bytes", [&] { auto c = b; std::memset(&c[4 + 200], 'x', 10); return c; }()},
      {"damage that is no number", patched(b, 4 + 16, std::numeric_limits<float>::quiet_NaN())},
  };
  for (const Case& c : bad) {
    CareerGame g("game");
    g.playerCount = 1;
    EXPECT_FALSE(set_from_message(g, c.bytes.data(), c.bytes.size(), 1)) << c.what;
    EXPECT_EQ(g.playerCount, 1) << c.what;
  }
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
  EXPECT_EQ(race_message_receive(game, 953, record.data(), record.size(), 9), 1);
  EXPECT_EQ(game.players[1].money, 5000);
  EXPECT_EQ(game.players[1].reportedMoney, 800);
  EXPECT_FALSE(game.players[1].flags & player_finished);  // a time of 0 is no finish
  EXPECT_TRUE(game.players[1].flags & player_record_received);
  EXPECT_EQ(race_message_receive(game, 965, write_finish(0, 99.5f).data(), 5, 9), 1);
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
      {"finish of player 2", 965, write_finish(2, 1.0f)},
      {"finish short", 965, {0, 0, 0}},
      {"truck choice of player 2", 962, write_ready(2, 1, 1)},
      {"truck choice of truck 9", 962, write_ready(0, 1, 9)},
  };
  for (const Case& c : bad) {
    CareerGame g("game");
    g.playerCount = 2;
    g.players[0].money = 7;
    g.players[0].truck = 1;
    EXPECT_EQ(race_message_receive(g, c.id, c.bytes.data(), c.bytes.size(), 9), 1) << c.what;
    EXPECT_EQ(g.players[0].money, 7) << c.what;
    EXPECT_EQ(g.players[0].truck, 1) << c.what;
    EXPECT_EQ(g.players[0].flags & player_finished, 0) << c.what;
  }
}

}  // namespace
