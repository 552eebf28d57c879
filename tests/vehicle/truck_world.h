// The generated circuit with every world part in place, the truck models bound, and trucks built
// on it as the race builds them: a physics model at the start pose and the truck object on it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "collision/scene_car_world.h"
#include "collision/scene_fixture.h"
#include "display/device.h"
#include "engine/name_registry.h"
#include "engine/task.h"
#include "generated_world.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/module.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "scene/node_group.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "scene/viewer.h"
#include "scene/world_part.h"
#include "tools/worldgen/places.h"
#include "tools/worldgen/route.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

namespace truck_test {

using namespace collision_test;
using carm::len;
using carm::point_through;
using carm::row;

struct Circuit : WorldPartChannel {
    ModuleList list;
    vrModule* route = nullptr;
    const worldgen::Route plan{worldgen::circuit_plan(), worldgen::kDefaultSeed};
    const worldgen::SceneVariant scene{"circ", false};
    T_Matrix start;
    vrNode* start_room = nullptr;

    ModuleList& modules() override { return list; }
    vrViewer* viewer() override { return route ? route->viewer() : nullptr; }
    void moduleChanged(vrModule* part) override {
        dl_module_link(*this, part);
        run_room_setups(part);
    }

    Circuit() {
        sim_time::set_fixed_step(20);
        sim_time::reset_clock(0.0);
        select_texture_format(1, 0);
        ResetTechTables();
        LoadGameConfig();
        install_scene_car_world();
        route = load_b3d(list, "circuit\\", "circ.b3d", "circ.res", ModuleLoadOptions{});
        scene_resolve();
        run_room_setups(route);
        for (int k : plan.summary().room_order) {
            if (!plan.in_world_part(k)) continue;
            const std::string part = plan.part_module(k, scene);
            vrModule* loaded = load_b3d(list, ".\\", (part + ".b3d").c_str(), (part + ".res").c_str(), ModuleLoadOptions{});
            scene_resolve();
            moduleChanged(loaded);
        }
        vrNode* pose = route->findObject(worldgen::kStartSpace);
        get_space_world_matrix(pose, start);
        vrViewer* v = viewer();
        start_room = FindTreeCollision(static_cast<vrNode*>(v->room), row(start, 3), row(start, 3));
        Vehicles_Reset();
        load_model(nullptr, 980, 0);
    }
    ~Circuit() override {
        list.clear();
        name_registry().purge();
        set_car_world(nullptr);
        remove_room_setup(collision_room_setup);
        vehicle_send() = VehicleSend{};
        vehicle_effects() = VehicleEffects{};
        sim_time::set_fixed_step(0);
    }

    // A pose `ahead` metres along the start pose's forward axis and `right` to its right.
    T_Matrix pose_at(float ahead, float right = 0) const {
        T_Matrix m = start;
        m.row[3] += m.row[1] * ahead + m.row[0] * right;
        return m;
    }
    vrNode* room_at(const T_Matrix& m) const { return FindTreeCollision(start_room, row(start, 3), row(m, 3)); }

    // The driven truck of a model at a ground pose, its physics model standing there.
    _Vehicle* truck(const T_Matrix& ground, int model = 0, bool viewed = true) {
        const T_Matrix body = vehicle_rows[model].body_matrix * ground;
        auto* car = new _Car_V(room_at(ground), body, model);
        car->set_mode(3);
        car->input.analog_pedals = 1;
        car->input.analog_steering = 1;
        auto* v = new _Vehicle(car, 1);
        v->set_attached_to_viewer(viewed ? 1 : 0);
        return v;
    }

    // A wall of the object tree across the road: `ahead` metres from the start, facing the grid.
    void wall_across(float ahead, float half_width = 12.0f) {
        const T_Matrix m = pose_at(ahead);
        vrNode* room = room_at(m);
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
};

// Runs the tests of a program in a copy of the default world.
class OnCircuit : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        test_world::copy_default_world(std::filesystem::current_path());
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

    std::unique_ptr<Circuit> circuit;
    _Vehicle* truck = nullptr;
    TaskManager manager;
};

}  // namespace truck_test
