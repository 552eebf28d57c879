// The truck against a wall across the circuit, and the impact rules: which keys crumple, the
// front key derived from the corners, the stages sent twice, the flash and the smoking front.
#include <cmath>
#include <limits>
#include <vector>

#include "scene/node_test.h"
#include "truck_world.h"
#include "vehicle/thrown_dirt.h"

using namespace truck_test;

namespace {

std::vector<int>& sent_frames() {
    static std::vector<int> frames;
    return frames;
}
int g_frame = 0;

}  // namespace

TEST_F(OnCircuit, HeadOnIntoAWallCrumplesTheFrontAndFlashes) {
    wall_across(*circuit, 110.0f);
    truck = circuit->truck(circuit->pose_at(0));
    manager.add(truck);
    truck->post(1);
    sent_frames().clear();
    vehicle_send().send_damage_keys = [](_Vehicle&) { sent_frames().push_back(g_frame); };
    float fastest = 0;
    int flashes = 0;
    bool crashed = false;
    for (g_frame = 0; g_frame < 1500 && !crashed; ++g_frame) {
        truck->carv->input.throttle_axis = 1.0f;
        fastest = std::fmax(fastest, truck->carv->speed_forward * 3.6f);
        frame();
        crashed = truck->damageKeys[KEY_FC].stage > 0;
    }
    ASSERT_TRUE(crashed) << "reached " << fastest << " km/h";
    EXPECT_GE(fastest, 50.0f);
    EXPECT_GT(truck->damageKeys[KEY_FR].value, 0);
    EXPECT_GT(truck->damageKeys[KEY_FL].value, 0);
    EXPECT_EQ(truck->damageKeys[KEY_R].value, 0);
    EXPECT_EQ(truck->damageKeys[KEY_BC].value, 0);
    // Five frames of the flash, then it is gone.
    EXPECT_EQ(ExplosionState, 1);
    ASSERT_NE(findObject(nullptr, "ExplodeKey"), nullptr);
    for (int n = 0; n < 8; ++n, ++g_frame) {
        frame();
        if (ExplosionState == 1) ++flashes;
    }
    EXPECT_EQ(flashes, 5);
    EXPECT_EQ(ExplosionState, 0);
    // The stages went out in two consecutive frames.
    ASSERT_GE(sent_frames().size(), 2u);
    EXPECT_EQ(sent_frames()[1], sent_frames()[0] + 1);
    // Key "1" follows the corners; a crumpled key shows a crumpled node.
    EXPECT_GT(truck->damageKeys[KEY_FRONT].stage, 0);
    truck->set_model_keys();
    EXPECT_GT(int(static_cast<vrNodeCase*>(truck->damageKeys[KEY_FC].nodes[0])->selector), 0);
    // The truck stopped at the wall rather than passing it.
    EXPECT_LT(dot(row(truck->matrix, 3) - row(circuit->start, 3), circuit->start.row[1]), 110.0f);
}

TEST_F(OnCircuit, ImpactKeysByWhereTheHitLands) {
    truck = circuit->truck(circuit->pose_at(0));
    struct Case {
        T_Vector body_point;
        int keys[3];
    };
    const float h = 3.0f;  // hit 4 (impulse / mass), h = hit - 1
    const Case cases[] = {
        {{0, 5, 1}, {KEY_FC, KEY_FR, KEY_FL}},   // head-on
        {{1, 1.2f, 1}, {KEY_FR, -1, -1}},        // front corner, right
        {{-1, 1, 1}, {KEY_FL, -1, -1}},          // front corner, left
        {{0, -5, 1}, {KEY_BC, -1, -1}},          // straight behind
        {{1, -2, 1}, {KEY_BR, -1, -1}},          // rear corner
        {{0, 0, 0}, {KEY_R, -1, -1}},            // side at x = 0
        {{-1.2f, 0.1f, 0.5f}, {KEY_L, -1, -1}},  // left side
        {{0, 0.5f, 3}, {-1, -1, -1}},            // roof
    };
    for (const Case& c : cases) {
        for (Deformation& d : truck->damageKeys) d.set_value(0);
        truck->hold.cargo_damage = 0;
        const T_Vector world = point_through(truck->matrix, c.body_point);
        truck->on_impact(world, T_Vector(0, 0, 1) * (4.0f * truck->mass));
        for (int k = 0; k < 9; ++k) {
            const bool hit = k == c.keys[0] || k == c.keys[1] || k == c.keys[2];
            EXPECT_EQ(truck->damageKeys[k].value > 0, hit) << "key " << k << " at " << c.body_point.x << ","
                                                             << c.body_point.y << "," << c.body_point.z;
        }
        EXPECT_NEAR(truck->hold.cargo_damage, c.keys[0] < 0 ? 0 : h * 0.01f, 1e-5);
    }
    // Under 2 nothing happens.
    for (Deformation& d : truck->damageKeys) d.set_value(0);
    truck->on_impact(point_through(truck->matrix, T_Vector(0, 5, 1)), T_Vector(0, 0, 1) * (1.99f * truck->mass));
    for (const Deformation& d : truck->damageKeys) EXPECT_EQ(d.value, 0);
}

TEST_F(OnCircuit, TheFrontKeyFollowsTheCorners) {
    truck = circuit->truck(circuit->pose_at(0));
    struct Case {
        int fr, fl, fc, front_before, want;
    };
    const Case cases[] = {{2, 2, 0, 0, 4}, {1, 1, 0, 0, 3}, {1, 0, 0, 0, 2}, {1, 0, 1, 3, 3},
                          {0, 1, 0, 0, 1}, {0, 0, 1, 0, 3}, {0, 0, 0, 2, 0}};
    for (const Case& c : cases) {
        truck->damageKeys[KEY_FR].set_stage(c.fr);
        truck->damageKeys[KEY_FL].set_stage(c.fl);
        truck->damageKeys[KEY_FC].set_stage(c.fc);
        truck->damageKeys[KEY_FRONT].set_stage(c.front_before);
        truck->update_damage_keys();
        EXPECT_EQ(truck->damageKeys[KEY_FRONT].stage, c.want) << c.fr << c.fl << c.fc << c.front_before;
    }
}

TEST_F(OnCircuit, RepairSpendsTheAmountInItsOrder) {
    truck = circuit->truck(circuit->pose_at(0));
    truck->carv->damage[0].value = 1.0f;
    truck->carv->damage[0].level = 1;
    truck->carv->damage[1].value = 1.0f;
    truck->damageKeys[KEY_FC].set_value(1.0f);
    truck->repair(0.3f);
    // Channel 0 costs 5/35, channel 1 4/35; the rest repairs "FC" (weight 2/35) in part.
    EXPECT_EQ(truck->carv->damage[0].value, 0.0f);
    EXPECT_EQ(truck->carv->damage[1].value, 0.0f);
    const float fc = 1.0f - (0.3f - 9.0f / 35) / (2.0f / 35);
    EXPECT_NEAR(truck->damageKeys[KEY_FC].value, fc, 1e-4);
    EXPECT_EQ(truck->damageKeys[KEY_FC].stage, int(3 * fc));
    truck->repair(-1);  // nothing
    EXPECT_NEAR(truck->damageKeys[KEY_FC].value, fc, 1e-4);
}

TEST_F(OnCircuit, DamageKeysFromAProfileOrAPeerAreChecked) {
    truck = circuit->truck(circuit->pose_at(0));
    float a[31] = {};
    a[KEY_FC] = 0.5f;
    a[KEY_FR] = 1.5f;                                          // outside 0..1: stays
    a[KEY_FL] = std::numeric_limits<float>::quiet_NaN();       // no number: stays
    EXPECT_EQ(truck->set_damage_keys(a), 9 + kCarvStateCount);
    EXPECT_EQ(truck->damageKeys[KEY_FC].value, 0.5f);
    EXPECT_EQ(truck->damageKeys[KEY_FR].value, 0.0f);
    EXPECT_EQ(truck->damageKeys[KEY_FL].value, 0.0f);
    a[9] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(truck->set_damage_keys(a), 9);
    for (const CarvDamage& d : truck->carv->damage) EXPECT_TRUE(std::isfinite(d.value));
}

TEST_F(OnCircuit, AWreckedFrontSmokesAtSevenTenths) {
    truck = circuit->truck(circuit->pose_at(0));
    static int puffs[2];
    puffs[0] = puffs[1] = 0;
    vehicle_effects().front_puff = [](_Vehicle&, bool smoke, const T_Vector&, const T_Vector&, float) { ++puffs[smoke]; };
    struct Case {
        float fc;
        int steam, smoke;
        bool smoke_byte;
    };
    const Case cases[] = {{0.3f, 0, 0, false}, {0.5f, 5, 0, false}, {0.7f, 0, 5, true}};
    for (const Case& c : cases) {
        puffs[0] = puffs[1] = 0;
        truck->damageKeys[KEY_FC].set_value(c.fc);
        drive(1.0f, 0);
        EXPECT_NEAR(puffs[0], c.steam, 1) << c.fc;
        EXPECT_NEAR(puffs[1], c.smoke, 1) << c.fc;
        EXPECT_EQ(truck->netVars.smokeByte != 0, c.smoke_byte) << c.fc;
    }
    truck->set_model_keys();
    EXPECT_FALSE(truck->flameNode->hidden());
}

TEST_F(OnCircuit, StraightOnIntoTheRunOffBarrier) {
    // The generated circuit's barrier stands in the first bend's run-off, about 166 m straight on.
    truck = circuit->truck(circuit->pose_at(0));
    manager.add(truck);
    truck->post(1);
    float at_hit = 0;
    for (int n = 0; n < 2500 && truck->damageKeys[KEY_FC].stage == 0; ++n) {
        at_hit = truck->carv->speed_forward * 3.6f;
        drive(0.02f, 1.0f);
    }
    ASSERT_GT(truck->damageKeys[KEY_FC].stage, 0);
    EXPECT_GE(at_hit, 50.0f);
    const float ahead = dot(row(truck->model_matrix(), 3) - row(circuit->start, 3), circuit->start.row[1]);
    EXPECT_GT(ahead, 120.0f);
    EXPECT_LT(ahead, 200.0f);
    EXPECT_EQ(truck->damageKeys[KEY_BC].value, 0);
}

// The first roadside post past the start line, hit head on: the blow fells it flat (its sharp
// object hidden, so it is met no more) and the truck, which a standing post would stop, drives on
// past it; the next post stands as it was.
TEST_F(OnCircuit, ARoadsidePostHitHeadOnFallsAndTheTruckDrivesOn) {
    auto* post = static_cast<vrNodeSpace*>(findObject(nullptr, worldgen::hinge_space_name(1).c_str()));
    auto* next = static_cast<vrNodeSpace*>(findObject(nullptr, worldgen::hinge_space_name(2).c_str()));
    auto* sharp = static_cast<vrNode*>(findObject(nullptr, worldgen::hinge_sharp_name(1).c_str()));
    ASSERT_NE(post, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(sharp, nullptr);
    T_Matrix at, next_before, next_after;
    post->getWorldMatrix(at);
    next->getWorldMatrix(next_before);
    const T_Vector foot = row(at, 3);
    const float along = drive_through_post(at);
    EXPECT_GE(along, 15.0f) << "the truck got past the post";
    T_Matrix fallen;
    post->getWorldMatrix(fallen);
    EXPECT_LT(fallen.row[2].z, 0.5f) << "the post lies down";
    EXPECT_TRUE(sharp->hidden());
    EXPECT_NEAR(len(row(fallen, 3) - foot), 0.0f, 1e-3f) << "it fell about its foot";
    next->getWorldMatrix(next_after);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(len(next_after.row[r] - next_before.row[r]), 0.0f);
}

// A hit is reported only when the physics model stepped in the frame: a truck driven into a wall
// sends its hits; one lying overturned, which the model has given up and the box carries as a
// free body, sends none when it drops onto the grass.
TEST_F(OnCircuit, AHitIsReportedOnlyWhenTheModelSteppedThatFrame) {
    static int hits = 0;
    vehicle_send().send_impact_events = [](_Vehicle& v) {
        if (v.impactEvents.flag[0] || v.impactEvents.flag[1]) ++hits;
    };
    // Driven into a wall: the model steps every frame.
    wall_across(*circuit, 60.0f);
    truck = circuit->truck(circuit->pose_at(0));
    manager.add(truck);
    truck->post(1);
    hits = 0;
    for (int n = 0; n < 1500 && hits == 0; ++n) {
        truck->carv->input.throttle_axis = 1.0f;
        frame();
    }
    EXPECT_GT(hits, 0);
    delete truck;
    truck = nullptr;
    manager.clear();

    // Dropped 4 m on its roof onto the grass beside the road.
    truck = circuit->truck(circuit->pose_at(30, -25));
    manager.add(truck);
    truck->post(1);
    for (int n = 0; n < 10; ++n) frame();
    T_Matrix r;
    T_Matrix::rotation_y(r, 3.1415927f);
    T_Matrix thrown = r * truck->matrix;
    thrown.row[3].z += 4.0f;
    truck->carv->set_matrix(truck->item_space, thrown);
    truck->carv->parked = 1;
    truck->set_pose(truck->item_space, thrown);
    truck->set_velocity(T_Vector());
    truck->set_angular_velocity(T_Vector());
    hits = 0;
    float fastest = 0;
    for (int n = 0; n < 100; ++n) {
        frame();
        fastest = std::fmax(fastest, float(carm::len(truck->velocity)));
    }
    EXPECT_TRUE(truck->carv->parked);
    EXPECT_GT(fastest, 5.0f);
    // Upside down its centre of mass, low in the truck, rests near the roof's height above the
    // grass: the fall is some 1.4 m of the 4.
    EXPECT_LT(truck->matrix.row[3].z, thrown.row[3].z - 1.0f) << "it never came down";
    EXPECT_EQ(hits, 0);
    vehicle_send().send_impact_events = nullptr;
}
