// The career records the race needs: the roster, the computer drivers, cargo against a budget.
#include <gtest/gtest.h>

#include <cstring>

#include "race/career.h"
#include "race/catalogue.h"
#include "race/game_settings.h"

namespace {

TEST(Career, NewSinglePlayGameWithComputerDrivers) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.english = 1;
  s.gameKind = game_single;
  s.computerRacers = 7;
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

}  // namespace
