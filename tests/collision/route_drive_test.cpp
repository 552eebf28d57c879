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

// Both integrators: the full one (HIFI 3) and the low-fidelity one (HIFI 1).
class RouteLap : public RouteDrive, public ::testing::WithParamInterface<int> {};

TEST_P(RouteLap, LapsTheCircuitOnTheCarriageway) {
    route_drive::Drive drive(GetParam());
    const _Car_V& car = drive.car();
    float low = 1e9f, high = -1e9f, shortest = 1e9f, sideways = 0;
    int off_road = 0, hanging = 0, in_parts = 0, in_parts_set_up = 0;
    // A lap of about 2.8 km at 50 km/h, from a standing start.
    while (drive.time() < 220.0) {
        const T_Vector heading = car.forward_axis;
        drive.step();
        const route_drive::Report r = drive.report();
        // The low-fidelity truck never slides: its velocity lies along the heading it started the step with.
        if (GetParam() < 2 && r.touching)
            sideways = std::max(sideways, float((car.velocity - heading * dot(car.velocity, heading)).length()));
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
    EXPECT_GT(high - low, 0.8 * drive.road_rise()) << "the climb of the circuit";
    if (GetParam() >= 2) {
        EXPECT_EQ(hanging, 0);
        // The shortest suspension of a wheel on the ground: the body rides on its springs.
        EXPECT_GE(shortest, car.hmin[0]);
    } else {
        // The low-fidelity body sits at its ride height over the contact plane, not on springs: over
        // a crest a trailing wheel may lose the road for a step, and a wheel may reach a little past
        // its stop.
        EXPECT_LT(hanging, 4 * 11000 / 100);
        EXPECT_GE(shortest, car.hmin[0] - 0.01f);
    }
    EXPECT_GT(in_parts, 0) << "the drive passes through world parts";
    EXPECT_EQ(in_parts_set_up, in_parts) << "the rooms of a world part find their trees as the part arrives";
    // The centre line's rooms in turn, and into the first ones again.
    std::vector<std::string> order = drive.centre_line_rooms();
    const size_t lap = order.size() - 1;
    while (order.size() < drive.rooms().size()) order.push_back(order[order.size() - lap]);
    order.resize(drive.rooms().size());
    EXPECT_EQ(drive.rooms(), order) << "through the doors in turn";
    EXPECT_LT(sideways, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Fidelity, RouteLap, ::testing::Values(1, 3));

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
