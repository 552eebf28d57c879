// The truck's frame under the debug switches, the cab sway filter, the jump counter, the flash in a
// scene without its node, thrown dirt, the zero frame step and a model without its flame nodes.
#include <cmath>
#include <vector>

#include "scene/node_test.h"
#include "truck_world.h"
#include "world/effects/thrown_objects.h"
#include "vehicle/thrown_dirt.h"

using namespace truck_test;

TEST_F(OnCircuit, DebugFlagsStopAndFreezeTheTrucks) {
    truck = circuit->truck(circuit->pose_at(0));
    drive(3.0f, 1.0f);
    const T_Vector at = row(truck->matrix, 3);
    VehicleDebugFlags = 0;  // bit 0 clear: the trucks stand still
    drive(1.0f, 1.0f);
    expect_near(row(truck->matrix, 3), at, 1e-5f);
    VehicleDebugFlags = 1 | 8;  // freeze: every frame ends where it began
    drive(1.0f, 1.0f);
    const T_Vector frozen = row(truck->matrix, 3);
    EXPECT_LT(len(frozen - at), 0.5f);
    VehicleDebugFlags = 1;
    drive(2.0f, 1.0f);
    EXPECT_GT(len(row(truck->matrix, 3) - frozen), 1.0f);
}

TEST_F(OnCircuit, CabSwayIsClampedAndDecays) {
    truck = circuit->truck(circuit->pose_at(0));
    truck->inv_matrix = carm::inverse(truck->matrix);
    // A sideways acceleration of 20 m/s2 aims at -0.1 rad, held at 5 degrees.
    for (int n = 0; n < 100; ++n) {
        truck->prev_velocity = T_Vector();
        truck->velocity = truck->matrix.row[0] * (20.0f * 0.02f);
        truck->filter_cab_sway(0.02f);
    }
    EXPECT_NEAR(truck->cabSway[1], -0.0872665f, 1e-4);
    EXPECT_NEAR(truck->cabSway[0], 0, 1e-6);
    // At a constant velocity it goes back towards 0: 60 % is kept per 0.1 s.
    const float held = truck->cabSway[1];
    for (int n = 0; n < 5; ++n) {
        truck->prev_velocity = truck->velocity;
        truck->filter_cab_sway(0.02f);
    }
    EXPECT_NEAR(truck->cabSway[1], held * 0.6f, 1e-4);
    // A frame of no length keeps the sway as it was.
    truck->prev_velocity = T_Vector();
    truck->filter_cab_sway(0.0f);
    EXPECT_NEAR(truck->cabSway[1], held * 0.6f, 1e-4);
}

TEST_F(OnCircuit, AZeroFrameStepKeepsTheVelocities) {
    truck = circuit->truck(circuit->pose_at(0));
    drive(3.0f, 1.0f);
    const T_Vector v = truck->velocity, w = truck->angular_velocity;
    sim_time::set_fixed_step(0);
    truck->make_new_Pos();  // the engine's frame step is 0 with no scene running
    sim_time::set_fixed_step(20);
    expect_near(truck->velocity, v, 1e-5f);
    expect_near(truck->angular_velocity, w, 1e-5f);
    EXPECT_TRUE(std::isfinite(truck->velocity.x));
}

TEST_F(OnCircuit, TheJumpCounterHoldsTwoThenCountsDown) {
    truck = circuit->truck(circuit->pose_at(0));
    truck->sharp_move_flag = 5;
    truck->pose_hand_over();
    EXPECT_EQ(truck->sharp_move_flag, 1);  // lowered to 2, then one frame on
    truck->pose_hand_over();
    EXPECT_EQ(truck->sharp_move_flag, 0);
    truck->pose_hand_over();
    EXPECT_EQ(truck->sharp_move_flag, 0);
}

TEST_F(OnCircuit, WithoutAnExplosionNodeNoFlashEverStarts) {
    truck = circuit->truck(circuit->pose_at(0));
    manager.add(truck);
    truck->post(1);
    vrNode* node = static_cast<vrNode*>(findObject(nullptr, "explosion"));
    ASSERT_NE(node, nullptr);
    truck->start_explosion();
    EXPECT_EQ(ExplosionState, 1);
    for (int n = 0; n < 7; ++n) manager.run();
    EXPECT_EQ(ExplosionState, 0);
    name_registry().add("explosion", nullptr, NameKind::node);  // a scene whose "explosion" is gone
    truck->start_explosion();
    EXPECT_EQ(ExplosionState, -1);
    // A second hit tries nothing more.
    truck->explosionTrigger = 1;
    frame();
    EXPECT_EQ(ExplosionState, -1);
    EXPECT_EQ(truck->explosionTrigger, 0);
    ExplosionState = 0;
}

TEST_F(OnCircuit, AModelWithoutFlameNodesShowsNoSmokeAndGoesOn) {
    truck = circuit->truck(circuit->pose_at(0));
    truck->flameNode = truck->switchFlame = truck->flameSpace = nullptr;
    truck->netVars.smokeByte = 2;
    truck->set_model_keys();
    truck->cockpitView = 1;
    EXPECT_EQ(truck->render(0, nullptr), 0);
    // A stage past a case's children is skipped.
    truck->damageKeys[KEY_FC].stage = 9;
    truck->cockpitView = 0;
    truck->set_model_keys();
}

TEST(DirtNames, OnlyLooseGroundAndRoughGrassThrowDirt) {
    char name[16];
    const struct {
        int kind;
        const char* want;
    } cases[] = {{2, "Throw"}, {6, "Throw6"}, {1, ""}, {3, ""}, {-1, ""}, {1000000, ""}};
    for (const auto& c : cases) {
        dirt_node_name(name, sizeof name, c.kind);
        EXPECT_STREQ(name, c.want) << c.kind;
    }
}

TEST_F(OnCircuit, SpinningWheelsOnTheVergeThrowGrowingDirt) {
    // On the grass beside the road (rough ground throws "Throw6"); the rear wheels spin.
    truck = circuit->truck(circuit->pose_at(0, -9.0f));
    drive(0.2f, 0, 0, 1.0f);
    ASSERT_EQ(truck->carv->saved_ground[2].surface.type, 6);
    std::vector<float> rates;
    for (int n = 0; n < 60; ++n) {
        sim_time::tick();
        truck->carv->saved_slip[2] = truck->carv->saved_slip[3] = 1;
        truck->throw_dirt();
        auto* dirt = dynamic_cast<_SlipDirt*>(truck->dirt[2]);
        ASSERT_NE(dirt, nullptr) << n;
        EXPECT_EQ(truck->dirt[0], nullptr);  // the front wheels do not drive
        EXPECT_EQ(dirt->called, static_cast<vrNode*>(findObject(nullptr, "Throw6")));
        EXPECT_NE(dirt->vrNodeCall::parent, nullptr);
        rates.push_back(dirt->rate);
    }
    // Growing as the square root of the time over 0.8 s, from 0.2 to 2.2, then held.
    EXPECT_NEAR(rates[0], 0.2f, 1e-4);
    EXPECT_NEAR(rates[9], 2.0f * std::sqrt(0.18f / 0.8f) + 0.2f, 1e-3);
    for (size_t n = 1; n < rates.size(); ++n) EXPECT_GE(rates[n], rates[n - 1]);
    EXPECT_NEAR(rates.back(), 2.2f, 1e-4);
    // Once they grip the dirt goes.
    truck->carv->saved_slip[2] = truck->carv->saved_slip[3] = 0;
    truck->throw_dirt();
    EXPECT_EQ(truck->dirt[2], nullptr);
    // The option off takes it away too.
    truck->carv->saved_slip[2] = 1;
    WheelDirtOption = 0;
    truck->throw_dirt();
    EXPECT_EQ(truck->dirt[2], nullptr);
    WheelDirtOption = 1;
}
