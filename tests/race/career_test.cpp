// The career records the race needs: the roster, the computer drivers, cargo against a budget.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include <cstring>

#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/race_truck.h"
#include "race/priced_catalogue.h"

namespace {

TEST(Career, NewSinglePlayGameWithComputerDrivers) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.english = 1;
  s.gameKind = game_single;
  s.aicar = 7;
  s.computerRacers = 0;  // the last race's count does not matter
  s.dollars = 30000;
  CareerGame game;
  game.setup_new_game("ABCDEFGHIJ");
  EXPECT_EQ(game.playerCount, 8);
  EXPECT_STREQ(game.players[0].name, "ABCDEFGH");  // cut to eight
  EXPECT_EQ(game.players[0].truck, 0);
  EXPECT_EQ(s.firstComputer, 1);
  const int32_t trucks[7] = {4, 6, 2, 1, 5, 7, 3};
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(game.players[i].truck, trucks[i - 1]) << i;
    EXPECT_EQ(game.players[i].money, 30000);
    EXPECT_EQ(game.players[i].index, i);
  }
  EXPECT_STREQ(game.players[1].name, "JOHN");
  EXPECT_STREQ(game.players[7].name, "RON");
  EXPECT_EQ(game.add_player("X", 0), nullptr);  // full
  EXPECT_NE(game.find_player("MARY"), nullptr);
  s = saved;
}

TEST(Career, NameAlreadyInTheRosterIsRefused) {
  CareerGame game;
  ASSERT_NE(game.add_player("A", 0), nullptr);
  EXPECT_EQ(game.add_player("A", 1), nullptr);
  EXPECT_EQ(game.playerCount, 1);
}

TEST(Career, SellingBackStopsAtALineDearerThanTheBudget) {
  GoodsRecord cheap{"Drinks", "LEMONADE", 36.0, 0.06, 0.5, 21};
  GoodsRecord dear{"Appliances", "CPU CHIPS", 36.0, 0.23, 0.6, 1860};
  CareerPlayer p;
  p.init("P", 0);
  p.money = 0;
  p.cargo = {{&dear, 2}, {&cheap, 1000}};  // 3720 and 21000
  int32_t budget = 10000;
  p.unload_goods(budget);
  // 476 lemonades sell for 9996; the next call sells the rest, then the chips.
  EXPECT_EQ(p.cargo.size(), 2u);
  EXPECT_EQ(p.cargo.back().count, 1000 - 476);
  EXPECT_EQ(p.money, 476 * 21);
  while (!p.cargo.empty()) {
    budget = 10000;
    p.unload_goods(budget);
  }
  EXPECT_EQ(p.money, 21000 + 3720);
  budget = 10000;
  p.unload_goods(budget);  // nothing left: nothing happens
  EXPECT_EQ(p.money, 21000 + 3720);
}

TEST(Career, BuyingNeedsAHold) {
  GoodsRecord good{"Toys", "SOFT TOYS", 84.0, 1.23, 1.0, 208};
  CareerPlayer p;
  p.init("P", 0);
  int32_t budget = 10000;
  EXPECT_FALSE(p.load_goods(&good, budget));  // no truck: no cargo body
  EXPECT_EQ(budget, 10000);
  EXPECT_TRUE(p.cargo.empty());
}

TEST(Career, ADriverWithoutCargoSpendsAllButADepositOnADeliveryRace) {
  struct Case {
    int32_t money, budget;
  } cases[] = {{10000, 8500}, {1500, 0}, {1499, 749}, {1000, 500}, {1, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(race_cargo_budget(c.money), c.budget) << c.money;
}

TEST(Career, RestoreKeepsTheOtherFlags) {
  CareerPlayer p;
  p.init("P", 3);
  p.truck = 5;
  p.money = 1;
  p.flags = 0xFF;
  p.restore_saved();
  EXPECT_EQ(p.truck, 3);
  EXPECT_EQ(p.money, p.savedMoney);
  EXPECT_EQ(p.flags, 0xFF & ~(0x02 | 0x08 | 0x20));
}

TEST_F(PricedCareer, TruckValueAndNetGain) {
  CareerPlayer p;
  p.init("P", 3);  // 13000
  p.money = 0;
  EXPECT_EQ(p.truck_value(), 13000);
  p.upgrades = 0x41;  // 100 + 6400
  EXPECT_EQ(p.truck_value(), 19500);
  DamagedTruck t;
  p.vehicle = &t;
  t.damage = 0.5f;  // 1500 off the truck, not the upgrades
  EXPECT_EQ(p.truck_value(), 18000);
  t.damage = -0.5f;  // a negative deduction counts as none
  EXPECT_EQ(p.truck_value(), 19500);
  p.vehicle = nullptr;
  p.damageValues[1] = 1.0f;  // without a truck the stored values are weighed
  EXPECT_LT(p.truck_value(), 19500);
  // Stored values no truck can have (a damaged file's): no number deducts nothing, a huge one at
  // most down to the 32-bit bound.
  p.damageValues[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(p.truck_value(), 19500);
  p.damageValues[1] = 1e30f;
  p.upgrades = 0;
  EXPECT_EQ(p.truck_value(), INT32_MIN);
  p.upgrades = 0x41;
  p.damageValues[1] = 0;
  // The worth the overlay's bars scale by stays within 32 bits with money at the limit.
  p.money = INT32_MAX;
  EXPECT_EQ(p.assets(), INT32_MAX);
  p.money = 100;
  EXPECT_EQ(p.assets(), 19600);
  p.money = 0;

  // Net gain: a human is measured against model 0; the k-th computer driver against the k-th
  // computer truck other than model 0 (4, 6, 2, 1, 5, 7, 3).
  GoodsRecord glass{"Glass", "GLASS", 1, 1, 0.5, 10};
  p.upgrades = 0;
  p.money = 5000;
  p.cargo = {{&glass, 100}};  // cost 1000
  p.cargoDamage = 0.4;        // worth 800
  p.index = 0;
  EXPECT_EQ(p.net_gain(1), 5000 + 13000 + 800 - 10000);
  const int32_t reference[8] = {4, 6, 2, 1, 5, 7, 3, 3};
  for (int k = 0; k < 7; ++k) {
    p.index = 1 + k;
    EXPECT_EQ(p.net_gain(1), std::max(0, 5000 + 13000 + 800 - (10000 + 1000 * reference[k]))) << k;
  }
  p.index = 0;
  p.init("P", 0);
  p.cargo.clear();
  p.money = -5000;
  EXPECT_EQ(p.net_gain(1), 0);  // never negative
}

TEST(Career, CargoLineValueByDamage) {
  struct Case {
    double resistance, damage;
    int32_t value;
  };
  const Case cases[] = {
      {1.0, 5.0, 1000},  // resists fully: always its cost
      {0.5, 0.0, 1000},  {0.5, 0.5, 750}, {0.5, 2.0, 0},  // f = 1 still pays nothing
      {0.5, 2.1, 0},     {0.75, 2.0, 500},
  };
  for (const Case& c : cases) {
    GoodsRecord g{"G", "G", 1, 1, c.resistance, 10};
    loadItem line{&g, 100};
    EXPECT_EQ(line.value(c.damage), c.value) << c.resistance << " " << c.damage;
  }
}

TEST(Career, OthersDoneWhenEveryOtherHumanReported) {
  CareerGame g;
  g.playerCount = 4;
  g.humanCount = 3;
  g.ownIndex = 1;
  EXPECT_FALSE(g.others_done());
  g.players[0].flags = player_record_received;
  EXPECT_FALSE(g.others_done());
  g.players[2].flags = player_dropped;
  EXPECT_TRUE(g.others_done());  // slot 3 is a computer driver; the own slot never counts
}

TEST(Career, RosterRecordRoundTripAndRefusals) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.english = 1;
  CareerGame server;
  server.add_player("ABCDEFGH", 0);
  server.add_player("SECOND", 2);
  server.humanCount = 2;
  server.players[0].money = -5;
  server.players[0].upgrades = 0x44;
  server.players[0].damageValues[39] = 0.5f;
  uint8_t record[kRosterBytes];
  // New game: 5 opponents over 3 stations adds 3 computer drivers, one each (q 1, r 0).
  const size_t n = server.write_roster(record, 5, 3);
  EXPECT_EQ(server.playerCount, 5);
  EXPECT_EQ(server.isNew, 0);
  EXPECT_EQ(n, 4u + 200 * 5);
  EXPECT_EQ(record[0], 5);
  EXPECT_EQ(record[1], 2);
  EXPECT_EQ(record[2], 1);
  EXPECT_EQ(record[3], 1);
  EXPECT_EQ(s.firstComputer, 2);
  EXPECT_EQ(s.computerRacers, 1);

  CareerGame client;
  ASSERT_TRUE(client.set_from_message(record, n, 2));
  EXPECT_EQ(client.playerCount, 5);
  EXPECT_STREQ(client.players[0].name, "ABCDEFGH");
  EXPECT_EQ(client.players[0].money, -5);
  EXPECT_EQ(client.players[0].savedMoney, -5);
  EXPECT_EQ(client.players[0].upgrades, 0x44u);
  EXPECT_EQ(client.players[0].damageValuesCopy[39], 0.5f);
  EXPECT_EQ(client.players[4].truck, server.players[4].truck);
  EXPECT_EQ(s.firstComputer, 2 + 1 + 1 * 1);
  EXPECT_EQ(s.playerSlot, 1 * 2 + 1 + 1);
  EXPECT_EQ(s.computerRacers, 1);

  // A ten-byte name without a terminator is cut to eight.
  std::memcpy(record + 4, "0123456789", 10);
  ASSERT_TRUE(client.set_from_message(record, n, 1));
  EXPECT_STREQ(client.players[0].name, "01234567");

  struct Bad {
    const char* what;
    size_t at;
    uint8_t value;
    size_t length;
  };
  const Bad bad[] = {
      {"short", 0, 5, n - 1},          {"no drivers", 0, 0, n},       {"nine drivers", 0, 9, kRosterBytes},
      {"humans above drivers", 1, 6, n}, {"truck 9", 4 + 200 * 3 + 10, 9, n},
      {"computer slots past eight", 3, 4, n},
  };
  for (const Bad& b : bad) {
    uint8_t copy[kRosterBytes] = {};
    std::memcpy(copy, record, n);
    copy[b.at] = b.value;
    CareerGame g;
    EXPECT_FALSE(g.set_from_message(copy, b.length, 2)) << b.what;
    EXPECT_EQ(g.playerCount, 0) << b.what;
  }
  s = saved;
}

}  // namespace
