// A computer racer that comes to the edge of the land meets a zone where a truck leaves the world:
// it leaves the race's truck list at once and its task goes a tick later.
#include <gtest/gtest.h>

#include "engine/name_registry.h"
#include "scene/node_test.h"
#include "tests/race/racer_trucks.h"
#include "tests/vehicle/truck_world.h"

namespace {

class RacerLeavesWorld : public truck_test::OnCircuit {
protected:
    void TearDown() override {
        racer_trucks::stop_racers();
        truck_test::OnCircuit::TearDown();
    }
    bool managed(const Task* task) const {
        for (Element* e = manager.tasks; e; e = e->next)
            if (e == task) return true;
        return false;
    }
};

TEST_F(RacerLeavesWorld, ARacerAtTheEdgeOfTheLandLeavesTheRace) {
    racer_trucks::start_racers(-1);
    RacerTruck* racer = racer_trucks::racer_on_slot(*circuit, 0, 0);
    RacerTruck* other = racer_trucks::racer_on_slot(*circuit, 1, 0);
    truck = other;  // the fixture deletes the one that stays
    for (RacerTruck* r : {racer, other}) {
        manager.add(r);
        r->post(1);
    }
    // One of the zones that ring the land, a little inside its edge, at the ground's height.
    auto* edge = static_cast<vrNodeTest*>(findObject(nullptr, "world_edge"));
    ASSERT_NE(edge, nullptr);
    vrNode* room = edge;
    while (room && room->nodeType() != NT_ROOM) room = room->parent;
    ASSERT_NE(room, nullptr);
    T_Matrix at = racer->matrix;
    at.row[3] = edge->surface.centre;
    racer->set_pose(room, at);
    racer->carv->set_matrix(room, at);

    // Marked removed at once, its task deleted a tick later: read only while its task lives.
    bool marked = false;
    for (int i = 0; i < 3; ++i) {
        sim_time::tick();
        manager.run();
        if (managed(racer)) marked = racer->removed;
    }
    EXPECT_TRUE(marked);
    ASSERT_EQ(race_vehicles().count, 1);
    EXPECT_EQ(race_vehicles().list[0], other);
    EXPECT_FALSE(other->removed);
    EXPECT_FALSE(managed(racer)) << "its task went";
    EXPECT_TRUE(managed(other));
}

}  // namespace
