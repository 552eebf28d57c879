// The room a truck's tyre mark is laid in, on the generated circuit.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "scene/segment.h"
#include "tests/vehicle/truck_world.h"
#include "world/effects/effects_install.h"
#include "world/effects/tyre_tracks.h"

namespace {

using truck_test::OnCircuit;

// A wheel's tyre mark goes to the room that holds its contact: a wheel already past a door marks
// the room beyond it, not the one the truck still stands in.
TEST_F(OnCircuit, AWheelPastADoorMarksTheRoomBeyondIt) {
    truck = circuit->truck(circuit->pose_at(0));
    float ahead = 0;
    vrNode* beyond = nullptr;
    for (float d = 1; d < 400 && !beyond; d += 1)
        if (vrNode* r = circuit->room_at(circuit->pose_at(d)); r && r != truck->item_space) {
            ahead = d;
            beyond = r;
        }
    ASSERT_NE(beyond, nullptr) << "no door ahead of the grid";

    vrApplication scene;
    scene.module = circuit->route;
    traceSystem tracks;
    tracks.init(4, "shadow", &scene);
    trace_system() = &tracks;
    install_world_effects();
    for (float along : {ahead + 0.5f, ahead + 1.0f}) {
        truck->carv->saved_ground[0].point = carm::row(circuit->pose_at(along), 3);
        vehicle_effects().wheel_marks(*truck, 0, 1.0f);
        ++scene.module->frameCounter;
    }
    trace_system() = nullptr;
    scene.module = nullptr;
    ASSERT_NE(tracks.mark[0], nullptr);
    EXPECT_EQ(get_root_node(tracks.mark[0]), beyond);
}

}  // namespace

namespace {

// Two trucks braking hard side by side on the circuit, their wheels locked: each lays its own
// marks along the road. Fed into shared slots, each mark would run from one truck's wheel to the
// other's, across the road.
TEST_F(OnCircuit, TwoTrucksBrakingSideBySideEachLayTheirOwnMarks) {
    vrApplication scene;
    scene.module = circuit->route;
    traceSystem tracks;
    tracks.init(32, "shadow", &scene);
    trace_system() = &tracks;
    install_world_effects();
    _Vehicle* second = circuit->truck(circuit->pose_at(0, 6));
    truck = circuit->truck(circuit->pose_at(0));
    second->setup.driverSlot = 1;
    for (_Vehicle* t : {truck, second}) {
        t->setup.equipment.non_skid = 0;  // no help against locking wheels
        manager.add(t);
        t->post(1);
    }
    for (int n = 0; n < 400; ++n) {
        const bool braking = n >= 250;
        for (_Vehicle* t : {truck, second}) {
            t->carv->input.throttle_axis = braking ? 0.0f : 1.0f;
            t->carv->input.brake_axis = braking ? 1.0f : 0.0f;
        }
        frame();
        ++scene.module->frameCounter;
    }
    trace_system() = nullptr;
    scene.module = nullptr;
    const T_Vector along = circuit->start.row[1];
    int made[2] = {};
    for (int slot = 0; slot < 8; ++slot) {
        if (!tracks.mark[size_t(slot)]) continue;
        ++made[slot / 4];
        EXPECT_GT(std::fabs(dot(tracks.direction[size_t(slot)], along)), 0.9f) << "slot " << slot;
    }
    EXPECT_GT(made[0], 0);
    EXPECT_GT(made[1], 0);
    delete second;
}

}  // namespace

namespace {

float g_laid[4];  // the value each wheel's last mark was laid with; 0: none

// A wheel's mark is laid as wide as its tyre, but a tyre wider than the one on the other axle of its
// side lays the mean of the two; the narrower keeps its own.
TEST_F(OnCircuit, AWheelsMarkIsNarrowedTowardsTheNarrowerOneBehindOrAheadOfIt) {
    const struct {
        float front, rear;  // the tyres' widths
        float laidFront, laidRear;
    } cases[] = {{0.8f, 0.4f, 0.6f, 0.4f}, {0.4f, 0.8f, 0.4f, 0.6f}, {0.3f, 0.3f, 0.3f, 0.3f}};
    VehicleEffects& effects = vehicle_effects();
    const VehicleEffects saved = effects;
    effects.wheel_marks = [](_Vehicle&, int wheel, float value) { g_laid[wheel] = value; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.front);
        truck = circuit->truck(circuit->pose_at(0));
        truck->setup.equipment.non_skid = 0;  // the wheels lock under the brake
        for (int i = 0; i < 4; ++i) truck->carv->wheel_thickness[i] = i < 2 ? c.front : c.rear;
        std::fill(std::begin(g_laid), std::end(g_laid), 0.0f);
        manager.add(truck);
        truck->post(1);
        for (int n = 0; n < 400; ++n) {
            const bool braking = n >= 250;
            truck->carv->input.throttle_axis = braking ? 0.0f : 1.0f;
            truck->carv->input.brake_axis = braking ? 1.0f : 0.0f;
            frame();
        }
        bool front = false, rear = false;
        for (int i = 0; i < 4; ++i) {
            if (g_laid[i] == 0.0f) continue;
            (i < 2 ? front : rear) = true;
            EXPECT_FLOAT_EQ(g_laid[i], i < 2 ? c.laidFront : c.laidRear) << "wheel " << i;
        }
        EXPECT_TRUE(front && rear) << "the locked wheels laid no marks";
        delete truck;
        truck = nullptr;
        manager.clear();
    }
    effects = saved;
}

}  // namespace
