// The routes' own animated objects, played in process on the default world: each route entered as
// the front end enters it has its fire, turning board and cruising airship; the flame runs through
// its frames, the board turns and the airship flies round, and a restart makes them afresh from
// where the route put them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "menus/new_game_race.h"
#include "race_fixture.h"
#include "race/race_scene.h"
#include "scene/node_call.h"
#include "scene/names.h"
#include "world/animated/world_objects.h"
#include "world/effects/particles.h"

namespace {

struct Objects {
  std::vector<_Flame*> fires;
  std::vector<WorldTurning*> turning;
  std::vector<WorldCruising*> cruising;
};

Objects objects_of(vrApplication* scene) {
  Objects o;
  for (Element* e = scene->tasks.tasks; e; e = e->next) {
    if (auto* f = dynamic_cast<_Flame*>(e)) o.fires.push_back(f);
    if (auto* t = dynamic_cast<WorldTurning*>(e)) o.turning.push_back(t);
    if (auto* c = dynamic_cast<WorldCruising*>(e)) o.cruising.push_back(c);
  }
  return o;
}

float heading(const T_Matrix& m) { return std::atan2(m.row[1].y, m.row[1].x); }

struct RouteCase {
  int32_t mode;
  const char* name;
};

class WorldObjectsPlay : public RaceFixture, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(WorldObjectsPlay, FireBoardAndAirshipRunInTheRace) {
  start();
  game_settings().aicar = 1;
  enter_new_game_race(GetParam().mode);
  _ViewAppl* race = race_scene();
  ASSERT_NE(race, nullptr);
  Objects o = objects_of(race);
  ASSERT_EQ(o.fires.size(), 1u);
  ASSERT_EQ(o.turning.size(), 1u);
  ASSERT_EQ(o.cruising.size(), 1u);
  _Flame* fire = o.fires[0];
  WorldTurning* board = o.turning[0];
  WorldCruising* ship = o.cruising[0];
  // The fire burns on the drum that stays in sight; the board's node gave way to the turning copy.
  auto* drum = static_cast<vrNodeCall*>(scene_find("anmobj0301001"));
  ASSERT_NE(drum, nullptr);
  EXPECT_FALSE(drum->hidden());
  EXPECT_EQ(fire->getRoot(), drum->getRoot());
  auto* post = static_cast<vrNode*>(scene_find("anmobj0401001"));
  ASSERT_NE(post, nullptr);
  EXPECT_TRUE(post->hidden());
  EXPECT_FALSE(static_cast<vrNodeCall*>(board)->hidden());
  auto* shipNode = static_cast<vrNodeCall*>(scene_find("anmobj0501001"));
  ASSERT_EQ(ship->node, shipNode);
  T_Matrix shipRest;
  shipNode->space->getWorldMatrix(shipRest);

  std::vector<int> frames;
  const float boardStart = heading(board->matrix);
  for (int f = 0; f < 40; ++f) {
    frame();
    frames.push_back(fire->frame);
  }
  // The flame goes through its frames and starts again; the board has turned; the airship has
  // flown along a circle (its distance from the rest grows while its height stays).
  EXPECT_GT(fire->elapsed, 0.0);
  int changes = 0;
  for (size_t i = 1; i < frames.size(); ++i) changes += frames[i] != frames[i - 1] ? 1 : 0;
  EXPECT_GT(changes, 3);
  EXPECT_GT(std::fabs(heading(board->matrix) - boardStart), 0.05f);
  T_Matrix shipNow;
  shipNode->space->getWorldMatrix(shipNow);
  const T_Vector moved = shipNow.row[3] - shipRest.row[3];
  EXPECT_GT(std::hypot(moved.x, moved.y), 2.0f);
  EXPECT_NEAR(shipNow.row[3].z, shipRest.row[3].z, 0.01f);
  EXPECT_NEAR(std::hypot(moved.x, moved.y),
              std::hypot((ship->pose_at(race->absoluteTime).row[3] - shipRest.row[3]).x,
                         (ship->pose_at(race->absoluteTime).row[3] - shipRest.row[3]).y),
              1.0f);

  // A restart makes each once again, the airship from where the route put it.
  race->restartRequest = 1;
  frame();
  o = objects_of(race);
  EXPECT_EQ(o.fires.size(), 1u);
  EXPECT_EQ(o.turning.size(), 1u);
  ASSERT_EQ(o.cruising.size(), 1u);
  EXPECT_LT((o.cruising[0]->rest.row[3] - shipRest.row[3]).length(), 0.01);
}

const RouteCase kRoutes[] = {
    {race_circuit, "Circuit"}, {race_night_city, "NightCity"}, {race_trial, "Trial"},
    {race_country, "Country"}, {race_mountain, "Mountain"},
};

INSTANTIATE_TEST_SUITE_P(Routes, WorldObjectsPlay, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
