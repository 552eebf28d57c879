// Races on the routes (the circuit with one rival, the night city, trial, country, mountain), entered as the
// front end enters them, through a new game, and played in process: one rival and seven, the
// player driving at full throttle with a little steering. Each must reach its last frame without a
// fatal stop, a message box or a line in error.log (and, in the sanitizer stage, a report).
//
// HAULWAY_SOAK_FRAMES sets the frames of every run, as for the circuit's soak (tools/soak.sh runs
// them long); without it each run is as long as every test run can afford.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "menus/new_game_race.h"
#include "physics/car_v.h"
#include "vehicle/vehicle.h"
#include "platform/keys.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/race_fixture.h"
#include "tests/sanitized_build.h"

namespace {

struct RouteCase {
  int32_t mode;
  const char* name;
  int rivals;
};

int route_frames() {
  if (const char* env = std::getenv("HAULWAY_SOAK_FRAMES"); env && *env) return std::atoi(env);
  // The start, the green light and some seconds of driving; the sanitizers make a frame several
  // times slower, so there a shorter stretch past the start.
  return kSanitizedBuild ? 250 : 500;
}

class RouteSoak : public RaceFixture, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteSoak, RunsToItsLastFrameWithoutAFatalStopOrAnError) {
  const RouteCase c = GetParam();
  start();
  game_settings().aicar = c.rivals;
  enter_new_game_race(c.mode);
  // The trial is a time trial: the player alone, whatever the new game asked for.
  ASSERT_EQ(race_vehicles().count, c.mode == race_trial ? 1 : c.rivals + 1);
  ASSERT_NE(player(), nullptr);
  const T_Vector from = player()->body_matrix.row[3];
  const int frames = route_frames();
  int reached = 0;
  // Driven long enough the truck comes to the edge of the land, which must hold it: its speed stays
  // a truck's and it keeps a room (off the edge it fell without end, the view black).
  float fastest = 0;
  bool roomless = false;
  try {
    for (; reached < frames; ++reached) {
      // Full throttle from the start; short turns left and right now and then, so that the truck
      // meets the verges, barriers and rivals instead of one straight line.
      if (reached == 5) key(platform::vk::up, true);
      const int phase = reached % 400;
      if (phase == 150) key(platform::vk::left, true);
      if (phase == 170) key(platform::vk::left, false);
      if (phase == 300) key(platform::vk::right, true);
      if (phase == 320) key(platform::vk::right, false);
      frame();
      if (_Car_V* car = player()) {
        const float kmh = std::sqrt(dot(car->velocity, car->velocity)) * 3.6f;
        fastest = std::max(fastest, std::isfinite(kmh) ? kmh : INFINITY);
      }
      roomless = roomless || !current_viewer() || !current_viewer()->truck_object() ||
                 !current_viewer()->truck_object()->item_space;
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "stopped at frame " << reached << ": " << e.what();
  }
  EXPECT_EQ(reached, frames);
  EXPECT_LT(fastest, 200.0f) << "the player's speed ran away";
  EXPECT_FALSE(roomless) << "the player's truck left every room";
  // The player drove off (when the run reaches well past the green light).
  ASSERT_NE(player(), nullptr);
  const T_Vector to = player()->body_matrix.row[3];
  if (frames >= 500) {
    EXPECT_GT(std::hypot(to.x - from.x, to.y - from.y), 5.0);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(read_file("error.log"), "");
}

const RouteCase kRoutes[] = {
    {race_circuit, "Circuit", 1},      {race_night_city, "NightCity", 1}, {race_night_city, "NightCity", 7}, {race_trial, "Trial", 7},
    {race_country, "Country", 1},      {race_country, "Country", 7},
    {race_mountain, "Mountain", 1},    {race_mountain, "Mountain", 7},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteSoak, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) {
                           return std::string(info.param.name) + "Rivals" + std::to_string(info.param.rivals);
                         });

}  // namespace
