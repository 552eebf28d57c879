// Laps on every route, through the race: the player's truck carried across a route's last
// checkpoint and into its finish room, going along the route or against it, and a rival carried into
// the finish room after the start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/cockpit/viewer.h"
#include "depot_bay.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/racer_truck.h"
#include "race/recovery_points.h"
#include "vehicle/vehicle.h"
#include "engine/frame_timing.h"
#include <cmath>
#include "race_fixture.h"
#include "scene/node.h"
#include "scene/node_test.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"
#include "scene/scene_services.h"
#include "vehicle/racer_rules.h"

namespace {

struct LapRoute {
  const char* folder;
  int32_t mode;
  // A rival carried into the finish room after the start, on no checkpoint road, finishes there.
  bool rivalFinishesInTheRoom;
};

class RouteLaps : public RaceFixture, public ::testing::WithParamInterface<LapRoute> {
 protected:
  void start_race(const LapRoute& r, bool rivals) {
    set_ini_keys({rivals ? "aicar=7" : "aicar=0", "xres=160", "yres=120"});
    start(r.folder);
    game = current_game().get();
    ASSERT_NE(game, nullptr);
    finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
    ASSERT_NE(finishRoom, nullptr);
    for (int f = 0; f < 2000 && !game->raceStarted; ++f) frame();
    ASSERT_TRUE(game->raceStarted);
  }
  CareerPlayer& own() { return game->players[game->ownIndex]; }
  // The route's direction at a place of a room (its untyped paths).
  static T_Vector route_direction(vrNode* room, const T_Vector& at) {
    T_Matrix pose;
    pose.row[3] = at;
    double distance = 0;
    int32_t section = 0;
    const _Road* path = road_find_nearest(room_road_list(room), pose, distance, section, nullptr, 0, nullptr);
    T_Vector along;
    if (path) road_direction_at(path, along, section < 0 ? -1 - section : section, pose);
    along.z = 0;
    return along * (1.0f / std::sqrt(dot(along, along)));
  }
  // The player's truck stood at `at` in `room` facing along the route (+1) or against it (-1), and
  // run that way at 10 m/s for a few frames.
  void carry(vrNode* room, const T_Vector& at, float way) {
    _Car_V* car = player();
    const T_Vector along = route_direction(room, at) * way;
    T_Matrix pose;
    MakePoseMatrix(pose, at, float(-std::atan2(along.x, along.y)), 0, 0);
    place_recovered(dynamic_cast<_Vehicle*>(current_viewer()->vehicle), car, room, pose);
    for (int f = 0; f < 3; ++f) {
      car->velocity = along * 10.0f;
      frame();
    }
  }
  // On the finish room's first road, a key in from its door (the trial's first key is where the
  // road crosses itself).
  T_Vector finish_point() {
    const _Road* path = room_road_list(finishRoom)->first;
    return path->point(path->count() > 2 ? 1 : 0) + T_Vector{0, 0, 1.5f};
  }

  CareerGame* game = nullptr;
  vrNode* finishRoom = nullptr;
};

// Backwards across the last checkpoint, then into the finish room: no lap; the same checkpoint
// passed along the route and the room entered so counts it. The finish room entered against the
// route counts nothing either, whatever the checkpoints.
TEST_P(RouteLaps, OnlyALapDrivenAlongTheRouteCounts) {
  const LapRoute r = GetParam();
  start_race(r, false);
  const int32_t last = race_last_checkpoint(r.mode);
  vrNode* gridRoom = player()->space_node->getRoot();
  const T_Vector gridAt = player()->body_matrix.row[3];
  ASSERT_NE(gridRoom, finishRoom);
  const int laps = own().lapsToGo;
  vrEventRecord checkpoint;
  checkpoint.word0 = 7;
  checkpoint.word1 = uint32_t(last);
  auto pass_last_checkpoint = [&](float way) {
    own().lastCheckpoint = last > 0 ? last - 1 : 0;
    carry(gridRoom, gridAt, way);
    if (last > 0) current_viewer()->on_test_node(checkpoint);
  };

  pass_last_checkpoint(-1.0f);
  if (last > 0) {
    EXPECT_EQ(own().lastCheckpoint, last - 1) << "a checkpoint passed backwards counted";
  }
  carry(finishRoom, finish_point(), -1.0f);
  EXPECT_EQ(own().lapsToGo, laps) << "a lap driven backwards counted";

  // The checkpoints right, but the finish room entered against the route.
  carry(gridRoom, gridAt, 1.0f);
  own().lastCheckpoint = last;
  carry(finishRoom, finish_point(), -1.0f);
  EXPECT_EQ(own().lapsToGo, laps) << "the finish room entered backwards counted";

  // Forwards, the same lap counts.
  pass_last_checkpoint(1.0f);
  EXPECT_EQ(own().lastCheckpoint, last);
  carry(finishRoom, finish_point(), 1.0f);
  EXPECT_EQ(own().lapsToGo, laps - 1) << "a lap driven along the route";
}

// A rival in the finish room after the start finishes its one lap on a route without checkpoints;
// on a route with them it still needs the last one's road.
TEST_P(RouteLaps, ARivalCountsItsLapInTheFinishRoomByTheRoutesCheckpoints) {
  const LapRoute r = GetParam();
  if (r.mode == race_trial) GTEST_SKIP() << "the trial ground is driven alone";
  start_race(r, true);
  for (int f = 0; f < 50; ++f) frame();
  int rival = -1;
  for (int i = 0; i < kCareerSlots && rival < 0; ++i)
    if (i != game->ownIndex && (game->players[i].flags & player_in_race) && game->players[i].vehicle) rival = i;
  ASSERT_GE(rival, 0);
  CareerPlayer& p = game->players[rival];
  ASSERT_EQ(p.flags & player_finished, 0);
  p.vehicle->physics()->space_node = finishRoom;
  frame();
  EXPECT_EQ((p.flags & player_finished) != 0, r.rivalFinishesInTheRoom);
  if (r.rivalFinishesInTheRoom) {
    EXPECT_GT(p.finishTime, 0.0);
    EXPECT_LT(p.finishTime, 100.0);
  }
}

const LapRoute kLapRoutes[] = {
    {"circuit", race_circuit, false}, {"night", race_night_city, true}, {"count", race_country, true},
    {"mount", race_mountain, false},  {"trial", race_trial, false},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteLaps, ::testing::ValuesIn(kLapRoutes),
                         [](const ::testing::TestParamInfo<LapRoute>& info) { return std::string(info.param.folder); });

}  // namespace

namespace {

class ComputerDrivenLap : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    RaceFixture::TearDown();
  }
};

// The computer's driver on the player's truck drives the trial's short lap, finishes, and then goes
// on at the finished pace toward its bay instead of running on at speed past the end of the road,
// and stops at the bay's end: the trial's bays lie beyond the finish room, in the rooms by the start
// line, where only the bay roads' pieces in those rooms lead on to them.
TEST_F(ComputerDrivenLap, TheTrialFinishedTheTruckSlowsToTheFinishedPaceAndStopsInItsBay) {
  set_ini_keys({"xres=160", "yres=120"});
  computer_drives_player() = true;
  start("trial");
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  const CareerPlayer& own = game->players[game->ownIndex];
  int finishedAt = -1;
  for (int f = 0; f < 3000 && (finishedAt < 0 || f < finishedAt + 400); ++f) {
    frame();
    if (finishedAt < 0 && (own.flags & player_finished)) finishedAt = f;
  }
  ASSERT_GE(finishedAt, 0) << "the lap driven";
  EXPECT_GT(own.finishTime, 15.0);
  EXPECT_LT(player()->speed_forward, 5.5f);
  EXPECT_STREQ(player()->space_node->getRoot()->name(), "room_099");
  for (int f = 0; f < 1500 && std::fabs(player()->speed_forward) > 0.05f; ++f) frame();
  EXPECT_LT(std::fabs(player()->speed_forward), 0.1f) << "the truck comes to rest";
  const T_Vector at = player()->body_matrix.row[3];
  EXPECT_LT(from_bay_end(game->ownIndex, player()), 8.0) << "it stands at " << at.x << ", " << at.y;
}

}  // namespace
