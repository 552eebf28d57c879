// The world generator's truck.ini and technical data load clean, and its truck drives on flat ground.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "generated_world.h"
#include "physics_env.h"
#include "tools/worldgen/config_files.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_model.h"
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

// The bounds on the technical data's numbers leave every make of the generated world, with both of
// its geometries, and every loose cargo kind as they are: each loads without a refusal.
TEST_F(GeneratedTruck, EveryMakeAndCargoKindLoadsWithinTheBounds) {
    std::ifstream in(test_world::default_world_folder() / worldgen::kTechFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const platform::ProfileData tech(text.str());
    int makes = 1;
    for (int n = 1; n <= makes; ++n) {
        SCOPED_TRACE(n);
        ResetTechTables();
        ini = truck_fixture::truck_ini(worldgen::kTechFileName);
        ini.set("CAR", "tech_number", std::to_string(n));
        try {
            LoadGameConfig(platform::ProfileData(ini.text()), tech);
            const IniSource from(tech, car_settings.tch_path);
            LoadTechGeometry("TECH%d", from);
            LoadTechGeometry("TECH%dL", from);
        } catch (const platform::ProcessExit&) {
            FAIL() << last_fatal_text();
        }
        makes = tech_model_count;
        EXPECT_EQ(car_settings.tech_number, n - 1);
        EXPECT_EQ(trash_box_count, int(worldgen::trash_kinds().size()));
    }
    EXPECT_EQ(makes, int(worldgen::truck_makes().size()));
}
