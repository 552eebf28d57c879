// The town's draws and tables: market levels from the random source, the gates' states by kind of
// game, and the gate and sign node names by race mode.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "race/game_settings.h"
#include "race/town_scene.h"

namespace {

TEST(TownTables, MarketLevelsComeFourThreeTwoOneInTen) {
  std::array<int, 4> count{};
  for (int r = 0; r < 10000; ++r) {
    const int32_t level = market_level(r);
    ASSERT_GE(level, 0);
    ASSERT_LE(level, 3);
    ++count[size_t(level)];
  }
  EXPECT_EQ(count, (std::array<int, 4>{4000, 3000, 2000, 1000}));
  EXPECT_EQ(market_level(3), 0);
  EXPECT_EQ(market_level(4), 1);
  EXPECT_EQ(market_level(8), 2);
  EXPECT_EQ(market_level(32767), 2);  // 32767 mod 10 = 7
}

TEST(TownTables, GateStatesByKindOfGame) {
  struct Row {
    int32_t kind;
    std::array<int32_t, kTownRaceModes> states;
  };
  for (const Row& row : {Row{game_single, {3, 3, 3, 3, 3}}, Row{game_server, {1, 3, 3, 3, 3}},
                         Row{game_client, {1, 2, 2, 2, 2}}}) {
    std::array<int32_t, kTownRaceModes> states{};
    town_gate_states(row.kind, states.data());
    EXPECT_EQ(states, row.states) << row.kind;
  }
}

TEST(TownTables, GateAndSignNodesByRaceMode) {
  EXPECT_STREQ(gate_node_name(race_trial), "K_TRIAL_S");
  EXPECT_STREQ(gate_node_name(race_circuit), "K_CIRCT_S");
  EXPECT_STREQ(gate_node_name(race_country), "K_COUNT_S");
  EXPECT_STREQ(setting_node_name(race_night_city), "K_NCITY_W");
  EXPECT_STREQ(setting_node_name(race_mountain), "K_MOUNT_W");
  EXPECT_EQ(gate_node_name(400), nullptr);
  EXPECT_EQ(setting_node_name(406), nullptr);
}

}  // namespace
