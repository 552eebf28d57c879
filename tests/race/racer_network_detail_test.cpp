// A rival's level of detail in a network game: it is simulated, and so collides, wherever any
// station's viewer rides a truck near it, not only near this station's camera.
#include <gtest/gtest.h>

#include "race/game_settings.h"
#include "tests/race/racer_trucks.h"
#include "tests/vehicle/truck_world.h"

namespace {

class RacerNearAPeer : public truck_test::OnCircuit {
 protected:
  void TearDown() override {
    game_settings().gameKind = game_single;
    delete copy;
    racer_trucks::stop_racers();
    truck_test::OnCircuit::TearDown();
  }
  _Vehicle* copy = nullptr;
};

TEST_F(RacerNearAPeer, ARivalBesideAnotherStationsTruckIsSimulated) {
  struct Case {
    const char* what;
    int32_t gameKind;
    bool viewed;  // the other station's viewer rides the truck beside the rival
    bool simulated;
  } const cases[] = {{"network game, ridden by a viewer", game_client, true, true},
                     {"network game, nobody's viewer on it", game_client, false, false},
                     {"single play: only the camera counts", game_single, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game_settings().gameKind = c.gameKind;
    racer_trucks::start_racers(0);
    RacerTruck* racer = racer_trucks::racer_on_slot(*circuit, 0, 0);
    truck = racer;
    // This station's camera is far away; the other station's truck stands 15 m ahead of the rival.
    racer_game().camera = racer->matrix.row[3] + T_Vector(0, 0, 5000);
    T_Matrix beside = racer->matrix;
    beside.row[3] += racer->matrix.row[1] * 15.0f;
    copy = _Vehicle::make_received(0, racer->item_space, beside, 1);
    ASSERT_NE(copy, nullptr);
    copy->set_attached_to_viewer(c.viewed ? 1 : 0);
    int glidingFrames = 0;
    for (int n = 0; n < 100; ++n) {
      racer->run();
      sim_time::tick();
      glidingFrames += racer->kinematic;
    }
    EXPECT_EQ(racer->kinematic == 0, c.simulated);
    if (c.simulated) {
      EXPECT_EQ(glidingFrames, 0);
    }
    delete copy;
    copy = nullptr;
    delete truck;
    truck = nullptr;
    racer_trucks::stop_racers();
  }
}

}  // namespace
