// Boxes for the box-query tests: a cube standing in a room with its own collision geometry under a
// call node, its collision points at the corners, and sharp objects to put near it.
#pragma once

#include <cstring>
#include <memory>

#include "collision/box_view.h"
#include "scene_fixture.h"

namespace collision_test {

// The six faces of a cube of half size h about the origin, facing out.
inline std::vector<vrCFace> cube_faces(float h) {
    const T_Vector c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                           {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    return {face({c[0], c[3], c[2], c[1]}), face({c[4], c[5], c[6], c[7]}), face({c[0], c[1], c[5], c[4]}),
            face({c[1], c[2], c[6], c[5]}), face({c[2], c[3], c[7], c[6]}), face({c[3], c[0], c[4], c[7]})};
}

// A cube of half size h standing at `at`, its own geometry a face event under a call node placed by
// a space node that follows the box's matrix.
struct FixtureBox : BoxView {
    vrNodeSpace place{"place"};
    vrNodeStGroup body{"body"};
    vrNodeCall call{"box"};

    FixtureBox(vrNode* room, const T_Vector& at, float h, uint32_t tag, int32_t detail) {
        matrix.row[3] = at;
        T_Matrix::invert(inv_matrix, matrix);
        place.local = matrix;
        add(body, {face_event(0, 0, {}, cube_faces(h))});
        body.collisionProxy = body.getList(0);
        call.called = &body;
        call.space = &place;
        call.ownerTag = tag;
        space = room;
        node = &call;
        owner = tag;
        box_mode = detail;
        radius = h * 1.8f;
        extent[0] = extent[1] = 0.25f;
        extent[2] = h * 1.5f;
        for (float x : {-h, h})
            for (float y : {-h, h})
                for (float z : {-h, h}) points.push_back(T_Vector(x, y, z));
        clear_point_memory();
    }
    // The pose the box would take moved by d.
    T_Matrix moved(const T_Vector& d) const {
        T_Matrix m = matrix;
        m.row[3] += d;
        return m;
    }
    void rest_on(FixtureBox& support, int slot = 0) {
        neighbours[slot] = &support;
        const T_Vector d = support.matrix.row[3] - matrix.row[3];
        neighbour_dist2[slot] = dot(d, d);
    }
};

// A sharp object: points of a polyline, bare (sphere_cm 0) or spheres of that radius in hundredths,
// with its reach and optionally a tag word.
inline vrNodeEvent* sharp(const char* name, std::vector<T_Vector> points, float reach, uint32_t sphere_cm = 0,
                          std::vector<uint32_t> tag = {}) {
    auto* e = new vrNodeEvent(SHAPE_FENCE, name);
    e->surface.points = std::move(points);
    e->surface.count = int32_t(e->surface.points.size());
    e->parameters.word0 = sphere_cm ? 1 : 0;
    e->parameters.word1 = sphere_cm;
    uint32_t bits;
    std::memcpy(&bits, &reach, 4);
    e->parameters.values.push_back(bits);
    for (uint32_t t : tag) e->parameters.values.push_back(t);
    e->parameters.count = uint32_t(e->parameters.values.size());
    return e;
}

}  // namespace collision_test
