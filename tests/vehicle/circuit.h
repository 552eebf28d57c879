// The generated circuit with every world part in place and the truck models bound, and trucks
// built on it as the race builds them: a physics model at a grid pose and the truck object on it.
#pragma once

#include <string>

#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "collision/scene_car_world.h"
#include "display/device.h"
#include "engine/name_registry.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/module.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "scene/viewer.h"
#include "scene/world_part.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/worldgen.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

namespace truck_test {

using carm::row;

// Loads from the working directory, which holds the default world.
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
        // Trucks here drive without the road network's side walls unless a test installs the guide;
        // a race application run earlier in the process leaves its own in place.
        vehicle_roads() = VehicleRoads{};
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
        vehicle_roads() = VehicleRoads{};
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
};

}  // namespace truck_test
