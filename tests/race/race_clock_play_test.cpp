// One race clock for every racer, played in process on the circuit: a race that stands still for a
// minute in the middle (the Pause key, or the window losing the focus) gives the player and the
// rivals the times, and the settlement the pay, of the same race run straight through.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/main_window.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "race/career/career.h"
#include "race/career/settlement.h"
#include "race/game_settings.h"
#include "race/race_truck.h"
#include "race_fixture.h"
#include "scene/node.h"
#include "scene/roads/room_roads.h"
#include "engine/name_registry.h"

namespace {

enum class Standstill { none, pause_key, focus_lost };

struct RaceResult {
  double playerTime = -1, rivalTime = -1;
  int32_t pay = 0;
};

class RaceClockPlay : public RaceFixture {
 protected:
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  // Racing for two seconds, standing still for a minute as `how` says, racing on for one second;
  // then the player's truck carried into the finish room on its last lap, and five frames later a
  // rival's. The settlement pays the circuit's places.
  RaceResult race(Standstill how) {
    RaceResult r;
    start();
    CareerGame* game = current_game().get();
    if (!game || !player()) return ADD_FAILURE() << "no race", r;
    EXPECT_EQ(game_settings().raceMode, race_circuit);
    for (int f = 0; f < 2000 && !game->raceStarted; ++f) frame();
    if (!game->raceStarted) return ADD_FAILURE() << "the race never started", r;
    frames(99);

    constexpr int kMinuteOfTicks = 60000 / int(platform::virtual_tick_ms);
    if (how == Standstill::pause_key) {
      // The frame that takes the key is drawn as the hundredth; the next ones are not.
      key(platform::vk::pause, true);
      key(platform::vk::pause, false);
      frame();
      EXPECT_EQ(app->paused, 1);
      // A minute of frames that draw nothing and run no task.
      frames(kMinuteOfTicks);
      key(platform::vk::pause, true);
      key(platform::vk::pause, false);
      frame();
      EXPECT_EQ(app->paused, 0);
    } else if (how == Standstill::focus_lost) {
      // Another window takes the focus: the timer goes on ticking and runs no frame.
      app->mainFrame->OnActivateApp(false);
      EXPECT_EQ(app->ready, 0);
      for (int t = 0; t < kMinuteOfTicks; ++t) {
        platform::advance_virtual_clock(platform::virtual_tick_ms);
        app->mainFrame->OnTimer();
      }
      app->mainFrame->OnActivateApp(true);
      frame();
    } else {
      frame();
    }
    frames(50);

    auto* finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
    if (!finishRoom || !room_road_list(finishRoom)) return ADD_FAILURE() << "no finish room", r;
    CareerPlayer& own = game->players[game->ownIndex];
    CareerPlayer* rival = nullptr;
    for (int i = 0; i < game->playerCount && !rival; ++i)
      if (i != game->ownIndex && (game->players[i].flags & player_in_race) && game->players[i].vehicle)
        rival = &game->players[i];
    if (!rival) return ADD_FAILURE() << "no rival", r;
    // Each on its last lap, past the circuit's checkpoint.
    for (CareerPlayer* p : {&own, rival}) p->lapsToGo = 1, p->lastCheckpoint = 1;
    player()->space_node = finishRoom;
    player()->body_matrix.row[3] = room_road_list(finishRoom)->first->point(0) + T_Vector{0, 0, 1.5f};
    frames(5);
    _Car_V* rivalCar = rival->vehicle->physics();
    vrNode* rivalRoom = rivalCar->space_node;
    rivalCar->space_node = finishRoom;
    frame();
    rivalCar->space_node = rivalRoom;
    EXPECT_NE(own.flags & player_finished, 0);
    EXPECT_NE(rival->flags & player_finished, 0);
    r.playerTime = own.finishTime;
    r.rivalTime = rival->finishTime;
    const int32_t before = own.money;
    EXPECT_TRUE(settle_current_race());
    r.pay = own.money - before;
    app.reset();
    return r;
  }
};

TEST_F(RaceClockPlay, AMinuteStandingStillCountsInNobodysRaceTime) {
  const RaceResult straight = race(Standstill::none);
  // The player came in five frames ahead of the rival, and is paid the winner's bonus.
  EXPECT_NEAR(straight.rivalTime - straight.playerTime, 0.1, 0.001);
  EXPECT_EQ(straight.pay, 10000);

  const struct {
    Standstill how;
    const char* what;
    double slack;  // the time the race's clock may take on with its first frame after
  } cases[] = {
      // The pause is taken off the next frame's length to the millisecond.
      {Standstill::pause_key, "the Pause key", 0.005},
      // The first frame after the focus comes back is as long as a frame may be (0.3 s).
      {Standstill::focus_lost, "the focus lost", 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RaceResult r = race(c.how);
    EXPECT_NEAR(r.playerTime, straight.playerTime, c.slack);
    EXPECT_NEAR(r.rivalTime, straight.rivalTime, c.slack);
    // One clock: whatever the standstill added, it added to both alike.
    EXPECT_NEAR(r.rivalTime - r.playerTime, straight.rivalTime - straight.playerTime, 0.001);
    EXPECT_EQ(r.pay, straight.pay);
  }
}

}  // namespace
