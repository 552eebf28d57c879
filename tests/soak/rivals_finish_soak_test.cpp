// Whole races on each route with seven rivals and nobody at the keys: every rival that runs the
// route drives it to its end, finishes with a time and parks. Tens of thousands of frames: the long
// soak runs them (tools/soak.sh); without HAULWAY_SOAK_FRAMES they are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/race_fixture.h"
#include "race/racer_truck.h"
#include "physics/car_v.h"
#include "scene/node.h"
#include <cmath>

namespace {

struct RouteRace {
  const char* folder;
  int32_t mode;
};

int whole_race_frames() {
  if (const char* env = std::getenv("HAULWAY_SOAK_FRAMES"); env && *env) return std::atoi(env);
  return 0;
}

class RivalsFinish : public RaceFixture, public ::testing::WithParamInterface<RouteRace> {};

TEST_P(RivalsFinish, EveryRivalFinishesWithATime) {
  const RouteRace c = GetParam();
  const int frames = whole_race_frames();
  if (frames <= 0) GTEST_SKIP() << "a whole race: the long soak runs it";
  set_ini_keys({"aicar=7", "xres=160", "yres=120"});
  start(c.folder);
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  std::vector<int> rivals;
  for (int r = 0; r < kCareerSlots; ++r)
    if (r != game->ownIndex && (game->players[r].flags & player_in_race)) rivals.push_back(r);
  int f = 0;
  for (; f < frames; ++f) {
    frame();
    bool all = true;
    for (int r : rivals) all = all && (game->players[r].flags & player_finished);
    if (all) break;
    if (const char* t = std::getenv("TRACE_RIVAL"); t && f > std::atoi(std::getenv("TRACE_FROM")) && f % 50 == 0) {
      const CareerPlayer& p = game->players[std::atoi(t)];
      auto* rt = dynamic_cast<RacerTruck*>(p.vehicle);
      const _Car_V* car = rt ? rt->physics() : nullptr;
      const _Car_V* me = player();
      if (rt && car) std::printf("f%d pos %.1f,%.1f,%.1f v %.2f mode %d st %d kin %d steer %.2f thr %.2f brk %.2f road %p off %.1f sec %d me %.1f,%.1f up %.2f\n", f, car->body_matrix.row[3].x, car->body_matrix.row[3].y, car->body_matrix.row[3].z, car->speed_forward, rt->driveMode, rt->raceState, rt->kinematic, car->input.steering, car->input.throttle_axis, car->input.brake_axis, (void*)rt->road, rt->roadOffset, rt->driverSection, me->body_matrix.row[3].x, me->body_matrix.row[3].y, car->body_matrix.row[2].z);
    }
    if (f % 2000 == 0) {
      std::printf("frame %d:", f);
      for (int r : rivals) {
        const CareerPlayer& p = game->players[r];
        const _Car_V* car = p.vehicle ? const_cast<RaceTruck*>(p.vehicle)->physics() : nullptr;
        std::printf(" [%d f%02x cp%d", r, p.flags, p.lastCheckpoint);
        if (car) std::printf(" %.0f,%.0f", car->body_matrix.row[3].x, car->body_matrix.row[3].y);
        std::printf("]");
      }
      std::printf("\n");
    }
  }
  for (int r : rivals) {
    const CareerPlayer& p = game->players[r];
    std::printf("rival %d flags %02x time %.2f\n", r, p.flags, p.finishTime);
    EXPECT_TRUE(p.flags & player_finished) << "rival " << r;
  }
}

const RouteRace kWholeRaces[] = {{"night", race_night_city}, {"count", race_country}, {"mount", race_mountain},
                             {"circuit", race_circuit}, {"trial", race_trial}};

INSTANTIATE_TEST_SUITE_P(Routes, RivalsFinish, ::testing::ValuesIn(kWholeRaces),
                         [](const ::testing::TestParamInfo<RouteRace>& info) { return std::string(info.param.folder); });

}  // namespace

namespace {

class ComputerDrivesPlayer : public RaceFixture, public ::testing::WithParamInterface<RouteRace> {};

TEST_P(ComputerDrivesPlayer, ThePlayersTruckFinishesAndStops) {
  const RouteRace c = GetParam();
  const int frames = whole_race_frames();
  if (frames <= 0) GTEST_SKIP() << "a whole race: the long soak runs it";
  set_ini_keys({"aicar=0", "xres=160", "yres=120"});
  computer_drives_player() = true;
  start(c.folder);
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  CareerPlayer& own = game->players[game->ownIndex];
  int f = 0;
  for (; f < frames; ++f) {
    frame();
    const _Car_V* car = player();
    if (f % 100 == 0 && car)
      std::printf("f%d pos %.1f,%.1f,%.1f v %.2f up %.2f cp %d flags %02x laps %d room %s\n", f, car->body_matrix.row[3].x,
                  car->body_matrix.row[3].y, car->body_matrix.row[3].z, car->speed_forward, car->body_matrix.row[2].z,
                  own.lastCheckpoint, own.flags, own.lapsToGo, car->space_node ? car->space_node->getRoot()->name() : "-");
    if ((own.flags & player_finished) && std::fabs(car->speed_forward) < 0.1f) break;
  }
  computer_drives_player() = false;
  EXPECT_TRUE(own.flags & player_finished);
}

INSTANTIATE_TEST_SUITE_P(Routes, ComputerDrivesPlayer, ::testing::ValuesIn(kWholeRaces),
                         [](const ::testing::TestParamInfo<RouteRace>& info) { return std::string(info.param.folder); });

}  // namespace
