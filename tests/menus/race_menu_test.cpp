// The race menu's RECOVER TRUCK in a race played in process: the truck put back on the road, the
// price taken and told, and a message already showing left as it was.
#include <gtest/gtest.h>

#include "../race/race_fixture.h"
#include "menus/race_menu.h"
#include "race/career/career.h"
#include "race/cockpit/mess.h"

namespace {

class RaceMenu : public RaceFixture {};

TEST_F(RaceMenu, RecoveringTellsItsPriceWithoutChangingAMessageAlreadyShowing) {
  start();
  for (int f = 0; f < 5; ++f) frame();
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  CareerPlayer& own = game->players[game->ownIndex];
  Mess* mess = race_messages();
  ASSERT_NE(mess, nullptr);
  struct Case {
    const char* what;
    int32_t money;
    int32_t showing, first, second;  // the message showing before (0: none) and its values
    int32_t pending, value, value2, paid;
  };
  const Case cases[] = {
      {"nothing showing", 800, 0, 0, 0, 10, kRecoveryPrice, 0, kRecoveryPrice},
      {"the laps showing", 800, 5, 1, 3, 5, 1, 3, kRecoveryPrice},
      {"too little money", 499, 0, 0, 0, 12, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mess->post(0);
    if (c.showing) mess->post(c.showing, c.first, c.second);
    own.money = c.money;
    race_menu_command(app->raceScene, race_menu_recover);
    EXPECT_EQ(mess->pending, c.pending);
    EXPECT_EQ(mess->value, c.value);
    EXPECT_EQ(mess->value2, c.value2);
    EXPECT_EQ(own.money, c.money - c.paid);
    frame();
  }
}

}  // namespace
