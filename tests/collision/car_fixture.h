// A truck model on small scenes of the collision tests: the technical data written and read in a
// scratch folder, the scene world installed, fixed 20 ms steps and a pinned bump source.
#pragma once

#include <memory>

#include "collision/bump_random.h"
#include "collision/scene_car_world.h"
#include "collision/surface_response.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "physics/truck_fixture.h"
#include "scene_fixture.h"

namespace collision_test {

class CarEnv : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        ResetTechTables();
        truck_fixture::truck_ini().write("truck.ini");
        truck_fixture::tech_file().write("trucks.tch");
        LoadGameConfig();
        LoadTechGeometry("TECH%d");
        sim_time::set_fixed_step(20);
        sim_time::reset_clock(100.0);
        previous_ = set_car_world(&scene_car_world());
        set_bump_random_seed(1);
        road_wet = 0;
    }
    void TearDown() override {
        set_car_world(previous_);
        set_bump_random_source(nullptr);
        road_wet = 0;
        sim_time::set_fixed_step(0);
        FatalCatcher::TearDown();
    }

    // A truck standing in the room at (x, y), heading along +y, placed on what is under it.
    std::unique_ptr<_Car_V> truck(vrNode* room, float x = 0, float y = 0, float z = 1.5f, int hifi = 3) {
        T_Matrix start;
        start.row[3] = T_Vector(x, y, z);
        auto car = std::make_unique<_Car_V>(room, start, 0);
        car->set_mode(hifi);
        car->query_root = car->space_node_start = room;
        return car;
    }
    // The wheel's probe as the four-wheel solver places it.
    static T_Vector probe_of(const _Car_V& car, int w) {
        return carm::point_through(car.body_matrix, car.wheel_points[w] - T_Vector(0, 0, car.hmin[w] + car.wheel_radius[w]));
    }
    // The start of a step as the integrator makes it: this pose and these contacts become the previous.
    static void begin_step(_Car_V& car) { car.save_previous_state(); }

private:
    CarWorld* previous_ = nullptr;
};

}  // namespace collision_test
