// The town's network side without a transport: the race settings a station takes or refuses, the
// waiting answers on the server and on a client, the roster, and the waiting task that opens the
// server's gates once every other station has answered.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/picture/scene_fixture.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/overlay.h"
#include "race/net/town_net.h"
#include "race/town_scene.h"

namespace {

class TownNet : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    start_display();
    saved = game_settings();
    town = std::make_unique<MenuAppl>();
    messages = std::make_unique<Mess>(town.get());
    race_messages() = messages.get();
  }
  void TearDown() override {
    messages.reset();
    town.reset();
    current_game().reset();
    game_settings() = saved;
    SceneFixture::TearDown();
  }
  // A game of `humans` drivers, the own one at `own`.
  CareerGame& game(int32_t kind, int humans, int own) {
    game_settings().gameKind = kind;
    current_game() = std::make_unique<CareerGame>("game");
    CareerGame& g = *current_game();
    const char* names[] = {"HOST", "ANN", "BOB", "CID"};
    for (int i = 0; i < humans; ++i) g.add_player(names[i], 0);
    g.humanCount = humans;
    g.ownIndex = own;
    return g;
  }
  int receive(int id, std::vector<uint8_t> bytes) { return town_receive_message(*town, id, bytes.data(), bytes.size()); }

  GameSettings saved;
  std::unique_ptr<MenuAppl> town;
  std::unique_ptr<Mess> messages;
};

}  // namespace

TEST_F(TownNet, RaceSettingsOpenTheirGateOnlyWhenBothStationsDrawAlike) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t hardwareHere;
    int32_t state;     // of the circuit's gate afterwards
    int32_t weather;
    int32_t message;   // pending afterwards
  } cases[] = {
      {{1, 1, 0, 0, 0}, 0, 3, 1, 0},
      {{1, 0, 1, 0, 0}, 1, 3, 0, 0},
      {{1, 1, 1, 0, 0}, 0, 2, 0, 4},  // drawn in hardware there, in software here: refused
      {{9, 1, 0, 0, 0}, 0, 2, 0, 0},  // no race mode: dropped
      {{1, 1}, 0, 2, 0, 0},           // short: dropped
  };
  game(game_client, 2, 1);
  for (const Case& c : cases) {
    game_settings().hardware = c.hardwareHere;
    game_settings().weather = 0;
    town->set_mode_state(race_circuit, 2);
    messages->post(0);
    EXPECT_EQ(receive(950, c.bytes), 1);
    EXPECT_EQ(town->town.gateState[race_circuit - race_trial], c.state) << int(c.bytes[0]);
    EXPECT_EQ(game_settings().weather, c.weather) << int(c.bytes[0]);
    EXPECT_EQ(messages->pending, c.message) << int(c.bytes[0]);
    if (c.state == 3) {
      EXPECT_EQ(game_settings().raceMode, race_circuit);
      EXPECT_EQ(town->town.modeSetting[race_circuit - race_trial], c.weather);
    }
  }
}

TEST_F(TownNet, TheServerWaitsUntilEveryOtherDriverHasAnswered) {
  CareerGame& g = game(game_server, 3, 0);
  town->town.waitingForResults = 1;
  messages->post(2);
  Info info(town.get());
  info.run();
  EXPECT_EQ(town->town.waitingForResults, 1);

  // An answer names its player; one of no player changes nothing. The town leaves the answers to
  // whoever else reads them (0).
  EXPECT_EQ(receive(962, {1, 0, 0}), 0);
  EXPECT_EQ(receive(962, {7, 0, 0}), 1);
  EXPECT_EQ(receive(962, {1, 1, 3}), 0);  // a truck choice is the race's
  info.run();
  EXPECT_EQ(town->town.waitingForResults, 1);
  EXPECT_EQ(messages->pending, 2);

  g.players[2].flags |= player_dropped;  // gone: not waited for
  info.run();
  EXPECT_EQ(town->town.waitingForResults, 0);
  EXPECT_EQ(messages->pending, 0);
}

TEST_F(TownNet, AClientAnswersTheServersCallOnce) {
  CareerGame& g = game(game_client, 2, 1);
  EXPECT_EQ(receive(962, {0, 0, 0}), 1);
  EXPECT_NE(g.players[1].flags & player_record_received, 0);
  EXPECT_EQ(g.players[0].flags & player_record_received, 0);
  EXPECT_EQ(receive(962, {}), 1);  // too short: dropped
}

TEST_F(TownNet, TheRosterReplacesTheGameAndItsWorth) {
  CareerGame& server = game(game_server, 2, 0);
  server.players[1].money = 12345;
  std::vector<uint8_t> roster(kRosterBytes);
  roster.resize(server.write_roster(roster.data(), 1, 2));

  CareerGame& g = game(game_client, 1, 1);
  EXPECT_EQ(receive(951, {2, 1}), 1);  // short: nothing changed
  EXPECT_EQ(g.playerCount, 1);
  town->net.rosterWait = 1;
  messages->post(3);
  EXPECT_EQ(receive(951, roster), 1);
  EXPECT_EQ(g.playerCount, 2);
  EXPECT_STREQ(g.players[1].name, "ANN");
  EXPECT_EQ(g.players[1].index, 1);
  EXPECT_EQ(town->net.rosterWait, 0);
  EXPECT_EQ(messages->pending, 0);
  EXPECT_EQ(overlay_town().raceStartAssets, g.players[1].truck_value() + 12345);
}

// A roster carries each driver's truck damage (0 to 1, as a truck's deformation holds it): one with
// a value no truck can have is dropped whole.
TEST_F(TownNet, ARosterWithDamageNoTruckHasIsDropped) {
  CareerGame& server = game(game_server, 2, 0);
  std::vector<uint8_t> roster(kRosterBytes);
  roster.resize(server.write_roster(roster.data(), 1, 2));
  const size_t damage = 4 + kRosterDriverBytes + 16 + 4 * 3;  // the second driver's fourth value
  for (float bad : {1e30f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    CareerGame& g = game(game_client, 1, 1);
    std::vector<uint8_t> damaged = roster;
    std::memcpy(damaged.data() + damage, &bad, 4);
    town->net.rosterWait = 1;
    EXPECT_EQ(receive(951, damaged), 1) << bad;
    EXPECT_EQ(g.playerCount, 1) << bad;
    EXPECT_EQ(town->net.rosterWait, 1) << bad;
  }
  CareerGame& g = game(game_client, 1, 1);
  std::vector<uint8_t> worn = roster;
  const float full = 1.0f;
  std::memcpy(worn.data() + damage, &full, 4);
  EXPECT_EQ(receive(951, worn), 1);
  EXPECT_EQ(g.playerCount, 2);
  EXPECT_EQ(g.players[1].damageValues[3], 1.0f);
}
