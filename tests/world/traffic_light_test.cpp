// The start light: its timeline, and who it lets go and when.
#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/frame_timing.h"
#include "fake_truck.h"
#include "race/career/career.h"
#include "race/participants.h"
#include "race/cockpit/viewer.h"
#include "world/traffic_light.h"

namespace {

// Each test gets its own clock, viewer and two trucks, reached by the light through global state;
// time moves only when a test sets absoluteTime.
class TrafficLightTest : public ::testing::Test {
 protected:
  // Bit 0 of the viewer's flags is set here; 0xDE in a later test differs from 0xDF in that bit
  // alone.
  void SetUp() override {
    InitDegreeTable(&clock);
    viewer.flags = 0xDF;
    viewer.vehicle = &player;
    current_viewer() = &viewer;
    race_vehicles().clear();
    race_vehicles().add(&player);
    race_vehicles().add(&racer);
    current_game() = std::make_unique<CareerGame>();
  }
  // The globals refer to members of this fixture, so they are emptied before those members are
  // destroyed.
  void TearDown() override {
    current_viewer() = nullptr;
    race_vehicles().clear();
    current_game().reset();
    InitDegreeTable(nullptr);
  }
  vrApplication clock;
  _Viewer viewer{99, nullptr, nullptr};
  FakeTruck player, racer;
};

TEST_F(TrafficLightTest, RedFlashesThenGreen) {
  _Traffic_Light light(nullptr);
  EXPECT_EQ(player.permission, 0);  // held on the grid from the light's making
  light.startsRace = 1;
  // Starting at 10 rather than 0 shows that the phases count from the reset, not from the clock's
  // zero.
  clock.absoluteTime = 10.0;
  light.resetPhases();
  std::vector<std::pair<double, int>> changes;
  int last = light.state;
  bool releasedBeforeGreen = false;
  for (int tick = 0; tick <= 1200; ++tick) {
    clock.absoluteTime = 10.0 + tick * 0.01;
    light.run();
    if (light.state != last) changes.push_back({tick * 0.01, light.state});
    // The state is read after run(), so a release in the same tick as the change to 3 is allowed;
    // -1 is exempt because the trucks stay released afterwards.
    if (light.state != 3 && light.state != -1 && (player.permission == 1 || racer.permission == 1))
      releasedBeforeGreen = true;
    last = light.state;
  }
  EXPECT_FALSE(releasedBeforeGreen);
  // Red until 2.0 s, dark with a yellow third of a second near 2.67, 3.67 and 4.67 s, green at
  // 5.5 s for 5 s, then finished with green left lit.
  const std::vector<std::pair<double, int>> expected = {{2.0, 0}, {2.67, 2}, {3.0, 0}, {3.67, 2}, {4.0, 0},
                                                         {4.67, 2}, {5.0, 0}, {5.51, 3}, {10.52, -1}};
  // A fatal check, since the loop below indexes changes by the size of expected.
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(changes[i].first, expected[i].first, 0.015) << i;
    EXPECT_EQ(changes[i].second, expected[i].second) << i;
  }
  EXPECT_EQ(player.permission, 1);
  EXPECT_EQ(racer.permission, 1);
  // Absolute clock time: the reset at 10.0 plus green at 5.51.
  EXPECT_NEAR(current_game()->raceStartTime, 15.51, 0.015);
}

TEST_F(TrafficLightTest, WithoutTheRaceFlagTheFirstRunLetsEveryoneGo) {
  // Must precede the light's making, which already sets the player's permission by this flag.
  viewer.flags = 0xDE;
  _Traffic_Light light(nullptr);
  EXPECT_EQ(player.permission, 1);
  // -1 is neither held (0) nor released (1), so a write by run() shows.
  player.permission = racer.permission = -1;
  light.startsRace = 1;
  light.resetPhases();
  light.run();
  EXPECT_EQ(player.permission, 1);
  EXPECT_EQ(racer.permission, 1);
  EXPECT_EQ(light.phase, _Traffic_Light::phase_wait);  // the sequence did not run
}

TEST_F(TrafficLightTest, ACopyOutsideTheRaceLetsNobodyGo) {
  _Traffic_Light light(nullptr, 982);
  player.permission = racer.permission = -1;
  clock.absoluteTime = 0.0;
  light.resetPhases();
  // Seven seconds pass green at about 5.5 s but end before it finishes at about 10.5 s, so state
  // is still 3.
  for (int tick = 0; tick <= 700; ++tick) {
    clock.absoluteTime = tick * 0.01;
    light.run();
  }
  EXPECT_EQ(light.state, 3);
  EXPECT_EQ(light.greenSounded, 1);
  EXPECT_EQ(player.permission, -1);
  EXPECT_EQ(racer.permission, -1);
}

TEST_F(TrafficLightTest, NoViewerNoRun) {
  _Traffic_Light light(nullptr);
  // Removed only after the light is made, so just the reset and the run meet a null viewer.
  current_viewer() = nullptr;
  light.resetPhases();
  clock.absoluteTime = 3.0;
  light.run();
  EXPECT_EQ(light.phase, _Traffic_Light::phase_wait);
}

}  // namespace
