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
#include "race/participants.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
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
