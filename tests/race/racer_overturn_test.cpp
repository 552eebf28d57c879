// A computer racer on the truck object that lands on its side: its box carries it until it lies
// still, then it is put back on its wheels on the road and races on; the same far from the camera,
// where a racer on its wheels glides along the road instead (on its roof the glide carried it off
// into the sky and away from the land, and nothing put it back).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/race/racer_trucks.h"
#include "tests/vehicle/truck_world.h"

namespace {

struct Watched {
    const char* name;
    int32_t detail;     // the racers' level-of-detail word
    bool cameraFar;     // the race camera 5 km above the circuit
};

class RacerOverturned : public truck_test::OnCircuit, public ::testing::WithParamInterface<Watched> {
protected:
    void TearDown() override {
        racer_trucks::stop_racers();
        truck_test::OnCircuit::TearDown();
    }
};

TEST_P(RacerOverturned, ItLiesStillThenStandsOnTheRoadAndDrivesOn) {
    racer_trucks::start_racers(GetParam().detail);
    RacerTruck* racer = racer_trucks::racer_on_slot(*circuit, 0, 0);
    truck = racer;
    const T_Matrix start = circuit->start;
    // On its roof 60 m down the straight, still sliding, as after a roll.
    T_Matrix side = racer->matrix;
    side.row[3] += start.row[1] * 60.0f + T_Vector(0, 0, 2.5f);
    side.row[0] = -racer->matrix.row[0];
    side.row[2] = -racer->matrix.row[2];
    racer->set_pose(circuit->room_at(side), side);
    racer->carv->set_matrix(circuit->room_at(side), side);
    racer->carv->parked = 1;
    racer->set_velocity(start.row[1] * 4.0f);
    ASSERT_TRUE(racer->carv->is_overturned());
    if (GetParam().cameraFar) racer_game().camera = side.row[3] + T_Vector(0, 0, 5000);

    double t = 0, stillSince = 0;
    while (racer->carv->parked && t < 30.0) {
        racer->run();
        sim_time::tick();
        t += 0.02;
        if (racer->carv->parked && carm::len(racer->velocity) >= 2.0f) stillSince = t;
    }
    ASSERT_FALSE(racer->carv->parked) << "it still lies after " << t << " s";
    EXPECT_GE(t - stillSince, kLyingSeconds) << "put back only once it lay still";
    EXPECT_GT(racer->matrix.row[2].z, 0.95f) << "upright";
    EXPECT_GT(dot(racer->matrix.row[1], start.row[1]), 0.95f) << "facing along the route";
    const T_Vector from = racer->matrix.row[3] - side.row[3];
    EXPECT_LT(std::fabs(dot(from, start.row[1])), 25.0f) << "on the road near where it lay";

    const T_Vector putBack = racer->matrix.row[3];
    for (int i = 0; i < 50 * 6; ++i) {
        racer->run();
        sim_time::tick();
    }
    EXPECT_FALSE(racer->carv->parked);
    // Gliding, it keeps to the road's bends at its pace; its speed at one moment says less.
    if (!GetParam().cameraFar) {
        EXPECT_GT(racer->carv->speed_forward, 5.0f) << "racing on";
    }
    EXPECT_GT(carm::len(racer->matrix.row[3] - putBack), 30.0f) << "on along the route";
    EXPECT_GT(racer->matrix.row[2].z, 0.9f);
    EXPECT_LT(std::fabs(racer->matrix.row[3].z - side.row[3].z), 10.0f) << "on the land";
}

INSTANTIATE_TEST_SUITE_P(Camera, RacerOverturned,
                         ::testing::Values(Watched{"NearSimulated", -1, false}, Watched{"FarGliding", 0, true}),
                         [](const ::testing::TestParamInfo<Watched>& info) { return std::string(info.param.name); });

}  // namespace
