// A computer racer on the truck object meets a wall across the road: the truck's move reports
// the contact, and the driver backs out as it does when stuck, then drives on.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/race/racer_trucks.h"
#include "tests/vehicle/truck_world.h"

namespace {

class RacerAtAWall : public truck_test::OnCircuit {
protected:
    void TearDown() override {
        racer_trucks::stop_racers();
        truck_test::OnCircuit::TearDown();
    }
};

TEST_F(RacerAtAWall, ItHitsTheWallBacksOutAndDrivesOn) {
    constexpr float kWall = 15.0f;
    truck_test::wall_across(*circuit, kWall);
    racer_trucks::start_racers(-1);
    RacerTruck* racer = racer_trucks::racer_on_slot(*circuit, 0, 0);
    truck = racer;
    const T_Vector forward = circuit->start.row[1];
    const T_Vector origin = circuit->start.row[3];
    auto ahead = [&] { return dot(racer->matrix.row[3] - origin, forward); };

    // Up to the wall: the contact comes from the truck's move, nobody sets it. The truck bounces
    // off a few times, each time slower, until it leans on the wall; standing there it backs out.
    double t = 0, firstContact = -1, slowSince = 0;
    float furthest = -1e9f;
    uint32_t seen = 0;  // the contact bits the driver saw when it decided
    while (racer->driveMode != 2 && t < 90.0) {
        seen = racer->contact_flags();
        racer->run();
        sim_time::tick();
        t += 0.02;
        furthest = std::max(furthest, ahead());
        if (firstContact < 0 && (racer->contact_flags() & 0x08)) firstContact = t;
        if (racer->carv->speed_forward >= 2.0f) slowSince = t;
    }
    ASSERT_GE(firstContact, 0.0) << "the wall was never met";
    ASSERT_EQ(racer->driveMode, 2) << "it never backed out";
    EXPECT_TRUE(seen & 0x08) << "backed out without touching the wall";
    // The stuck watch: 5 s below 2 m/s.
    EXPECT_GE(t - slowSince, 4.9);
    EXPECT_LT(furthest, kWall) << "it went through the wall";

    // Backing out: reverse for 3 s, away from the wall.
    const float atWall = ahead();
    double backing = 0;
    while (racer->driveMode == 2 && backing < 6.0) {
        racer->run();
        sim_time::tick();
        backing += 0.02;
    }
    EXPECT_NEAR(backing, 3.0, 0.1);
    EXPECT_LT(ahead(), atWall - 1.0f) << "it did not move back from the wall";
    EXPECT_EQ(racer->driveMode, 1) << "it drives on";
    for (const T_Vector& v : {racer->matrix.row[3], racer->velocity})
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

}  // namespace
