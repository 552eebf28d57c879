// What a truck selects on its model's shared nodes before the model is drawn: a received truck's
// wheels, the lamps' reflections on the road, the glow keys by the front damage, the test key.
#include <cmath>

#include "display/render_context.h"
#include "display/surface.h"
#include "scene/node_access.h"
#include "scene/node_sprite.h"
#include "scene/segment.h"
#include "vehicle/vehicle_seams.h"
#include "truck_world.h"

using namespace truck_test;

TEST_F(OnCircuit, AReceivedTruckBuildsItsWheelsFromTheNetworkValues) {
    const T_Matrix body = vehicle_rows[0].body_matrix * circuit->pose_at(0);
    truck = _Vehicle::make_received(0, circuit->room_at(circuit->pose_at(0)), body, 3);
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->controlMode, 0);
    EXPECT_EQ(truck->carv, nullptr);
    truck->netVars.steering = 127;
    truck->netVars.turnFront = 16000;  // half a turn about the axle
    truck->netVars.turnRear = 0;
    truck->netVars.wheelLoad[0] = 255;
    truck->netVars.wheelLoad[2] = 0;
    truck->set_model_keys();
    const T_Matrix& f = truck->wheelMatrices[0];
    // Rx(pi) then Rz(35 degrees): the axle (x) turned by the steering, the wheel upside down.
    EXPECT_NEAR(f.row[0].x, std::cos(0.6108652f), 1e-5);
    EXPECT_NEAR(f.row[0].y, std::sin(0.6108652f), 1e-5);
    EXPECT_NEAR(f.row[2].z, -1.0f, 1e-5);
    const T_Vector rest0 = row(vehicle_rows[0].wheel_matrices[0], 3), rest2 = row(vehicle_rows[0].wheel_matrices[2], 3);
    EXPECT_NEAR(f.row[3].z, rest0.z - truck->suspTravel[0], 1e-5);     // 255: the whole travel
    EXPECT_NEAR(truck->wheelMatrices[2].row[3].z, rest2.z, 1e-5);    // 0: at rest
    EXPECT_NEAR(truck->wheelMatrices[2].row[0].x, 1.0f, 1e-5);       // rear wheels do not steer
    // -127 steers the other way.
    truck->netVars.steering = -127;
    truck->set_model_keys();
    EXPECT_NEAR(truck->wheelMatrices[1].row[0].y, -std::sin(0.6108652f), 1e-5);
}

TEST_F(OnCircuit, ALampIsMirroredInTheGroundUnderItsWheel) {
    truck = circuit->truck(circuit->pose_at(0));
    const VehicleReflector& r = vehicle_rows[0].reflectors[0];
    ASSERT_NE(r.nodes[0], nullptr);
    const T_Vector p = carv_tech[0].lamp_places[0];
    truck->setup.lamps[LAMP_GLOW] = 1;
    truck->netVars.wheelFlag[0] = 1;
    // A level ground plane 1.0 below the lamp, in body space.
    truck->netVars.wheelA[0] = point_through(truck->node_to_body, T_Vector(p.x, p.y, p.z - 1.0f)) + T_Vector(0, 0, 1);
    truck->netVars.wheelB[0] = T_Vector(0, 0, 1);
    truck->set_model_keys();
    EXPECT_EQ(case_of(r.key), 1);
    ASSERT_EQ(r.nodes[0]->nodeType(), NT_SPRITE);
    expect_near(static_cast<vrNodeSprite*>(r.nodes[0])->position, T_Vector(p.x, p.y, p.z - 2.0f), 1e-4f);
    expect_near(r.nodes[0]->sphere.centre, T_Vector(p.x, p.y, p.z - 2.0f), 1e-4f);
    // No contact under that corner: no reflection.
    truck->netVars.wheelFlag[0] = 0;
    truck->set_model_keys();
    EXPECT_EQ(case_of(r.key), 0);
}

TEST_F(OnCircuit, GlowKeysFollowTheFrontDamage) {
    truck = circuit->truck(circuit->pose_at(0));
    vrNode* const* glow = vehicle_rows[0].glow_keys;
    struct Case {
        int glowwing, front, fl, fr, left, right;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 1}, {1, 0, 1, 0, 0, 1}, {1, 0, 0, 2, 1, 0},                      // by the corner keys
        {0, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 0, 1}, {0, 2, 0, 0, 1, 0}, {0, 3, 0, 0, 0, 0},  // by the whole front
        {0, 4, 0, 0, 0, 0},
    };
    const int16_t kept = carv_tech[0].glowwing;
    truck->setup.lamps[LAMP_GLOW] = 1;
    for (const Case& c : cases) {
        carv_tech[0].glowwing = int16_t(c.glowwing);
        truck->damageKeys[KEY_FRONT].set_stage(c.front);
        truck->damageKeys[KEY_FL].set_stage(c.fl);
        truck->damageKeys[KEY_FR].set_stage(c.fr);
        truck->set_model_keys();
        EXPECT_EQ(case_of(glow[0]), c.left) << c.glowwing << " " << c.front << c.fl << c.fr;
        EXPECT_EQ(case_of(glow[1]), c.right) << c.glowwing << " " << c.front << c.fl << c.fr;
    }
    truck->setup.lamps[LAMP_GLOW] = 0;
    truck->set_model_keys();
    EXPECT_EQ(case_of(glow[0]), 0);
    EXPECT_EQ(case_of(glow[1]), 0);
    carv_tech[0].glowwing = kept;
}

TEST_F(OnCircuit, TheTestKeyShowsTheSimulationDetail) {
    truck = circuit->truck(circuit->pose_at(0), 0, false);
    vrNode* key = vehicle_rows[0].test_key;
    struct Case {
        int bolvan, hifi, detail, want;
    };
    const Case cases[] = {{0, 3, 2, 0}, {1, 3, 2, 2}, {1, 3, 1, 4}, {1, 3, 3, 0},
                          {1, 1, 2, 3}, {1, 1, 3, 1}, {1, 1, 0, 4}, {1, 1, 7, 0}};
    for (const Case& c : cases) {
        car_settings.bolvan_show = c.bolvan;
        truck->carv->set_mode(c.hifi);
        truck->netVars.detailByte = uint8_t(c.detail);
        truck->set_model_keys();
        EXPECT_EQ(case_of(key), c.want) << c.bolvan << c.hifi << c.detail;
    }
    // The viewed truck never shows it.
    truck->set_attached_to_viewer(1);
    truck->set_model_keys();
    EXPECT_EQ(case_of(key), 0);
    car_settings.bolvan_show = 0;
}

// The make's nodes are set for a truck only in a view its model is drawn in; its shadow is put
// under it in every view that meets it.
TEST_F(OnCircuit, ATruckOutOfViewLeavesItsMakesNodesButPlacesItsShadow) {
    truck = circuit->truck(circuit->pose_at(0));
    static int shadows;
    const auto saved_shadow = vehicle_effects().shadow;
    vehicle_effects().shadow = [](const T_Vector&, const T_Vector&, double, double, double, int) { ++shadows; };
    truck->setup.modelFlags |= MODEL_SHADOW;
    truck->netVars.netFlags |= NETFLAG_GROUND;
    truck->damageKeys[KEY_FL].set_stage(1);
    vrNode* key = truck->damageKeys[KEY_FL].nodes[0];
    vrNode* root = vehicle_rows[0].root;
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(root->nodeType(), NT_STGROUP);

    ibSurface surface{64, 48, 1, kSurfaceDepth};
    vrRenderContext context{&surface};
    const int drawing = segmentDrawingEnabled;
    segmentDrawingEnabled = 0;  // the walk only
    const T_Vector at = row(truck->model_matrix(), 3);
    struct Case {
        const char* what;
        float eye_behind;  // the eye this far behind the truck on the world's y axis, looking along it
        bool hidden;
        int key;
    };
    const Case cases[] = {{"ahead", 15, false, 1}, {"behind the eye", -15, false, 0}, {"model hidden", 15, true, 0}};
    for (const Case& c : cases) {
        set_case_child(key, 0);
        SetHideNode(root, c.hidden ? 1 : 0);
        shadows = 0;
        context.setCamera(carm::translation(T_Vector(0, c.eye_behind, 0) - at), T_Matrix());
        context.beginFrame(0);
        truck->render(0, &context);
        EXPECT_EQ(case_of(key), c.key) << c.what;
        EXPECT_EQ(shadows, 1) << c.what;
    }
    SetHideNode(root, 0);
    segmentDrawingEnabled = drawing;
    vehicle_effects().shadow = saved_shadow;
}

// Loaded, the truck pulls harder off the line (its driven rear axle carries more) but gains speed
// more slowly once the engine rather than the grip limits it.
TEST_F(OnCircuit, ALoadedTruckGainsSpeedMoreSlowly) {
    auto seconds_between = [&](float cargo, float from_kmh, float to_kmh) {
        truck = circuit->truck(circuit->pose_at(0));
        truck->init_hold_from_truck();
        float m = cargo, v = 10;
        if (cargo > 0) truck->load_cargo(m, v);
        float t = 0, start = -1;
        while (truck->carv->speed_forward * 3.6f < to_kmh && t < 60.0f) {
            drive(0.02f, 1.0f);
            t += 0.02f;
            if (start < 0 && truck->carv->speed_forward * 3.6f >= from_kmh) start = t;
        }
        delete truck;
        truck = nullptr;
        return t - start;
    };
    const float empty = seconds_between(0, 30, 55), loaded = seconds_between(5000, 30, 55);
    EXPECT_LT(empty, 10.0f);
    EXPECT_GT(loaded, empty * 1.2f);
}
