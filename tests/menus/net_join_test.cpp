// The network game's joins and the roster a joined station takes from a received message: who
// gets a player number in a new and in a loaded game, and which records carry a roster that fits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/packet.h"
#include "menus/net_menus.h"
#include "race/career/career.h"
#include "race/game_settings.h"

namespace {

// A new network game as its server makes it, before anyone joined.
void new_server_game(CareerGame& game) {
  game_settings().gameKind = game_server;
  game.setup_new_game("HOST");
  game.isNew = 1;
}

std::vector<uint8_t> message(std::initializer_list<std::pair<int, std::vector<uint8_t>>> records) {
  packet p;
  for (const auto& [id, bytes] : records) p.putBytes(id, bytes.data(), int(bytes.size()));
  return std::vector<uint8_t>(p.data(), p.data() + p.byteCount());
}

}  // namespace

class NetworkJoin : public ::testing::Test {
 protected:
  void TearDown() override { game_settings().gameKind = game_single; }
};

TEST_F(NetworkJoin, ANewGameTakesNewNamesWhileItHasRoom) {
  CareerGame game("game");
  new_server_game(game);
  struct Step {
    const char* name;
    int32_t wanted;
    int answer;
    const char* why;  // what the server notes of a refusal
  } steps[] = {
      {"ANN", 2, 1, ""}, {"ANN", 2, 255, "the name is taken"},  // a name the game has already
      {"HOST", 2, 255, "the name is taken"}, {"BOB", 2, 2, ""},
      {"CID", 2, 255, "the game is full"},  // two trucks wanted and the server's own: full
      {"BOB", 2, 255, "the name is taken"},  // full, but its name is what the joiner can change
      {"CID", 3, 3, ""},
      {"", 4, 255, "the name is empty"}, {"  ", 4, 255, "the name is empty"},  // an empty line in the lobby
  };
  for (const Step& s : steps) {
    const char* why = "";
    EXPECT_EQ(network_join(game, s.name, s.wanted, &why), s.answer) << s.name << " " << s.wanted;
    EXPECT_STREQ(why, s.why) << s.name << " " << s.wanted;
  }
  EXPECT_EQ(game.playerCount, 4);
  EXPECT_EQ(game.humanCount, 4);
  EXPECT_EQ(game.players[0].flags & player_network, 0);
  for (int i = 1; i < 4; ++i) EXPECT_NE(game.players[i].flags & player_network, 0) << i;
  EXPECT_STREQ(game.players[3].name, "CID");
}

TEST_F(NetworkJoin, ALoadedGameTakesBackItsOwnDriversEachOnce) {
  CareerGame game("game");
  new_server_game(game);
  game.add_player("ANN", 2);
  game.add_player("BOB", 3);
  game.isNew = 0;
  // A loaded game's roster is whole: its count of trucks wanted is its players less one.
  const int32_t wanted = game.playerCount - 1;
  const char* why = "";
  EXPECT_EQ(network_join(game, "BOB", wanted), 2);
  EXPECT_EQ(network_join(game, "BOB", wanted, &why), 255);
  EXPECT_STREQ(why, "the name is taken");
  EXPECT_EQ(network_join(game, "EVE", wanted, &why), 255);
  EXPECT_STREQ(why, "the loaded game has no driver of that name");
  EXPECT_EQ(network_join(game, "", wanted, &why), 255);
  EXPECT_STREQ(why, "the name is empty");
  EXPECT_EQ(network_join(game, "ANN", wanted), 1);
  EXPECT_EQ(game.playerCount, 3);
}

TEST_F(NetworkJoin, TheRosterIsTakenFromAMessageOnlyWhereItFits) {
  CareerGame server("game");
  new_server_game(server);
  network_join(server, "ANN", 3);
  std::vector<uint8_t> roster(kRosterBytes);
  roster.resize(server.write_roster(roster.data(), 3, 2));

  game_settings().gameKind = game_client;
  CareerGame client("game");
  client.setup_new_game("ANN");
  const std::vector<uint8_t> shortRoster(roster.begin(), roster.begin() + 100);
  EXPECT_FALSE(take_roster(client, nullptr, 0, 1));
  const std::vector<uint8_t> none = message({{962, {0, 0, 0}}});
  EXPECT_FALSE(take_roster(client, none.data(), none.size(), 1));
  const std::vector<uint8_t> bad = message({{951, shortRoster}});
  EXPECT_FALSE(take_roster(client, bad.data(), bad.size(), 1));
  EXPECT_EQ(client.playerCount, 1);

  // The roster behind another record, then the game as the server has it, numbered by slot.
  const std::vector<uint8_t> good = message({{962, {0, 0, 0}}, {951, roster}});
  ASSERT_TRUE(take_roster(client, good.data(), good.size(), 1));
  EXPECT_EQ(client.playerCount, server.playerCount);
  EXPECT_EQ(client.humanCount, 2);
  EXPECT_STREQ(client.players[0].name, "HOST");
  EXPECT_STREQ(client.players[1].name, "ANN");
  for (int i = 0; i < client.playerCount; ++i) EXPECT_EQ(client.players[i].index, i);
}
