// The four-wheel and leading-axle solvers: suspension lengths and hanging, load seeds, pair planes,
// the ground normal, and which wheels the leading axle searches.
#include "car_fixture.h"
#include "collision/wheel_ground_solver.h"

using namespace collision_test;

namespace {

// A room whose road tree holds the faces given.
struct RoadRoom {
    vrNodeRoom room{"room_001"};
    explicit RoadRoom(std::vector<vrCFace> faces) { add(room, {tree("road_001", {face_event(1, 1, {}, faces)})}); }
};

}  // namespace

// Each test gets a fresh truck on a level 100 by 100 square at height 0. A test either calls
// solve() or spells out the same sequence itself: choose the node, begin_step, set query_root, run
// a solver.
class Solver : public CarEnv {
protected:
    void SetUp() override {
        CarEnv::SetUp();
        car = truck(&flat.room);
    }
    // The inverse is rebuilt with the matrix so the two stay in step. Lifts add up: 0.5 followed
    // by -0.9 leaves the body 0.4 below its start.
    void lift(float dz) {
        car->body_matrix.row[3].z += dz;
        car->body_matrix_inv = carm::inverse(car->body_matrix);
    }
    // A step of the solver as the integrator runs it.
    int solve(vrNode* ground = nullptr) {
        // A node given here stays on the car, so later calls without an argument keep using it.
        if (ground) car->space_node = ground;
        begin_step(*car);
        car->query_root = car->space_node_start;
        return solve_wheel_contacts(*car);
    }
    // Declared before car, so it is destroyed after the car that points at its room.
    RoadRoom flat{{level(-50, -50, 50, 50, 0)}};
    std::unique_ptr<_Car_V> car;
};

TEST_F(Solver, NoWheelTouches) {
    vrNodeRoom empty("room_002");
    // Losing the road takes two steps: the first still counts four wheels though the room has no
    // faces. The checks below therefore hold only after the second.
    EXPECT_EQ(solve(&empty), 4) << "held once on the old planes";
    EXPECT_EQ(solve(&empty), 0);
    for (int i = 0; i < 4; ++i) {
        // With nothing found the raw length reads 1000, while the usable length is cut to hmax.
        EXPECT_FLOAT_EQ(car->susp_length_raw[i], 1000.0f);
        EXPECT_FLOAT_EQ(car->susp_length[i], car->hmax[i]);
        EXPECT_EQ(car->wheel_airborne[i], 1);
        EXPECT_FLOAT_EQ(car->wheel_load[i], 0);
    }
    EXPECT_FLOAT_EQ(car->susp_length_raw_max, 1000.0f);
    expect_near(car->contact_normal_avg, T_Vector(0, 0, 1), 0);
    EXPECT_FLOAT_EQ(car->grip_avg, 0);
    expect_near(car->ground_up, T_Vector(0, 0, 1), 0);
    EXPECT_TRUE(car->all_wheels_airborne && car->some_pair_airborne && car->any_wheel_airborne);
}

TEST_F(Solver, SuspensionWithinItsTravelAndHangingBeyondIt) {
    EXPECT_EQ(solve(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(car->susp_length[i], car->hmin[i]);
        EXPECT_LE(car->susp_length[i], car->hmax[i]);
        EXPECT_EQ(car->wheel_airborne[i], 0);
    }
    EXPECT_EQ(car->all_pairs_planar, 1);
    expect_near(car->ground_up, car->contact_normal_avg, 0, "one plane: the mean normal");

    // Raised beyond the travel: still in contact, but hanging, the load untouched.
    lift(0.5f);
    // An arbitrary marker: any write to the load of a hanging wheel would show in the check below.
    car->wheel_load[0] = 1234;
    EXPECT_EQ(solve(), 4);
    EXPECT_FLOAT_EQ(car->susp_length[0], car->hmax[0]);
    EXPECT_GT(car->susp_length_raw[0], car->hmax[0]);
    // Airborne here means beyond the travel, not out of contact: the same step still returned 4.
    EXPECT_EQ(car->wheel_airborne[0], 1);
    EXPECT_FLOAT_EQ(car->wheel_load[0], 1234);

    // Pushed into the road: held at hmin, the raw length keeps the smaller value.
    lift(-0.9f);
    EXPECT_EQ(solve(), 4);
    EXPECT_FLOAT_EQ(car->susp_length[1], car->hmin[1]);
    EXPECT_LT(car->susp_length_raw[1], car->hmin[1]);
    EXPECT_EQ(car->wheel_airborne[1], 0);
}

TEST_F(Solver, ALandingWheelIsSeededOnItsSecondStepInContact) {
    vrNodeRoom empty("room_002");
    // One empty step would leave the wheels held on their old planes, so two are needed to make
    // them airborne.
    solve(&empty);
    solve(&empty);
    ASSERT_EQ(car->wheel_airborne[2], 1);
    ASSERT_FLOAT_EQ(car->wheel_load[2], 0);
    solve(&flat.room);  // found: a first touch waits
    EXPECT_EQ(car->wheel_airborne[2], 1);
    solve();  // taken: no seed yet, it hung last step
    EXPECT_EQ(car->wheel_airborne[2], 0);
    EXPECT_FLOAT_EQ(car->wheel_load[2], 0);
    solve();
    // The seed is a quarter of the car's weight: a mass of 1000 would give 2450.
    EXPECT_NEAR(car->wheel_load[2], car->mass * 0.25f * 9.8f, 1e-1);
}

TEST_F(Solver, TheGroundNormalFromContactTriangles) {
    // The front axle on a slope rising ahead, the rear axle on the level.
    const float y0 = 0;  // the slope starts between the axles
    // The slope climbs 5 over 50, so its normal and the vertical have a dot product of about
    // 0.995. That is under the 0.999 limit, so a side with one wheel on each face is not planar,
    // while each axle is.
    RoadRoom kink{{level(-50, -50, 50, y0, 0), ground(-50, y0, 50, 50, 0, 5)}};
    solve(&kink.room);
    EXPECT_EQ(solve(), 4);
    EXPECT_EQ(car->pair_planar[1], 1) << "front axle";
    EXPECT_EQ(car->pair_planar[3], 1) << "rear axle";
    EXPECT_EQ(car->pair_planar[0], 0) << "left side";
    T_Vector P[4];
    for (int i = 0; i < 4; ++i) P[i] = car->ground[i].point;
    // Each term is the upward normal of the triangle left when one wheel is dropped, in the order
    // 3, 2, 1, 0. Each is scaled to unit length before adding, so larger triangles weigh no more
    // than smaller ones.
    T_Vector sum = carm::unit(cross(P[2] - P[0], P[1] - P[0])) + carm::unit(cross(P[0] - P[1], P[3] - P[1])) +
                   carm::unit(cross(P[3] - P[2], P[0] - P[2])) + carm::unit(cross(P[1] - P[3], P[2] - P[3]));
    expect_near(car->ground_up, carm::unit(sum), 1e-5f);
}

TEST_F(Solver, PairPlaneTestBounds) {
    // All four records start equal and pass, so each change below tests one condition by itself.
    for (int i = 0; i < 4; ++i) car->ground[i] = Ground{T_Vector(), T_Vector(0, 0, 1), 1, 0, 0, {}};
    EXPECT_EQ(pair_on_one_plane(*car, 1), 1);
    // A unit vector whose dot product with the vertical is 0.999. The limit itself must fail.
    car->ground[1].normal = T_Vector(std::sqrt(1 - 0.999f * 0.999f), 0, 0.999f);
    EXPECT_EQ(pair_on_one_plane(*car, 1), 0) << "normals exactly 0.999 apart";
    car->ground[1].normal = T_Vector(0, 0, 1);
    // The allowed height step grows with the pair's span: for a span of 2 it is about 0.0894.
    // Equality fails, and 0.999 of it passes.
    car->ground[0].point.z = 0.0446804278f * car->pair_span[1];
    EXPECT_EQ(pair_on_one_plane(*car, 1), 0) << "a step exactly the tolerance";
    car->ground[0].point.z *= 0.999f;
    EXPECT_EQ(pair_on_one_plane(*car, 1), 1);
    car->ground[1].contact = 0;
    EXPECT_EQ(pair_on_one_plane(*car, 1), 0);
}

TEST_F(Solver, OnTwoDiagonalWheelsTheGroundNormalIsTheMeanContactNormal) {
    // Ground only under wheels 0 and 3, a little tilted.
    const T_Vector p0 = probe_of(*car, 0), p3 = probe_of(*car, 3);
    // Each patch is 0.6 wide and centred on its wheel's probe, leaving wheels 1 and 2 without
    // ground.
    RoadRoom diagonal{{ground(p0.x - 0.3f, p0.y - 0.3f, p0.x + 0.3f, p0.y + 0.3f, -0.05f, 0.05f),
                     ground(p3.x - 0.3f, p3.y - 0.3f, p3.x + 0.3f, p3.y + 0.3f, -0.05f, 0.05f)}};
    // The second pass reuses the car, so the leading-axle solver starts from the state the first
    // pass left.
    for (int leading = 0; leading < 2; ++leading) {
        car->space_node = &diagonal.room;
        // Several steps are run because a wheel that loses its ground is held for one step.
        for (int step = 0; step < 3; ++step) {
            begin_step(*car);
            car->query_root = car->space_node_start;
            if (leading) solve_wheel_contacts_leading(*car);
            else solve_wheel_contacts(*car);
        }
        EXPECT_TRUE(car->ground[0].contact && car->ground[3].contact && !car->ground[1].contact &&
                    !car->ground[2].contact)
            << leading;
        // Wheels 0 and 3 leave one contact on each axle and each side, so no pair has lost both.
        EXPECT_EQ(car->some_pair_airborne, 0);
        // Checked separately because the comparison below would also pass if both vectors were
        // zero.
        EXPECT_NEAR(carm::len(car->ground_up), 1, 1e-5) << (leading ? "leading axle: not the zero vector" : "");
        expect_near(car->ground_up, car->contact_normal_avg, 1e-6f);
    }
}

TEST_F(Solver, NormalsThatCancelLeaveTheGroundLevel) {
    // Opposite normals can add up to zero, which has no direction to normalise; the mean must then
    // be exactly vertical.
    ScriptedGround walls({T_Vector(1, 0, 0), T_Vector(-1, 0, 0)});
    // A first touch waits a step and only one step is run here, so contact is set beforehand.
    for (int i = 0; i < 4; ++i) car->ground[i].contact = 1;
    car->space_node = &walls;
    begin_step(*car);
    car->query_root = &walls;
    solve_wheel_contacts(*car);
    expect_near(car->contact_normal_avg, T_Vector(0, 0, 1), 0);
    EXPECT_NEAR(carm::len(car->ground_up), 1, 1e-5);
}

TEST_F(Solver, TheLeadingAxleSearchesAndTheTrailingWheelsFollowItsPlanes) {
    CountingNode counting(&flat.room);
    auto searched = [&](std::vector<int> wheels_expected) {
        counting.segments.clear();
        car->space_node = &counting;
        begin_step(*car);
        car->query_root = &counting;
        solve_wheel_contacts_leading(*car);
        // Each searched wheel asks twice: the trace and one search that finds the road.
        std::vector<int> wheels;
        // Starting at 1 and stepping by 2 takes the second query of each pair: eight segments give
        // indexes 1, 3, 5 and 7. A segment is matched to a wheel by the x and y of its start.
        for (size_t k = 1; k < counting.segments.size(); k += 2)
            for (int i = 0; i < 4; ++i)
                if (std::fabs(counting.segments[k].first.x - carm::point_through(car->body_matrix, car->wheel_points[i]).x) <
                        1e-3f &&
                    std::fabs(counting.segments[k].first.y - carm::point_through(car->body_matrix, car->wheel_points[i]).y) <
                        1e-3f)
                    wheels.push_back(i);
        // Comparing whole vectors also checks the order of the searches and that no wheel is
        // searched twice.
        EXPECT_EQ(wheels, wheels_expected);
    };
    car->speed_forward = 5;
    searched({0, 1, 2, 3});  // the sides were not known to be on one plane yet
    searched({0, 1});
    // These wheels were not searched in the last step, so their contact points come from extending
    // the front wheels' plane beneath them.
    for (int t : {2, 3}) {
        const T_Vector below = carm::point_through(car->body_matrix, car->wheel_points[t]);
        EXPECT_NEAR(car->ground[t].point.x, below.x, 1e-4);
        EXPECT_NEAR(car->ground[t].point.y, below.y, 1e-4);
        EXPECT_NEAR(car->ground[t].point.z, 0, 1e-4) << "on the front wheel's plane";
    }
    // Standing still counts as forward, so the front axle keeps leading; only a negative speed
    // hands the search to the rear.
    car->speed_forward = 0;
    searched({0, 1});
    car->speed_forward = -2;
    searched({2, 3});
    // The mean takes in all four points, including those of the wheels that only followed.
    EXPECT_NEAR(carm::len(car->contact_point_avg - (car->ground[0].point + car->ground[1].point + car->ground[2].point +
                                                     car->ground[3].point) * 0.25f),
                0, 1e-4);

    // No wheel touches: the mean contact point is the zero vector.
    vrNodeRoom empty("room_002");
    car->space_node = &empty;
    for (int step = 0; step < 3; ++step) {
        begin_step(*car);
        car->query_root = &empty;
        // The count depends on whether wheels are still held, so only a negative result is ruled
        // out.
        EXPECT_GE(solve_wheel_contacts_leading(*car), 0);
    }
    expect_near(car->contact_point_avg, T_Vector(), 0);
    expect_near(car->contact_normal_avg, T_Vector(0, 0, 1), 0);
}
