// The truck tests' fixture: the default world copied into a scratch folder, the circuit loaded,
// frames run through the truck's task, and a wall put across the road.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "collision/scene_fixture.h"
#include "engine/task.h"
#include "generated_world.h"
#include "world/effects/thrown_objects.h"
#include "scene/node_group.h"
#include "scene/node_test.h"
#include "tests/vehicle/circuit.h"

namespace truck_test {

// The case a switch node selects, or -1 for none.
inline int case_of(vrNode* n) { return n ? int(static_cast<vrNodeCase*>(n)->selector) : -1; }

using namespace collision_test;
using carm::len;
using carm::point_through;

// A wall of the object tree across the road: `ahead` metres from the start, facing the grid.
inline void wall_across(Circuit& circuit, float ahead, float half_width = 12.0f) {
    const T_Matrix m = circuit.pose_at(ahead);
    vrNode* room = circuit.room_at(m);
    vrNode* tree = get_obj_collision(room);
    if (!tree) return;
    auto* proxy = static_cast<vrNode*>(tree->getAttached());
    vrNode* into = proxy && proxy->listCount() > 0 ? proxy : tree;
    const T_Vector c = row(m, 3);
    const T_Vector r = m.row[0] * half_width;
    const T_Vector up(0, 0, 1);
    vrCFace f = face({c - r - up, c + r - up, c + r + up * 4.0f, c - r + up * 4.0f});
    into->insertChild(0, face_event(0, 0, {}, {f}));
    // The groups on the way pass only what lies inside their spheres.
    for (vrNode* n = into; n; n = n->parent) n->updateBounds();
    tree->updateBounds();
}

// Runs the tests of a program in a copy of the default world.
class OnCircuit : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        test_world::copy_default_world(std::filesystem::current_path());
        install_thrown_objects();  // the trucks' dirt and sparks, as the game has them
        circuit = std::make_unique<Circuit>();
    }
    void TearDown() override {
        delete truck;
        truck = nullptr;
        manager.clear();
        circuit.reset();
        FatalCatcher::TearDown();
    }
    // One frame: the clock, then the truck's step (through the manager when it is attached).
    void frame() {
        sim_time::tick();
        if (truck && truck->manager) manager.run();
        else if (truck) truck->run();
    }
    void drive(float seconds, float throttle, float steering = 0, float brake = 0) {
        for (int n = int(seconds / 0.02f); n > 0; --n) {
            truck->carv->input.throttle_axis = throttle;
            truck->carv->input.brake_axis = brake;
            truck->carv->input.steering = steering;
            frame();
        }
    }

    // A truck started 40 m short of a roadside post's foot (`at`, the post's world matrix), heading
    // straight at it at full throttle until it is 15 m past the foot or 16 s have gone; how far
    // past the foot it got. The blow that fells the post costs the truck most of its speed (the
    // post takes its share, and the contact is answered as any other), so it gathers speed again
    // behind it: 12 s got it some 12 m past.
    float drive_through_post(const T_Matrix& at) {
        delete truck;
        manager.clear();
        const T_Vector foot = carm::row(at, 3), from = carm::row(circuit->start, 3);
        T_Vector ahead = foot - from;
        ahead.z = 0;
        ahead = ahead * (1.0f / carm::len(ahead));
        T_Matrix ground = circuit->start;
        ground.row[1] = ahead;
        ground.row[0] = T_Vector(ahead.y, -ahead.x, 0);
        ground.row[2] = T_Vector(0, 0, 1);
        ground.row[3] = foot - ahead * 40.0f;
        ground.row[3].z = from.z;
        truck = circuit->truck(ground);
        manager.add(truck);
        truck->post(1);
        float along = -40;
        for (int n = 0; n < 800 && along < 15; ++n) {
            drive(0.02f, 1.0f);
            along = ::dot(carm::row(truck->matrix, 3) - foot, ahead);
        }
        return along;
    }

    std::unique_ptr<Circuit> circuit;
    _Vehicle* truck = nullptr;
    TaskManager manager;
};

}  // namespace truck_test
