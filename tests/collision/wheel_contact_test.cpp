// One wheel's contact over steps: its searches, first touch, hold and loss, the partner's plane over
// a crate, an unreachable probe, surfaces kept by value, and the water under a wading truck.
#include "car_fixture.h"
#include "collision/contact_queries.h"
#include "collision/wheel_contact_step.h"

using namespace collision_test;
using carm::point_through;

namespace {

// room_001: a level road of asphalt at z = 0 for x < 0.5, and beside it a crate in the object tree
// whose top is at crate_top.
struct Yard {
    // The room is a member, so the scene goes when the `Yard` does. A truck whose `query_root`
    // points here must be given another root before it queries again.
    vrNodeRoom room{"room_001"};
    // The crate's top spans x from 0.5 to 50 whatever `road_reach` is. At the default the two
    // faces only meet at x = 0.5; with 50 the road also runs beneath or level with the crate.
    explicit Yard(float crate_top, float road_reach = 0.5f) {
        add(room, {tree("road_001", {face_event(1, 1, {}, {level(-50, -50, road_reach, 50, 0)})}),
                   tree("obj_001", {face_event(0, 0, {}, {level(0.5f, -50, 50, 50, crate_top)})})});
    }
};

}  // namespace

class WheelStep : public CarEnv {
protected:
    // The tests start from a truck already standing on the road, with a contact to hold, lose or
    // copy. The assertion stops a test whose starting state is wrong.
    void SetUp() override {
        CarEnv::SetUp();
        car = truck(&field.room);
        ASSERT_EQ(car->ground[0].contact, 1);
    }
    // Moves the truck (with its previous pose) by an offset, as a step that starts there.
    void move_by(const T_Vector& d) {
        // The inverse is recomputed before `begin_step`, so that the pose and its inverse agree
        // when the step starts.
        car->body_matrix.row[3] += d;
        car->body_matrix_inv = carm::inverse(car->body_matrix);
        begin_step(*car);
    }
    // Declared before `car`, so it is destroyed after it and the room outlives the truck that
    // refers to it.
    Yard field{0, 50};  // road everywhere
    std::unique_ptr<_Car_V> car;
};

// `second` marks a state that waits for one more step, and `contact` tells which one. With
// `contact` 0 it is a touch not yet taken; when a standing contact is lost it marks the one step
// of holding. The calls must run in this order, since each starts from the state the last one
// left.
TEST_F(WheelStep, ATouchWaitsAStepAndALossIsHeldForOne) {
    car->ground[0] = Ground{};
    begin_step(*car);
    EXPECT_EQ(wheel_contact_step(*car, 0, probe_of(*car, 0)), 0) << "first touch";
    EXPECT_EQ(car->ground[0].contact, 0);
    EXPECT_EQ(car->ground[0].second, 1);
    begin_step(*car);
    EXPECT_EQ(wheel_contact_step(*car, 0, probe_of(*car, 0)), 1) << "seen again: taken";
    EXPECT_EQ(car->ground[0].contact, 1);
    EXPECT_EQ(car->ground[0].second, 0);
    EXPECT_EQ(car->ground[0].surface.type, 1);
    EXPECT_NEAR(car->ground[0].point.z, 0, 1e-4);
    const float grip = car->friction_share[0];

    // Over the edge of the world: held once on the old plane, then dropped.
    move_by(T_Vector(500, 0, 0));
    // An arbitrary mark: had the surface response run during the held step, it would have written
    // its own grip over it.
    car->friction_share[0] = 0.321f;
    EXPECT_EQ(wheel_contact_step(*car, 0, probe_of(*car, 0)), 1);
    EXPECT_EQ(car->ground[0].second, 1);
    EXPECT_NEAR(car->ground[0].point.z, 0, 1e-4) << "the point stays on the old plane";
    EXPECT_NEAR(car->ground[0].point.x, probe_of(*car, 0).x, 1e-3) << "below the probe";
    EXPECT_FLOAT_EQ(car->friction_share[0], 0.321f) << "no surface response while held";
    begin_step(*car);
    EXPECT_EQ(wheel_contact_step(*car, 0, probe_of(*car, 0)), 0);
    EXPECT_EQ(car->ground[0].contact, 0);
    EXPECT_EQ(car->ground[0].surface.present, 0);
    (void)grip;

    // A pending touch that sees nothing goes back to the air.
    car->ground[0].second = 1;
    EXPECT_EQ(wheel_contact_step(*car, 0, probe_of(*car, 0)), 0);
    EXPECT_EQ(car->ground[0].second, 0);
}

// The node answers 0 to every query, so each search is tried in turn and its segment kept. Search
// k starts k * k radii above the probe along the body's up axis and ends twice that below it; with
// a radius of 0.5 the third would run from 4.5 above to 9 below.
TEST_F(WheelStep, SearchesOneFourAndNineLengthsUpAndTwiceAsFarDown) {
    CountingNode nothing(nullptr);
    car->query_root = &nothing;
    car->plane_speed = 0;
    const T_Vector probe = probe_of(*car, 2);
    EXPECT_EQ(wheel_contact_step(*car, 2, probe), 1) << "held on the old plane";
    ASSERT_EQ(nothing.segments.size(), 4u) << "a trace, then three searches";
    const float r = car->wheel_radius[2];
    const T_Vector up = car->body_matrix.row[2];
    for (int k = 1; k <= 3; ++k) {
        const auto& [a, b] = nothing.segments[size_t(k)];
        EXPECT_NEAR(dot(a - probe, up), float(k * k) * r, 1e-4) << k;
        EXPECT_NEAR(dot(probe - b, up), 2.0f * float(k * k) * r, 1e-4) << k;
    }
}

TEST_F(WheelStep, AProbeThatCannotBeReachedIsInTheAir) {
    // Answers every query with a contact, the trace to the probe included. The result is 2, apart
    // from the plain 0 of a wheel that finds no ground, and the point is set to the probe itself.
    SpyNode wall(HIT_CONTACT);
    car->query_root = &wall;
    const T_Vector probe = probe_of(*car, 1);
    EXPECT_EQ(wheel_contact_step(*car, 1, probe), 2);
    EXPECT_EQ(car->ground[1].contact, 0);
    EXPECT_EQ(car->ground[1].second, 0);
    expect_near(car->ground[1].point, probe);
}

// Wheel 0 is the partner of wheel 1. Its plane is taken only when it touches and the crate stands
// above that plane: a top at 0.3 qualifies, tops at 0 and -0.2 do not. In the other cases wheel 1
// holds its old contact, so the call returns 1 either way and `second` tells them apart.
TEST_F(WheelStep, AWheelOverACrateTakesItsPartnersRoadPlane) {
    car->input.road_wall_collision = 1;
    struct Case {
        float crate_top;
        bool partner_touches;
        bool takes_plane;
    };
    for (const Case& c : {Case{0.3f, true, true}, Case{0.0f, true, false}, Case{-0.2f, true, false},
                          Case{0.3f, false, false}}) {
        Yard yard(c.crate_top);
        car->query_root = &yard.room;
        car->ground[1] = car->ground[0];  // wheel 1 stood on the road last step
        car->ground[0].contact = c.partner_touches;
        // Set after the copy to wheel 1, and different from the road's type 1. In the first case
        // wheel 1 still has type 1, so finding 5 proves the surface came from the partner.
        car->ground[0].surface.type = 5;
        begin_step(*car);
        const T_Vector probe = probe_of(*car, 1);
        EXPECT_EQ(wheel_contact_step(*car, 1, probe), 1) << c.crate_top;
        if (c.takes_plane) {
            EXPECT_EQ(car->ground[1].second, 0) << c.crate_top;
            EXPECT_EQ(car->ground[1].surface.type, 5) << "the partner's surface";
            EXPECT_NEAR(car->ground[1].point.z, 0, 1e-4) << "on the partner's plane, not the crate";
            EXPECT_NEAR(car->ground[1].point.x, probe.x, 1e-3) << "straight below the search";
        } else {
            EXPECT_EQ(car->ground[1].second, 1) << c.crate_top << ": the search gave up, the old contact is held";
        }
        // The next pass copies wheel 0's ground to wheel 1 as its old contact, so a contact
        // switched off by a case must be put back.
        car->ground[0].contact = 1;
    }
}

TEST_F(WheelStep, ASurfaceOutlivesThePartOfTheSceneThatReportedIt) {
    auto part = std::make_unique<Yard>(0, 50);
    car->query_root = &part->room;
    begin_step(*car);
    ASSERT_EQ(wheel_contact_step(*car, 3, probe_of(*car, 3)), 1);
    part.reset();  // the loader drops the part
    // With no root left, the checks and `medium_step` below can rest only on what the wheel's own
    // ground kept.
    car->query_root = nullptr;
    EXPECT_EQ(car->ground[3].surface.present, 1);
    EXPECT_EQ(car->ground[3].surface.kind, 1);
    EXPECT_EQ(car->ground[3].surface.type, 1);
    begin_step(*car);
    medium_step(*car);  // reads the surfaces of the last contacts
    EXPECT_EQ(car->submerged, 0);
}

// Immersion is half the depth, kept between 0 and 1, and counts only over surface types 4 and 7
// here. Gravity is 9.8 * (1 - 0.8 * immersion): a depth of 1 gives 0.5 and 5.88, a depth of 2
// gives 1 and 1.96. Drag follows it too, 5 * 0.5 * 1000 * 5 = 12500 at half immersion.
TEST_F(WheelStep, WaterUnderAWadingTruck) {
    struct Case {
        const char* what;
        int type;
        float depth;  // of the low reference point under z = 0
        bool viewer;
        float gravity;
        float immersion;
        bool recovery;
    };
    const Case cases[] = {
        {"a metre in a basin", 4, 1.0f, false, -5.88f, 0.5f, false},
        {"two metres", 7, 2.0f, false, -1.96f, 1.0f, false},
        {"above the water", 4, -0.5f, false, -9.8f, 0, false},
        {"asphalt below z = 0", 1, 1.0f, false, -9.8f, 0, false},
        {"the viewer's truck deep in", 4, 3.5f, true, -1.96f, 1.0f, true},
        {"another truck deep in", 4, 3.5f, false, -1.96f, 1.0f, false},
    };
    // The low reference point lies midway between wheel points 0 and 2, lowered by the middle of
    // the suspension travel plus the wheel radius.
    const float drop = (car->hmin[0] + car->hmax[0]) * 0.5f + car->rwheel;
    const T_Vector low = (car->wheel_points[0] + car->wheel_points[2]) * 0.5f - T_Vector(0, 0, drop);
    for (const Case& c : cases) {
        for (int w = 0; w < 4; ++w) car->ground[w].surface = WheelSurface{1, 1, c.type, 0, {}};
        // Cleared on each pass, because the viewer's deep case sets it and the next case expects
        // 0.
        car->parked = 0;
        car->input.attached_to_viewer = c.viewer;
        // Moves by the difference between the wanted and the present height, so cases do not add
        // up: from a depth of 1 to a depth of 2 the truck sinks by 1 more.
        car->body_matrix.row[3].z += -c.depth - point_through(car->body_matrix, low).z;
        car->velocity = T_Vector(0, 5, 0);
        car->angular_velocity = T_Vector(0, 0, 1);
        // Set by hand to match the velocity of 5 along y; the expected drag uses both.
        car->plane_speed = 5;
        medium_step(*car);
        EXPECT_NEAR(car->gravity.z, c.gravity, 1e-4) << c.what;
        EXPECT_FLOAT_EQ(car->gravity_copy.z, car->gravity.z) << c.what;
        EXPECT_EQ(car->submerged, c.immersion > 0) << c.what;
        EXPECT_NEAR(car->extra_force.y, -5.0f * c.immersion * 1000.0f * 5.0f, 1e-1) << c.what;
        EXPECT_NEAR(car->extra_torque.z, -c.immersion * 100.0f, 1e-3) << c.what;
        EXPECT_EQ(car->parked, c.recovery ? 1 : 0) << c.what << ": needs recovery";
    }
}
