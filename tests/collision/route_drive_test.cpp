// The generator's truck driven round the generated circuit on its own ground: a lap on the
// carriageway, climbing, through every room's doors in turn, never sinking into the road, never in
// water, and standing still when braked on the steepest climb.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "collision/contact_queries.h"
#include "collision/trash_box.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/node_room.h"
#include "scene_fixture.h"
#include "tools/route_drive/route_drive.h"
#include "generated_world.h"

using namespace collision_test;

namespace {

// The default world, written once into a scratch folder that the drives run in.
class RouteDrive : public FatalCatcher {
protected:
    static void SetUpTestSuite() {
        folder() = std::filesystem::temp_directory_path() / ("haulway-route-drive-" + std::to_string(::getpid()));
        test_world::copy_default_world(folder());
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
    // The shortest suspension of a wheel on the ground: the body rides on its springs (the full
    // step) or at its ride height over the contact plane (the low-fidelity one), and the bump stops
    // hold it up where the road bends faster than the body eases to its slope (it went 6 mm past).
    EXPECT_GE(shortest, car.hmin[0] - 1e-4f);
    if (GetParam() >= 2) {
        EXPECT_EQ(hanging, 0);
    } else {
        // Over a crest a trailing wheel of the low-fidelity truck may lose the road for a step.
        EXPECT_LT(hanging, 4 * 11000 / 100);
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

namespace {

// Steps until every box sleeps, or the time is up; answers whether they all sleep.
bool until_asleep(route_drive::Drive& drive, double seconds) {
    const double end = drive.time() + seconds;
    while (drive.time() < end) {
        drive.step();
        if (drive.boxes_asleep()) return true;
    }
    return false;
}

}  // namespace

TEST_F(RouteDrive, TrashBoxesDroppedOnTheStartStraightComeToRest) {
    route_drive::Drive drive(3);
    drive.braking = true;
    drive.drop_boxes(20);
    ASSERT_EQ(drive.boxes(), 20);
    ASSERT_TRUE(until_asleep(drive, 60.0)) << "still moving after a minute";
    for (int k = 0; k < drive.boxes(); ++k) {
        const route_drive::BoxReport r = drive.box_report(k);
        SCOPED_TRACE(k);
        EXPECT_TRUE(finite(r.position));
        EXPECT_LE(r.sink, 0.01f);
        EXPECT_TRUE(r.resting);
        EXPECT_TRUE(r.asleep);
        EXPECT_LE(r.v2, 0.03f);
        EXPECT_LE(r.w2, 0.03f);
        // On the road where it was dropped, not thrown off it.
        const T_Vector dropped = drive.on_start_straight(20.0f + 3.0f * float(k / 3), 2.5f * float(k % 3 - 1));
        EXPECT_LT(std::hypot(r.position.x - dropped.x, r.position.y - dropped.y), 1.5f);
    }
}

TEST_F(RouteDrive, BoxesMadeInOnePlaceStayNumbers) {
    // Pairs of boxes made inside each other meet on every pass; their impulses must not spin them
    // up until they are no numbers.
    route_drive::Drive drive(3);
    drive.braking = true;
    for (int k = 0; k < 12; ++k)
        drive.drop_box(k % 3, drive.on_start_straight(20.0f + 6.0f * float(k / 6), 2.5f * float(k % 3 - 1)) +
                                  T_Vector(0, 0, 2));
    for (int n = 0; n < 500; ++n) {
        drive.step();
        for (int k = 0; k < drive.boxes(); ++k) {
            const _TrashBox& b = drive.box(k);
            ASSERT_TRUE(finite(b.velocity) && finite(b.angular_velocity) && finite(b.matrix.row[3])) << n << " " << k;
        }
    }
}

TEST_F(RouteDrive, ABoxDroppedOnThePileWakesAndPushesIt) {
    route_drive::Drive drive(3);
    drive.braking = true;
    const T_Vector foot = drive.on_start_straight(25.0f, 0);
    drive.drop_box(0, foot + T_Vector(0, 0, 0.1f));
    ASSERT_TRUE(until_asleep(drive, 20.0));
    const T_Vector rested = drive.box_report(0).position;
    // A second crate falls on its edge from 3 m.
    drive.drop_box(0, foot + T_Vector(0.5f, 0.3f, 3.0f));
    bool woke = false;
    for (int n = 0; n < 200 && !woke; ++n) {
        drive.step();
        woke = drive.box(0).task_running != 0;
    }
    EXPECT_TRUE(woke);
    ASSERT_TRUE(until_asleep(drive, 30.0));
    const route_drive::BoxReport below = drive.box_report(0), above = drive.box_report(1);
    EXPECT_GT((below.position - rested).length(), 0.001) << "pushed";
    EXPECT_LE(below.sink, 0.01f);
    EXPECT_LE(above.sink, 0.01f);
    EXPECT_TRUE(below.resting && above.resting);
}

TEST_F(RouteDrive, ATruckShapedBoxSentAtAGuardRailStopsOnTheRoadSide) {
    route_drive::Drive drive(3, 2);  // every world part in place
    drive.braking = true;
    // The first rail beside the road going round from the start: a steep face across a level
    // segment from the centre line out to the side, a metre above the road.
    vrNode* room = drive.car().space_node;
    T_Vector prev = drive.on_start_straight(0, 0), rail, normal, from;
    bool found = false;
    for (float s = 0; s < drive.lap_length() && !found; s += 4) {
        const T_Vector c = drive.on_start_straight(s, 0);
        if (vrNode* moved = FindTreeCollision(room, prev, c)) room = moved;
        prev = c;
        for (float side : {-1.0f, 1.0f}) {
            const T_Vector out = drive.on_start_straight(s, side * 20.0f);
            vrCollision rec;
            if (!WalkTreeForContact2(room, c + T_Vector(0, 0, 1), out + T_Vector(0, 0, 1), rec, 0)) continue;
            if (std::fabs(rec.contactNormal.z) > 0.3f || (rec.contactPoint - c).length() < 5) continue;
            rail = rec.contactPoint, normal = rec.contactNormal, from = c, found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "no guard rail beside the road";

    // A box of the truck's corner marks and planes, its nose 4 m from the rail at 50 km/h.
    const Carv_Tech& tech = carv_tech[car_settings.tech_number];
    T_Vector ahead = rail - from;
    ahead.z = 0;
    ahead = ahead * (1.0f / float(ahead.length()));
    T_Matrix at;
    at.row[0] = T_Vector(ahead.y, -ahead.x, 0);
    at.row[1] = ahead;
    at.row[2] = T_Vector(0, 0, 1);
    at.row[3] = rail - ahead * 9.0f;
    at.row[3].z = from.z + 1.5f;
    std::unique_ptr<_MovingBox> box(_MovingBox::construct_sender("truck_box", at, room, 4.0f, 0.3f, 0.5f));
    box->init_motion(tech.mass, tech.I);
    // The marks are in the model's frame; the points are the body's.
    for (int i = 0; i < tech.corner_mark_count; ++i)
        box->add_col_point(0, carm::point_through(tech.com_matrix_inv, tech.corner_marks[i]));
    box->plane_count = tech.collision_plane_count;
    for (int i = 0; i < box->plane_count; ++i) box->set_plane(i, tech.collision_planes[i]);
    box->body_to_node = tech.com_matrix;
    box->node_to_body = tech.com_matrix_inv;
    box->compute_plane_extents();
    box->set_collision_flag(2);
    box->clear_collision_flag(1);
    box->drop_to_ground();
    box->set_velocity(ahead * (50 / 3.6f));
    box->save_previous();
    box->get_state();
    for (int n = 0; n < 150; ++n) {
        sim_time::tick();
        box->save_previous();
        box->integrate(0);
        box->step_rotation = box->angular_velocity * 0.02f;
        box->move_frame();
        box->run();
        ASSERT_TRUE(finite(box->velocity) && finite(box->matrix.row[3])) << n;
    }
    // Every corner on the road side of the rail.
    for (int i = 0; i < box->active_count(); ++i) {
        const T_Vector c = carm::point_through(box->matrix, box->active_points()[i]);
        EXPECT_GT(dot(c - rail, normal), -0.05f) << "corner " << i;
    }
    EXPECT_LT(dot(box->velocity, ahead), 1.0f) << "stopped by the rail";
}
