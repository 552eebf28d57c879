// The cargo hold: fitting a load into its capacities, the cargo's centre, and a hold without room.
#include <gtest/gtest.h>

#include "vehicle/cargo_hold.h"

namespace {

// Checks how a hold derives its capacities from a payload limit and a body, and how a requested
// load is scaled to them. The limit is set before the body because mass capacity comes out as
// limit minus body mass, and volume capacity as height times area. Requests then go through fit,
// which writes the accepted amounts back into its arguments, and the stored load, damage and
// centres are read from the hold.
CargoHold body(float payload, float mass, float height, float area) {
    CargoHold h;
    h.payload_limit = payload;
    h.mass_capacity = payload;
    h.set_body(mass, height, area);
    return h;
}

}  // namespace

TEST(CargoHold, FitCutsTheLoadByTheTighterCapacity) {
    struct Case {
        float volume, mass;
        // Both amounts shrink by one factor, the smaller of capacity over request: 20/30 turns
        // 3000 into 2000.
        int result;
        float want_volume, want_mass;
    };
    // Volume capacity 20, mass capacity 5000.
    const Case cases[] = {
        {30, 3000, 1, 20, 2000},    // cut by volume
        {10, 10000, 2, 5, 5000},    // cut by mass
        {40, 10000, 2, 20, 5000},   // both by half: a tie counts as mass
        {10, 1000, 0, 10, 1000},    // fits whole
        {0, 1000, 0, 0, 1000},      // nothing asked: nothing loaded
        {10, -5, 0, 10, -5},
    };
    for (const Case& c : cases) {
        CargoHold h = body(6000, 1000, 2, 10);
        h.loaded_mass = 7, h.loaded_volume = 1, h.cargo_damage = 0.5f;
        float v = c.volume, m = c.mass;
        EXPECT_EQ(h.fit(v, m), c.result) << c.volume << " " << c.mass;
        EXPECT_NEAR(v, c.want_volume, 1e-3) << c.volume << " " << c.mass;
        EXPECT_NEAR(m, c.want_mass, 1e-2) << c.volume << " " << c.mass;
        // Result 0 covers both a whole fit and a request that loads nothing, so the request's
        // signs tell them apart.
        if (c.result == 0 && !(c.volume > 0 && c.mass > 0)) {
            EXPECT_FLOAT_EQ(h.loaded_mass, 7);  // the previous load stays
            EXPECT_FLOAT_EQ(h.cargo_damage, 0.5f);
        } else {
            EXPECT_NEAR(h.loaded_mass, c.want_mass, 1e-2);
            EXPECT_FLOAT_EQ(h.cargo_damage, 0);  // a new load starts undamaged
        }
    }
}

TEST(CargoHold, HalfTheVolumeSitsAQuarterOfTheHeightUp) {
    CargoHold h = body(6000, 1000, 2, 10);
    h.floor = T_Vector(0, -1, 1);
    // Volume 10 over area 10 lies 1 deep, putting its centre 0.5 above the floor.
    float v = 10, m = 100;
    h.fit(v, m);
    EXPECT_FLOAT_EQ(h.cargo_centre().z, 1.0f + 0.5f);
    EXPECT_FLOAT_EQ(h.body_centre().z, 1.0f + 1.0f);
}

TEST(CargoHold, AHoldWithoutRoomHoldsNothingAndCountsAsEmpty) {
    const CargoHold holds[] = {body(6000, 1000, 0, 10), body(6000, 1000, 2, 0), body(1000, 1000, 2, 10)};
    for (CargoHold h : holds) {
        EXPECT_FALSE(h.has_room());
        float v = 10, m = 100;
        h.fit(v, m);
        EXPECT_FLOAT_EQ(h.loaded_mass, 0);
        EXPECT_FLOAT_EQ(h.loaded_volume, 0);
        EXPECT_FLOAT_EQ(h.cargo_centre().z, h.floor.z);
    }
}

TEST(CargoHold, ANewBodyKeepsTheCargoDamageAndClearingEmptiesIt) {
    CargoHold h = body(6000, 1000, 2, 10);
    h.cargo_damage = 0.3f;
    h.set_body(500, 3, 10);
    EXPECT_FLOAT_EQ(h.cargo_damage, 0.3f);
    // Worked from the limit, 6000 - 500, not from the earlier capacity of 5000.
    EXPECT_FLOAT_EQ(h.mass_capacity, 5500);
    EXPECT_FLOAT_EQ(h.volume_capacity, 30);
    float v = 1, m = 1;
    h.fit(v, m);
    h.clear();
    EXPECT_EQ(h.body_fitted, 0);
    EXPECT_FLOAT_EQ(h.loaded_mass, 0);
    EXPECT_FLOAT_EQ(h.volume_capacity, 0);
}
