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

class PlayerDriver : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    RaceFixture::TearDown();
  }
};

TEST_F(PlayerDriver, GoesWithThePlayersTruckWhenTheRaceEnds) {
  set_ini_keys({"aicar=0", "xres=160", "yres=120"});
  computer_drives_player() = true;
  start("trial");
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  for (int f = 0; f < 2000 && !game->raceStarted; ++f) frame();
  ASSERT_TRUE(game->raceStarted);
  for (int f = 0; f < 50; ++f) frame();
  const _Car_V* model = player();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(racer_of(model), nullptr) << "the computer drives the player's truck";
  app.reset();  // the program ends the race and frees its trucks
  EXPECT_EQ(racer_of(model), nullptr) << "a driver outlived the truck it drives";
}

}  // namespace
