// A cube-shaped moving box for the box-step tests: its corners as collision points, its six faces as
// planes and as its own collision geometry, standing in a yard whose road is level at z = 0.
#pragma once

#include <memory>

#include "box_fixture.h"
#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"

namespace collision_test {

// room_001 with a level road at z = 0.
struct LevelYard {
    vrNodeRoom room{"room_001"};
    LevelYard() { add(room, {tree("road_001", {face_event(1, 1, {}, {level(-50, -50, 50, 50, 0)}, "road")})}); }
};

struct Cube {
    vrNodeStGroup body{"cube"};
    std::unique_ptr<_MovingBox> box;

    Cube(vrNode* room, const T_Vector& at, float h = 0.5f, float mass = 100.0f) {
        T_Matrix m;
        m.row[3] = at;
        box.reset(_MovingBox::construct_sender("cube", m, room, h * 1.8f, 0.3f, 0.5f));
        add(body, {face_event(0, 0, {}, cube_faces(h))});
        body.collisionProxy = body.getList(0);
        _MovingBox& b = *box;
        b.called = &body;
        const float I = mass * (2 * h) * (2 * h) / 6;
        b.init_motion(mass, T_Vector(I, I, I));
        for (float x : {-h, h})
            for (float y : {-h, h})
                for (float z : {-h, h}) b.add_col_point(0, T_Vector(x, y, z));
        const T_Vector normals[6] = {T_Vector(1, 0, 0), T_Vector(-1, 0, 0), T_Vector(0, 1, 0),
                                     T_Vector(0, -1, 0), T_Vector(0, 0, 1),  T_Vector(0, 0, -1)};
        b.plane_count = 6;
        for (int k = 0; k < 6; ++k) {
            T_Plane p;
            p.nx = normals[k].x, p.ny = normals[k].y, p.nz = normals[k].z, p.d = -h;
            b.set_plane(k, p);
        }
        b.compute_plane_extents();
        b.col_active = 0;
        b.set_collision_flag(2);
        b.clear_collision_flag(1);
        b.set_pose(room, m);
        b.save_previous();
        b.get_state();
    }
    _MovingBox* operator->() { return box.get(); }
    _MovingBox& operator*() { return *box; }

    // One frame of a loose box: the velocity step, the move, then the task's tick.
    void frame() {
        _MovingBox& b = *box;
        const float dt = car_frame_step();
        b.save_previous();
        b.integrate(0);
        b.step_rotation = b.angular_velocity * dt;
        b.move_frame();
        b.run();
    }
};

}  // namespace collision_test
