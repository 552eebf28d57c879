// The generator's truck driven round the generated circuit on its own ground: a lap on the
// carriageway, climbing, through every room's doors in turn, never sinking into the road, never in
// water, and standing still when braked on the steepest climb.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "physics/car_v.h"
#include "scene/node_room.h"
#include "scene_fixture.h"
#include "tools/route_drive/route_drive.h"
#include "tools/worldgen/worldgen.h"

using namespace collision_test;

namespace {

// The default world, written once into a scratch folder that the drives run in.
class RouteDrive : public FatalCatcher {
protected:
    static void SetUpTestSuite() {
        folder() = std::filesystem::temp_directory_path() / ("haulway-route-drive-" + std::to_string(::getpid()));
        worldgen::generate_world(folder());
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }
    void SetUp() override {
        FatalCatcher::SetUp();
        std::filesystem::current_path(folder());
    }
    static std::filesystem::path& folder() {
        static std::filesystem::path path;
        return path;
    }
};

bool finite(const T_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

TEST_F(RouteDrive, LapsTheCircuitOnTheCarriageway) {
    route_drive::Drive drive(3);
    const _Car_V& car = drive.car();
    float low = 1e9f, high = -1e9f, shortest = 1e9f;
    int off_road = 0, hanging = 0, in_parts = 0, in_parts_set_up = 0;
    // A lap of about 2.8 km at 50 km/h, from a standing start.
    while (drive.time() < 220.0) {
        drive.step();
        const route_drive::Report r = drive.report();
        ASSERT_TRUE(finite(r.position) && finite(car.velocity) && finite(car.angular_velocity)) << r.time;
        ASSERT_FALSE(r.submerged) << r.time << ": the medium step switched on";
        ASSERT_EQ(car.parked, 0) << r.time;
        for (int i = 0; i < 4; ++i) {
            if (car.ground[i].contact && r.surface[i] != 1) ++off_road;
            hanging += r.hanging[i];
        }
        if (r.touching) shortest = std::min(shortest, r.ride);
        low = std::min(low, r.position.z);
        high = std::max(high, r.position.z);
        if (drive.in_world_part(car.space_node)) {
            ++in_parts;
            in_parts_set_up += static_cast<vrNodeRoom*>(car.space_node)->collisionTrees.found ? 1 : 0;
        }
    }
    const route_drive::Report r = drive.report();
    EXPECT_GT(r.progress, drive.lap_length()) << "a whole lap";
    EXPECT_EQ(off_road, 0) << "every wheel on the carriageway (surface type 1)";
    EXPECT_EQ(hanging, 0);
    EXPECT_GT(high - low, 0.8 * drive.road_rise()) << "the climb of the circuit";
    // The shortest suspension of a wheel on the ground: the body rides on its springs.
    EXPECT_GE(shortest, car.hmin[0]);
    EXPECT_GT(in_parts, 0) << "the drive passes through world parts";
    EXPECT_EQ(in_parts_set_up, in_parts) << "the rooms of a world part find their trees as the part arrives";
    // The centre line's rooms in turn, and into the first ones again.
    std::vector<std::string> order = drive.centre_line_rooms();
    const size_t lap = order.size() - 1;
    while (order.size() < drive.rooms().size()) order.push_back(order[order.size() - lap]);
    order.resize(drive.rooms().size());
    EXPECT_EQ(drive.rooms(), order) << "through the doors in turn";
}

TEST_F(RouteDrive, TheOtherBodyPlacingAndSeveralTrucksStayNumbers) {
    route_drive::Drive drive(2, 3);
    while (drive.time() < 60.0) {
        drive.step();
        for (int k = 0; k < drive.trucks(); ++k)
            ASSERT_TRUE(finite(drive.car(k).body_matrix.row[3]) && finite(drive.car(k).velocity)) << k;
    }
    for (int k = 0; k < drive.trucks(); ++k) EXPECT_GT(drive.report(k).progress, 100.0) << k;
}

TEST_F(RouteDrive, BrakedOnTheSteepestClimbItStaysPut) {
    route_drive::Drive drive(3);
    double grade = 0;
    const double at = drive.steepest_climb(&grade);
    EXPECT_GT(grade, 0.02);
    while (drive.report().progress < at) {
        drive.step();
        ASSERT_LT(drive.time(), 200.0);
    }
    drive.braking = true;
    const double braked = drive.time();
    while (drive.time() < braked + 5.0) drive.step();
    EXPECT_NEAR(drive.report().speed_kmh, 0, 0.1) << "stopped within five seconds";
    const T_Vector held = drive.report().position;
    while (drive.time() < braked + 15.0) drive.step();
    EXPECT_LT((drive.report().position - held).length(), 0.01) << "less than a centimetre in ten seconds";
}
