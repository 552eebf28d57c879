// Each route's start grid through the game, with seven rivals, stepped as a window steps (frames of
// uneven length, the first a short or a long one) and evenly: until the green light every truck
// stands on its slot, on its wheels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "physics/car_v.h"
#include "platform/clock.h"
#include "race/participants.h"
#include "race/race_truck.h"
#include "race_fixture.h"
#include "tests/sanitized_build.h"

namespace {

struct GridCase {
  const char* route;         // the route's folder; null for the circuit
  const char* frameLengths;  // HAULWAY_FRAME_LENGTHS; empty for the even clock
  const char* name;
};

// A window's frames: a quick machine's first frame of 5 ms, and a busy one's of 400 ms after the
// race was loaded; then 5 to 60 ms each.
constexpr const char* kQuickWindow = "5:5-60:7";
constexpr const char* kBusyWindow = "400:5-60:7";

class StartGridPlay : public RaceFixture, public ::testing::WithParamInterface<GridCase> {
 protected:
  void TearDown() override {
    RaceFixture::TearDown();
    unsetenv("HAULWAY_FRAME_LENGTHS");
  }
};

// Held on its slot a truck settles on its springs and no more. The truck was placed on the grid a
// quarter metre above where its model stood it on its springs, and the first frame took the gap
// for a fall within that frame: 13 m/s down in a 20 ms frame, 50 m/s in a window's 5 ms one, and
// the kerb under a rival at the grid's edge threw it onto its roof before the green.
TEST_P(StartGridPlay, EveryTruckStaysOnItsSlotAndItsWheelsUntilTheGreen) {
  const GridCase c = GetParam();
  // Under the sanitizers the window's frames run the code; the even clock's margins are the plain
  // build's to measure.
  if (kSanitizedBuild && !*c.frameLengths) GTEST_SKIP() << "the even clock is measured in the plain build";
  setenv("HAULWAY_FRAME_LENGTHS", c.frameLengths, 1);
  // The grid as the world's own truck.ini has it, in a small window (every frame is still drawn).
  set_ini_keys({"aicar=7", "xres=160", "yres=120"});
  start(c.route);
  const int count = race_vehicles().count;
  ASSERT_GE(count, 1);
  std::vector<T_Vector> slot(count);
  std::vector<float> lean(count, 0.0f), moved(count, 0.0f);
  std::vector<bool> held(count, true);
  // 15 s from the first frame: past the green on every route.
  const double from = platform::clock_ms();
  for (bool first = true; platform::clock_ms() - from < 15000.0; first = false) {
    frame();
    for (int i = 0; i < count; ++i) {
      RaceTruck* truck = race_vehicles().list[i];
      held[i] = held[i] && !truck->released();
      if (!held[i]) continue;
      const _Car_V* car = truck->physics();
      if (first) slot[i] = car->body_matrix.row[3];
      lean[i] = std::max(lean[i], std::acos(std::clamp(car->body_matrix.row[2].z, -1.0f, 1.0f)) * 57.29578f);
      const T_Vector d = car->body_matrix.row[3] - slot[i];
      moved[i] = std::max(moved[i], std::hypot(d.x, d.y));
    }
  }
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(testing::Message() << "truck " << i << " of " << count);
    EXPECT_FALSE(held[i]) << "never let go";
    EXPECT_LT(lean[i], 30.0f) << "leant over before the green";
    EXPECT_LT(moved[i], 0.5f) << "left its slot before the green";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, StartGridPlay,
    ::testing::Values(GridCase{nullptr, kQuickWindow, "circuit_quick_window"},
                      GridCase{"count", kQuickWindow, "country_quick_window"},
                      GridCase{"mount", kQuickWindow, "mountain_quick_window"},
                      GridCase{"night", kQuickWindow, "night_city_quick_window"},
                      GridCase{"trial", kQuickWindow, "trial_quick_window"},
                      GridCase{"count", kBusyWindow, "country_busy_window"},
                      GridCase{nullptr, "", "circuit_even"}, GridCase{"count", "", "country_even"},
                      GridCase{"mount", "", "mountain_even"}, GridCase{"night", "", "night_city_even"},
                      GridCase{"trial", "", "trial_even"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
