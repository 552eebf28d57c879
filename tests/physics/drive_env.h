// A loaded truck standing on the flat ground, driven frame by frame with the fixed 20 ms step.
#pragma once

#include <memory>

#include "physics_env.h"

class DriveEnv : public PhysicsEnv {
protected:
    void SetUp() override {
        PhysicsEnv::SetUp();
        load();
    }
    // A truck of model 0 at the origin, heading +y, in the given fidelity mode.
    std::unique_ptr<_Car_V> make_truck(int hifi = 3, const T_Matrix& start = T_Matrix()) {
        auto car = std::make_unique<_Car_V>(nullptr, start, 0);
        car->set_mode(hifi);
        return car;
    }
    void frame(_Car_V& car) {
        sim_time::tick();
        car.run();
    }
    void frames(_Car_V& car, int n) {
        for (int i = 0; i < n; ++i) frame(car);
    }
    static float speed(const _Car_V& car) { return car.speed_forward; }
    static T_Vector position(const _Car_V& car) { return car.body_matrix.row[3]; }
};
