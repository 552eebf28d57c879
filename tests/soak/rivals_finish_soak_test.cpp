// Whole races on each route, in process: every rival that runs the route finishes it with a time
// (the player's truck standing on the grid, or driven by the computer's driver), the computer-driven
// player's truck finishes and stops in the depot at its route's end, and the settlement places every driver
// by the times driven; no box (truck, rival, thrown box) holds a pose, velocity or spin that is no
// number after any frame; the races with 7 rivals run under a few random states too. Each race runs until everyone is done, at most HAULWAY_RACE_FRAMES frames
// (some 60,000 for the longest routes with the player standing, whose rivals keep to the slow pace
// ahead of him); tools/soak.sh sets it. Without it the cases are skipped: they are long.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision/bump_random.h"
#include "collision/moving_box.h"
#include "engine/name_registry.h"
#include "engine/random.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/career/settlement.h"
#include "race/cockpit/overlay.h"
#include "race/depot_bay.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/race_fixture.h"
#include "race/racer_truck.h"
#include "scene/node.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"

namespace {

struct WholeRace {
  const char* folder;
  int rivals;
  bool computerDrives;  // the computer's driver drives the player's truck; else it stands
  uint32_t seed;        // the random draws' start value (1: a fresh process's)
};

// The first moving box (truck, rival, received copy, thrown box) whose pose, velocity or spin is
// no number, or null.
const _MovingBox* box_with_no_numbers() {
  for (const _MovingBox* b = _MovingBox::first_box(); b; b = b->next_box())
    if (!finite(b->matrix) || !finite(b->velocity) || !finite(b->angular_velocity)) return b;
  return nullptr;
}

int whole_race_frames() {
  if (const char* env = std::getenv("HAULWAY_RACE_FRAMES"); env && *env) return std::atoi(env);
  return 0;
}

// In the depot at the route's end: within the reach of the bays' ends (the truck that parks among
// the rivals may stop a bay or two from its own).
bool in_depot(int slot, const _Car_V* car) { return from_bay_end(slot, car) < 30.0; }

class WholeRaces : public RaceFixture, public ::testing::WithParamInterface<WholeRace> {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    RaceFixture::TearDown();
  }
};

TEST_P(WholeRaces, EveryDriverFinishesAndIsPlacedByTime) {
  const WholeRace c = GetParam();
  const int frames = whole_race_frames();
  if (frames <= 0) GTEST_SKIP() << "a whole race: the long soak runs it (HAULWAY_RACE_FRAMES)";
  set_ini_keys({"aicar=" + std::to_string(c.rivals), "xres=160", "yres=120"});
  computer_drives_player() = c.computerDrives;
  // Every random draw of the race from the case's state: the engine's, the C library's and the
  // road's bumps (the fixture starts them all from a fresh process's).
  engine_random_seed(c.seed);
  std::srand(c.seed);
  set_bump_random_seed(c.seed);
  start(c.folder);
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  const int own = game->ownIndex;
  std::vector<int> rivals;
  for (int r = 0; r < kCareerSlots; ++r)
    if (r != own && (game->players[r].flags & player_in_race)) rivals.push_back(r);
  // The trial ground is driven alone.
  EXPECT_EQ(int(rivals.size()), std::string(c.folder) == "trial" ? 0 : c.rivals);
  auto done = [&] {
    for (int r : rivals)
      if (!(game->players[r].flags & player_finished)) return false;
    if (!c.computerDrives) return true;
    return (game->players[own].flags & player_finished) && std::fabs(player()->speed_forward) < 0.1f &&
           in_depot(own, player());
  };
  // No truck carries a state that is no number into the next frame.
  int f = 0;
  const _MovingBox* broken = nullptr;
  for (; f < frames && !done() && !broken; ++f) {
    frame();
    broken = box_with_no_numbers();
  }
  ASSERT_EQ(broken, nullptr) << "a box's state is no number at frame " << f << " ("
                             << (broken && broken->name() ? broken->name() : "") << ")";
  double first = 1e9, last = 0;
  for (int r : rivals) {
    const CareerPlayer& p = game->players[r];
    EXPECT_TRUE(p.flags & player_finished) << "rival " << r;
    EXPECT_EQ(p.flags & (player_overlay | player_dropped), 0) << "rival " << r;
    first = std::min(first, p.finishTime);
    last = std::max(last, p.finishTime);
    std::printf("rival %d finished in %.2f s\n", r, p.finishTime);
  }
  if (!rivals.empty()) {
    std::printf("%s: the rivals within %.0f s of each other\n", c.folder, last - first);
    EXPECT_LT(last - first, 300.0);  // within a few minutes of the winner
  }
  if (c.computerDrives) {
    const CareerPlayer& p = game->players[own];
    EXPECT_TRUE(p.flags & player_finished);
    EXPECT_LT(std::fabs(player()->speed_forward), 0.1f) << "the player's truck stops";
    const T_Vector at = player()->body_matrix.row[3];
    EXPECT_TRUE(in_depot(own, player())) << "in the depot; it stands at " << at.x << ", " << at.y;
    std::printf("the player's truck stopped %.1f m from its bay's end\n", from_bay_end(own, player()));
    std::printf("the player's truck finished in %.2f s\n", p.finishTime);
  }
  std::printf("%d frames\n", f);
  // The settlement's places follow the times driven.
  rank_players(*game);
  std::vector<int> inRace = rivals;
  inRace.push_back(own);
  for (int a : inRace)
    for (int b : inRace)
      if (game->players[a].finishTime < game->players[b].finishTime) {
        EXPECT_LT(game->players[a].place, game->players[b].place) << a << " before " << b;
      }
  // And so does F2's list, down to the hundredths it shows.
  int order[8];
  const int listed = standings_order(*game, false, order);
  for (int i = 0; i + 1 < listed; ++i)
    EXPECT_LE(game->players[order[i]].finishTime, game->players[order[i + 1]].finishTime)
        << "row " << i << ": slot " << order[i] << " above slot " << order[i + 1];
}

// The races with 7 rivals run under a few random states besides a fresh process's: the rivals'
// sides and the trucks' draws differ, and so do the places their paths meet the world.
const WholeRace kWholeRaces[] = {
    {"circuit", 7, false, 1}, {"night", 7, false, 1}, {"count", 7, false, 1}, {"mount", 7, false, 1},
    {"circuit", 7, true, 1},  {"night", 7, true, 1},  {"count", 7, true, 1},  {"mount", 7, true, 1},
    {"night", 3, false, 1},   {"count", 1, true, 1},  {"mount", 0, true, 1},  {"trial", 0, true, 1},
    {"circuit", 7, true, 7},  {"night", 7, true, 7},  {"count", 7, true, 7},  {"mount", 7, true, 7},
    {"count", 7, false, 29},  {"count", 7, true, 29}, {"mount", 7, false, 29}, {"trial", 0, true, 29},
};

INSTANTIATE_TEST_SUITE_P(Routes, WholeRaces, ::testing::ValuesIn(kWholeRaces),
                         [](const ::testing::TestParamInfo<WholeRace>& info) {
                           return std::string(info.param.folder) + std::to_string(info.param.rivals) + "Rivals" +
                                  (info.param.computerDrives ? "ComputerDriving" : "Standing") +
                                  (info.param.seed == 1 ? "" : "Seed" + std::to_string(info.param.seed));
                         });

}  // namespace
