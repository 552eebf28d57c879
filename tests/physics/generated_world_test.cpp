// The world generator's truck.ini and technical data load clean, and its truck drives on flat ground.
#include <filesystem>

#include "generated_world.h"
#include "physics_env.h"
#include "tools/worldgen/worldgen.h"

using GeneratedTruck = PhysicsEnv;

TEST_F(GeneratedTruck, LoadsCleanAndDrives) {
    test_world::copy_default_world(".");
    try {
        LoadGameConfig();
        LoadTechGeometry("TECH%d");
    } catch (const platform::ProcessExit&) {
        FAIL() << last_fatal_text();
    }
    ASSERT_GE(tech_model_count, 1);
    ASSERT_EQ(last_fatal_text(), "");

    _Car_V car(nullptr, T_Matrix(), car_settings.tech_number);
    car.set_mode(3);
    EXPECT_GE(car.gear_top, 2);
    car.input.throttle_key = 1;
    int highest = 1;
    for (int f = 0; f < 750; ++f) {
        sim_time::tick();
        car.run();
        highest = std::max(highest, int(car.gear));
        ASSERT_EQ(car.parked, 0) << f;
    }
    EXPECT_GE(highest, 3);
    EXPECT_GT(car.speed_forward, 5.0f);
    EXPECT_GT(car.odometer, 20.0);
}
