// The computer's driver of the player's truck (HAULWAY_DRIVER=computer) lasts as long as the truck:
// a driver kept after its race held the freed truck and model, and the next race's truck built at
// the same address was driven by it, reading the freed truck.
#include <gtest/gtest.h>

#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/racer_truck.h"
#include "race_fixture.h"
#include "vehicle/racer.h"

namespace {

using PlayerDriver = ComputerDrivenRace;

TEST_F(PlayerDriver, GoesWithThePlayersTruckWhenTheRaceEnds) {
  ASSERT_NO_FATAL_FAILURE(start_driven("trial"));
  for (int f = 0; f < 50; ++f) frame();
  const _Car_V* model = player();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(racer_of(model), nullptr) << "the computer drives the player's truck";
  app.reset();  // the program ends the race and frees its trucks
  EXPECT_EQ(racer_of(model), nullptr) << "a driver outlived the truck it drives";
}

}  // namespace
