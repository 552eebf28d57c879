// Grip, drag, bumps and skids of the road surfaces, and surfaces read from event records.
#include <cmath>
#include <cstring>

#include "car_fixture.h"
#include "scene/node_test.h"

using namespace collision_test;

namespace {

// Builds a present road-kind surface without an event record. At most two values are copied, since
// `s.values` is filled only for i < 2, while `count` keeps the full length of the list.
WheelSurface road(int32_t type, std::vector<float> values = {}) {
    WheelSurface s;
    s.present = 1;
    s.kind = kRoadSurfaceKind;
    s.type = type;
    s.count = int32_t(values.size());
    for (size_t i = 0; i < values.size() && i < 2; ++i) s.values[i] = values[i];
    return s;
}

}  // namespace

class Surface : public CarEnv {
protected:
    // The truck gets no scene, so the wheel inputs are set by hand. Every wheel rolls along +y at
    // 8 under a load of 20000, which is why drag shows up as a negative `surface_force.y` in the
    // tests.
    void SetUp() override {
        CarEnv::SetUp();
        car = truck(nullptr);
        for (int w = 0; w < 4; ++w) {
            car->wheel_load[w] = 20000;
            car->wheel_speed[w] = 8;
            car->wheel_vel_dir[w] = T_Vector(0, 1, 0);
            car->wheel_grip_factor[w] = 1;
            car->wheel_airborne[w] = 0;
        }
        car->speed_abs = 8;
    }
    // Returns whatever `friction_share` holds after the call. If `apply_surface` writes no grip,
    // the earlier value comes back, and the no-record check relies on that.
    float grip(const WheelSurface& s, int w = 0) {
        apply_surface(*car, w, s);
        return car->friction_share[w];
    }
    std::unique_ptr<_Car_V> car;
};

// Expected grips are a factor times 1.4: dry asphalt gives 0.6 * 1.4 = 0.84. In the wet an
// override of 0.9 is scaled on hard ground, 0.9 * 0.6 * 1.4 = 0.756, but taken whole on loose
// ground, 0.9 * 1.4 = 1.26.
TEST_F(Surface, GripByTypeWetnessAndOverrides) {
    struct Case {
        const char* what;
        WheelSurface surface;
        int wet;
        float grip;
    };
    const float f = 1.4f;  // friction_coeff
    const Case cases[] = {
        {"asphalt, dry", road(1), 0, 0.6f * f},
        {"asphalt, wet", road(1), 1, 0.5f * f},
        {"concrete, wet", road(5), 1, 0.2f * f},
        {"hard surface override, wet: scaled", road(5, {0.9f, 0.05f}), 1, 0.9f * 0.6f * f},
        {"loose override, wet: as given", road(2, {0.9f, 0.05f}), 1, 0.9f * f},
        {"override of the grip alone", road(1, {0.7f}), 0, 0.7f * f},
        {"a grip override that is no number: the table", road(1, {NAN, 0.05f}), 0, 0.6f * f},
        {"another kind of record", WheelSurface{1, 0, 1, 0, {}}, 0, 0.5f * f},
        {"a type beyond the table", road(9), 1, 0.3f * f},
    };
    for (const Case& c : cases) {
        road_wet = c.wet;
        EXPECT_NEAR(grip(c.surface), c.grip, 1e-5) << c.what;
    }
    // `road_wet` is shared by all calls and the last case leaves it at 1. The asphalt check below
    // expects the dry 0.6, so it has to be cleared first.
    road_wet = 0;
    car->friction_share[0] = 0.123f;
    EXPECT_FLOAT_EQ(grip(WheelSurface{}), 0.123f) << "no record: the last grip stays";
    car->grip_scale = 0.5f;
    EXPECT_NEAR(grip(road(1)), 0.6f * f * 0.5f, 1e-5);
}

// The wheel speed and load stay in each formula, so a change to the fixture's 8 or 20000 must be
// made in `v` and `N` too. Rolling on loose ground gives 0.3 * 20000 * 8 / 18, about 2667; a grip
// factor of 0 gives ten times that.
TEST_F(Surface, DragByKindWithItsLowSpeedLimit) {
    // Rolling along the heading and sliding sideways on loose ground.
    apply_surface(*car, 0, road(2));
    const float v = 8, N = 20000;
    EXPECT_NEAR(-car->surface_force[0].y, 0.3f * N * v / (v + 10), 1e-2);
    car->wheel_grip_factor[0] = 0;
    apply_surface(*car, 0, road(2));
    EXPECT_NEAR(-car->surface_force[0].y, 3.0f * N * v / (v + 10), 1e-1);
    car->wheel_grip_factor[0] = 1;

    // The drag override needs a second value: one value leaves the table's drag.
    apply_surface(*car, 0, road(1, {0.7f}));
    // With the table's 0.1 this is 2000 * 8 * 14 / (2 * 28 * 11), about 364; the 0.2 override
    // doubles it to about 727. An infinite override is ignored and gives 364 again.
    EXPECT_NEAR(-car->surface_force[0].y, 0.1f * N * v * (v + 6) / (2 * (v + 20) * (v + 3)), 1e-2);
    apply_surface(*car, 0, road(1, {0.7f, 0.2f}));
    EXPECT_NEAR(-car->surface_force[0].y, 0.2f * N * v * (v + 6) / (2 * (v + 20) * (v + 3)), 1e-2);
    apply_surface(*car, 0, road(1, {0.7f, INFINITY}));
    EXPECT_NEAR(-car->surface_force[0].y, 0.1f * N * v * (v + 6) / (2 * (v + 20) * (v + 3)), 1e-2);

    // At a standstill nothing drags, and deep ground at rest is held off by the limit.
    car->speed_abs = 0;
    // Both speeds have to be zero here, and they stay so for the unloaded wheel below.
    car->wheel_speed[0] = 0;
    for (int type : {1, 2, 3, 4, 6}) {
        apply_surface(*car, 0, road(type));
        EXPECT_FLOAT_EQ(carm::len2(car->surface_force[0]), 0) << type;
    }
    // Deep ground under a wheel without load: no drag, not 0 x (0/0)^2.
    car->wheel_load[0] = 0;
    apply_surface(*car, 0, road(3));
    EXPECT_TRUE(std::isfinite(car->surface_force[0].y));
    EXPECT_FLOAT_EQ(car->surface_force[0].y, 0);
}

TEST_F(Surface, HangingWheelsAndDamagedRims) {
    car->wheel_airborne[0] = 1;
    apply_surface(*car, 0, road(3));
    EXPECT_NEAR(car->friction_share[0], 0.3f * 1.4f, 1e-5) << "deep ground: the table's grip";
    EXPECT_FLOAT_EQ(carm::len2(car->surface_force[0]), 0) << "but no drag while hanging";
    apply_surface(*car, 0, road(1));
    EXPECT_LT(car->surface_force[0].y, 0) << "hard ground drags a hanging wheel too";
    car->wheel_airborne[0] = 0;

    // Wheel 1's rim is the entry one past `CARVDAMAGE_RIM_FL`. The record is of kind 7, not road,
    // so the expected 0.5 * 20000 * 8 / 28, about 2857, comes from the rim alone.
    car->damage[CARVDAMAGE_RIM_FL + 1].level = 1;
    WheelSurface other{1, 7, 0, 0, {}};
    apply_surface(*car, 1, other);
    EXPECT_NEAR(-car->surface_force[1].y, 0.5f * 20000 * 8 / 28.0f, 1e-1) << "a bent rim drags on any record";
}

TEST_F(Surface, BumpsStayWithinTheirBoundsAndSkidsMarkTheViewersTruck) {
    struct Bound {
        int type;
        float limit;
    };
    // Type 3 has a limit of 0, so its offset must never leave zero, and the check that the ground
    // moves is skipped for it.
    for (const Bound& b : {Bound{1, 0.1f}, Bound{2, 0.1f}, Bound{5, 0.1f}, Bound{4, 0.3f}, Bound{6, 0.3f},
                           Bound{7, 0.3f}, Bound{3, 0.0f}}) {
        car->ground_offset[0] = car->bump_rate[0] = 0;
        float most = 0;
        for (int step = 0; step < 3000; ++step) {
            // Sweeps the wheel speed from 0 to 9.8 in steps of 0.2, sixty times over, so the bound
            // is tried at many speeds and not just one.
            car->wheel_speed[0] = 10.0f * float(step % 50) / 50.0f;
            apply_surface(*car, 0, road(b.type));
            most = std::max(most, std::fabs(car->ground_offset[0]));
            ASSERT_FLOAT_EQ(car->viewer_bump[0], car->ground_offset[0]);
        }
        EXPECT_LE(most, b.limit) << b.type;
        if (b.limit > 0) {
            EXPECT_GT(most, 0.0f) << b.type << ": the ground moves";
        }
    }
    // The extremes of the source push towards the middle once the offset is at a limit.
    set_bump_random_source([] { return 32767; });
    // Starts exactly at the limit for type 1 with the source stuck at one extreme, so a push
    // outwards would show at once as an offset above 0.1.
    car->ground_offset[0] = 0.1f;
    car->bump_rate[0] = 0;
    apply_surface(*car, 0, road(1));
    EXPECT_LE(car->ground_offset[0], 0.1f);

    car->wheel_spin_dir[0] = 1;
    apply_surface(*car, 0, road(1));
    EXPECT_EQ(car->wheel_skid[0], 0) << "only the viewer's truck marks its skids";
    car->input.attached_to_viewer = 1;
    apply_surface(*car, 0, road(1));
    EXPECT_EQ(car->wheel_skid[0], 1);
    // The mark is still 1 from the call before, so this also shows that `apply_surface` clears it
    // when the wheel no longer spins.
    car->wheel_spin_dir[0] = 0;
    apply_surface(*car, 0, road(2));
    EXPECT_EQ(car->wheel_skid[0], 0);
    car->loose_skid_always = 1;
    apply_surface(*car, 0, road(2));
    EXPECT_EQ(car->wheel_skid[0], 1) << "loose ground marks every wheel when asked to";
}

// The smaller of the stated count and the number of stored values wins: 5 stated with 2 stored
// gives 2, and 1 stated with 2 stored gives 1. A null record gives a surface that is not present.
TEST(SurfaceRecord, ReadsOnlyTheValuesTheRecordHolds) {
    vrEventRecord r;
    r.word0 = 1;
    r.word1 = 6;
    r.count = 5;  // more than it holds
    const float v[] = {0.8f, 0.2f, 7.0f};
    // Only the first two values are stored, as raw float bits; 7.0 stays out so that the stated
    // count overruns the list.
    for (float f : {v[0], v[1]}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        r.values.push_back(bits);
    }
    const WheelSurface s = surface_of(&r);
    EXPECT_EQ(s.present, 1);
    EXPECT_EQ(s.type, 6);
    EXPECT_EQ(s.count, 2);
    EXPECT_FLOAT_EQ(s.values[1], 0.2f);
    r.count = 1;
    EXPECT_EQ(surface_of(&r).count, 1);
    EXPECT_EQ(surface_of(nullptr).present, 0);
}
