// The race played headless on the default world, in process: the player's truck waits on its slot
// through red and yellow, drives off at green, and turns left under the Left key; the rivals wait
// on their slots too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "race_fixture.h"
#include "physics/car_v.h"
#include "platform/keys.h"
#include "race/career.h"
#include "race/mess.h"
#include "race/participants.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "race/race_clock.h"
#include "race/race_world.h"
#include "race/viewer.h"
#include "engine/name_registry.h"
#include "scene/roads/room_roads.h"

namespace {

class RacePlay : public RaceFixture {};

float heading(const T_Matrix& m) { return std::atan2(m.row[1].y, m.row[1].x); }

TEST_F(RacePlay, WaitsForGreenThenDrivesAndTurns) {
  start();
  ASSERT_NE(player(), nullptr);
  ASSERT_NE(current_viewer()->trafficLight, nullptr);
  const T_Vector start = player()->body_matrix.row[3];
  const T_Vector forward = player()->body_matrix.row[1];
  EXPECT_GE(race_vehicles().count, 2);
  std::vector<T_Vector> rivals;
  for (int i = 1; i < race_vehicles().count; ++i) rivals.push_back(race_vehicles().list[i]->physics()->body_matrix.row[3]);

  float lastBeforeGreen = 0, headingBeforeLeft = 0, headingAfterLeft = 0;
  T_Vector atSix;
  for (int f = 1; f <= 700; ++f) {
    if (f == 10) key(platform::vk::up, true);
    if (f == 600) {
      key(platform::vk::left, true);
      headingBeforeLeft = heading(player()->body_matrix);
    }
    if (f == 660) key(platform::vk::left, false);
    frame();
    ASSERT_NE(player(), nullptr);
    const double now = race_scene()->absoluteTime;
    const T_Vector p = player()->body_matrix.row[3];
    if (now < 5.4) {
      lastBeforeGreen = float(std::hypot(p.x - start.x, p.y - start.y));
      for (size_t i = 0; i < rivals.size(); ++i) {
        const T_Vector q = race_vehicles().list[i + 1]->physics()->body_matrix.row[3];
        EXPECT_LT(std::hypot(q.x - rivals[i].x, q.y - rivals[i].y), 0.5) << "rival " << i << " at " << now;
      }
    }
    if (f == 600) atSix = p;
    if (f == 700) headingAfterLeft = heading(player()->body_matrix);
  }
  EXPECT_LT(lastBeforeGreen, 0.5f);
  const float along = (atSix.x - start.x) * forward.x + (atSix.y - start.y) * forward.y;
  EXPECT_GE(along, 15.0f);
  float turned = headingAfterLeft - headingBeforeLeft;
  if (turned > float(M_PI)) turned -= float(2 * M_PI);
  if (turned < -float(M_PI)) turned += float(2 * M_PI);
  EXPECT_GT(turned, 0.1f);  // anticlockwise from above: to the left
}

TEST_F(RacePlay, RestartBuildsTheRaceAgain) {
  start();
  for (int f = 0; f < 20; ++f) frame();
  const int vehicles = race_vehicles().count;
  race_scene()->restartRequest = 1;
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(race_vehicles().count, vehicles);
  EXPECT_NE(player(), nullptr);
  EXPECT_LT(race_scene()->absoluteTime, 1.0);
}

}  // namespace

namespace {

TEST_F(RacePlay, RoadsCountTheirDistancesFromTheFinish) {
  start();
  RoadList* finish = room_road_list(static_cast<vrNode*>(findObject(nullptr, "room_099")));
  ASSERT_NE(finish, nullptr);
  ASSERT_NE(finish->first, nullptr);
  EXPECT_EQ(finish->first->startOffset, 0.0);
  EXPECT_EQ(finish->first->walkMark, 1u);
  // The path leading into the finish's first starts where it ends.
  _Road* into = nullptr;
  for (int i = 0; i < finish->first->startLinkCount; ++i)
    if (road_link_kind(finish->first->startLinks[i], finish->first) == 1) into = finish->first->startLinks[i];
  ASSERT_NE(into, nullptr);
  EXPECT_DOUBLE_EQ(into->startOffset, finish->first->length());
}

}  // namespace

namespace {

// The player's truck, carried past the checkpoint and into the finish room three times after the
// start, counts two laps and finishes on the third; the race messages say so.
double g_raceClock = 0.0;

TEST_F(RacePlay, CarriedRoundTheCircuitTheTruckCountsLapsAndFinishes) {
  // Laps a minute apart on the race clock, so that each notice has gone before the next.
  set_race_clock([] { return g_raceClock; });
  g_raceClock = 1000.0;
  start();
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  CareerPlayer& own = game->players[game->ownIndex];
  auto* finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
  ASSERT_NE(finishRoom, nullptr);
  vrNode* gridRoom = player()->space_node->getRoot();
  ASSERT_NE(gridRoom, finishRoom);
  const T_Vector gridAt = player()->body_matrix.row[3];
  const T_Vector finishAt = room_road_list(finishRoom)->first->point(0) + T_Vector{0, 0, 1.5f};

  std::vector<std::pair<int32_t, int32_t>> seen;  // messages as they appear
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      frame();
      if (Mess* m = race_messages(); m && m->pending && (seen.empty() || seen.back() != std::pair{m->pending, m->value}))
        seen.push_back({m->pending, m->value});
    }
  };
  auto carry = [&](vrNode* room, const T_Vector& at) {
    player()->space_node = room;
    player()->body_matrix.row[3] = at;
    frames(3);
  };
  // Before the start the finish room counts nothing.
  carry(finishRoom, finishAt);
  EXPECT_EQ(own.lapsToGo, 3);
  carry(gridRoom, gridAt);
  for (int f = 0; f < 2000 && !game->raceStarted; ++f) frames(1);
  ASSERT_TRUE(game->raceStarted);
  const double startedAt = g_raceClock;
  for (int lap = 1; lap <= 3; ++lap) {
    g_raceClock += 60000.0;
    carry(gridRoom, gridAt);
    race_world_calls().scene_event(7, 1);  // the checkpoint's zone
    frames(1);
    carry(finishRoom, finishAt);
    EXPECT_EQ(own.lapsToGo, 3 - lap) << lap;
  }
  EXPECT_NE(own.flags & player_finished, 0);
  EXPECT_DOUBLE_EQ(own.finishTime, (g_raceClock - startedAt) / 1000.0);
  auto has = [&](int32_t n, int32_t v) { return std::count(seen.begin(), seen.end(), std::pair{n, v}) > 0; };
  EXPECT_TRUE(has(19, 1));  // "Checkpoint 1"
  EXPECT_TRUE(has(5, 1));   // "Rounds made : 1 of 3."
  EXPECT_TRUE(has(5, 2));
  EXPECT_TRUE(has(6, 0));  // "You finished ! "
  // A fourth time round counts nothing more.
  carry(gridRoom, gridAt);
  race_world_calls().scene_event(7, 1);
  carry(finishRoom, finishAt);
  EXPECT_EQ(own.lapsToGo, 0);
  set_race_clock(nullptr);
}

}  // namespace
