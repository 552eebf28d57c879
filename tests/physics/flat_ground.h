// A stand-in world for the truck model: one flat, level ground plane, and a plain wheel contact solver.
#pragma once

#include <algorithm>

#include "physics/car_v.h"
#include "physics/sim_time.h"

// Answers the truck model's world queries with a single horizontal plane at a fixed height. The
// three segment queries share one plane-crossing test, while the wheel solver works from the car's
// own matrix and writes its contact fields directly. Two counters record calls, so a test can tell
// whether a step reached the solver or the overturned path.
class FlatGround final : public CarWorld {
public:
    explicit FlatGround(float height = 0.0f) : height_(height) {}

    bool road_segment_contact(int32_t, vrNode*, const T_Vector& a, const T_Vector& b, CarContact& rec) override {
        return cross_plane(a, b, rec);
    }
    bool start_contact(vrNode*, bool, const T_Vector& a, const T_Vector& b, CarContact& rec) override {
        return cross_plane(a, b, rec);
    }
    bool find_contact_in_world(vrNode*, const T_Vector& a, const T_Vector& b, CarContact& rec) override {
        return cross_plane(a, b, rec);
    }
    vrNode* walk_tree_for_contact(vrNode*, const T_Vector&, const T_Vector&) override { return nullptr; }

    // Each wheel meets the plane straight below its anchor while the ground is within its reach.
    void solve_wheel_contacts(_Car_V& car) override {
        ++solver_calls;
        const T_Vector z(0, 0, 1);
        for (int i = 0; i < 4; ++i) {
            T_Vector anchor = carm::point_through(car.body_matrix, car.wheel_points[i]);
            // Equals hmin when the anchor is exactly one wheel radius above the plane, and grows
            // as the body rises.
            float reach = anchor.z - height_ - car.wheel_radius[i] + car.hmin[i];
            // The extra 0.5 records ground slightly beyond full extension: with hmax 0.3, a reach
            // of 0.6 sets the ground flag, yet the wheel still counts as airborne.
            bool touching = reach <= car.hmax[i] + 0.5f;
            car.ground[i] = Ground{T_Vector(anchor.x, anchor.y, height_), z, int16_t(touching ? 1 : 0), 0, 0, {}};
            car.wheel_airborne[i] = touching && reach <= car.hmax[i] ? 0 : 1;
            car.susp_force[i] = T_Vector();
        }
        car.ground_normal_sum = z;
        car.ground_up = z;
        car.any_wheel_airborne = car.wheel_airborne[0] || car.wheel_airborne[1] || car.wheel_airborne[2] ||
                                 car.wheel_airborne[3];
        car.front_wheels_airborne = car.wheel_airborne[0] && car.wheel_airborne[1];
        car.rear_wheels_airborne = car.wheel_airborne[2] && car.wheel_airborne[3];
        car.all_wheels_airborne = car.front_wheels_airborne && car.rear_wheels_airborne;
        car.susp_length_max_start = *std::max_element(car.susp_length_start, car.susp_length_start + 4);
        car.solver_hold = 0;
        car.extra_force = T_Vector();
        car.extra_torque = T_Vector();
    }
    void free_flight_step(_Car_V& car, T_Matrix& result) override {
        car.velocity += car.gravity * car_frame_step();
        // The new pose goes out through result; body_matrix itself is not modified here.
        result = car.tilt_step * car.body_matrix;  // turned by its whole spin, as the scene's world turns it
    }
    void overturned_step(_Car_V&) override { ++overturned_calls; }
    // A bump stop takes out the velocity into the ground.
    void contact_response(const T_Vector&, const T_Vector& dir, const T_Matrix&, const T_Matrix&, float, T_Vector& v,
                          T_Vector&, const T_Vector&) override {
        float into = dot(v, dir);
        // Removes only the part against dir, which must be unit length: v (3, 0, -2) with dir (0,
        // 0, 1) becomes (3, 0, 0).
        if (into < 0) v -= dir * into;
    }

    int solver_calls = 0;
    int overturned_calls = 0;

private:
    bool cross_plane(const T_Vector& a, const T_Vector& b, CarContact& rec) const {
        // An end on the plane counts as crossing, but a level segment never does, which also keeps
        // the division below from being by zero. A miss leaves rec untouched.
        if ((a.z - height_) * (b.z - height_) > 0 || a.z == b.z) return false;
        // Fraction of the way from a to b: heights 3 and -1 above the plane give 0.75.
        float t = (a.z - height_) / (a.z - b.z);
        rec.contact_point = a + (b - a) * t;
        rec.contact_normal = T_Vector(0, 0, 1);
        rec.result |= 1;
        return true;
    }
    float height_;
};
