// The trial's course flags in a trial race played in process: the driven truck that runs into a
// flag knocks it over, and its base shows it was hit.
#include <gtest/gtest.h>

#include "../race/race_fixture.h"
#include "engine/name_registry.h"
#include "menus/race_start.h"
#include "physics/car_v.h"
#include "platform/keys.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "scene/node.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"

namespace {

class TrialFlags : public RaceFixture {};

TEST_F(TrialFlags, TheDrivenTruckKnocksAFlagOver) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  start();
  race_to_main_menu();
  s.raceMode = race_trial;
  start_race();
  for (int i = 0; i < 5; ++i) frame();
  auto* flag = static_cast<vrNode*>(findObject(nullptr, "K_FLAG_001"));
  auto* base = static_cast<vrNode*>(findObject(nullptr, "K_HFLAG_001"));
  ASSERT_NE(flag, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(get_case_child(flag), 0);
  EXPECT_EQ(get_case_child(base), 0);

  // The truck put 15 m south of the flag, heading north at it at 30 km/h, and driven on.
  _Car_V* car = player();
  ASSERT_NE(car, nullptr);
  const T_Vector foot = flag->sphere.centre;
  T_Matrix pose = car->body_matrix;
  pose.row[0] = T_Vector(1, 0, 0);
  pose.row[1] = T_Vector(0, 1, 0);
  pose.row[2] = T_Vector(0, 0, 1);
  pose.row[3] = T_Vector(foot.x, foot.y - 15.0f, pose.row[3].z);
  car->set_mode_at(3, app->raceScene->room_at(pose), pose, T_Vector(0, 8.0f, 0), T_Vector(0, 0, 0));
  key(platform::vk::up, true);
  for (int i = 0; i < 150 && get_case_child(base) == 0; ++i) frame();
  key(platform::vk::up, false);
  EXPECT_EQ(get_case_child(base), 1);
  EXPECT_NE(get_case_child(flag), 0);
  s = saved;
}

}  // namespace
