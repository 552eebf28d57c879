// The trash box's construction from its row of the technical data, its set-up on the ground, and its
// task action.
#include "collision/trash_box.h"

#include <algorithm>
#include <cmath>

#include "engine/diagnostics.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/face_geometry.h"
#include "scene/scene_appl.h"
#include "scene/node_test.h"
#include "scene/test_surface.h"

using namespace carm;

namespace {
constexpr float kSecondCoeff = 0.5f;
constexpr float kSpinDamping = 0.95f;  // per tenth of a second while in contact

bool row_loaded(int type) { return type >= 0 && type < trash_box_count && trash_box_ini[type].mass > 0; }

vrCFace make_face(std::vector<T_Vector> points) {
    vrCFace f;
    f.points = std::move(points);
    f.pointCount = uint16_t(f.points.size());
    T_Vector c;
    for (const T_Vector& p : f.points) c += p;
    f.centre = c / float(f.points.size());
    for (const T_Vector& p : f.points) f.radius = std::max(f.radius, (p - f.centre).length());
    f.plane = plane_through(f.points[0], f.points[1], f.points[2]);
    return f;
}

}  // namespace

std::vector<vrCFace> block_faces(const T_Vector& lo, const T_Vector& hi) {
    const T_Vector c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    return {make_face({c[0], c[3], c[2], c[1]}), make_face({c[4], c[5], c[6], c[7]}),
            make_face({c[0], c[1], c[5], c[4]}), make_face({c[1], c[2], c[6], c[5]}),
            make_face({c[2], c[3], c[7], c[6]}), make_face({c[3], c[0], c[4], c[7]})};
}

_TrashBox* _TrashBox::construct_sender(const char* name, vrNode* model, vrNode* space, const T_Matrix& placement,
                                       int type) {
    if (!row_loaded(type)) {
        warn_log("_TrashBox: refused a box of a type outside the loaded rows", uint32_t(type));
        return nullptr;
    }
    auto* box = new _TrashBox(name, false, model, space, type);
    box->set_up(type, space, placement);
    return box;
}

_TrashBox* _TrashBox::construct_receiver(const char* name, vrNode* model, vrNode* space, const T_Matrix& placement,
                                         int type) {
    if (!row_loaded(type)) {
        warn_log("_TrashBox: refused a received box of a type outside the loaded rows", uint32_t(type));
        return nullptr;
    }
    if (Moving_Priority() + 1 >= BEGIN_PRIOR) {
        warn_log_count("_TrashBox: refused a received box past the priority limit", Moving_Priority());
        return nullptr;
    }
    auto* box = new _TrashBox(name, true, model, space, type);
    box->set_up(type, space, placement);
    // The copy follows the placements its owner sends instead of moving by itself.
    box->net_slave = 1;
    return box;
}

namespace {

bool in_room(vrNode* node, const vrNode* room) { return node && node->getRoot() == room; }

// A world part leaves: the trash boxes that stand in its rooms (now or at the start of the frame),
// hang in them (a box whose centre is still before a door may hang behind it) or call its models
// go first, here on the main thread, before the loader thread frees the part: a box is the part's
// furniture, and a station makes its own again when the part's rooms join once more.
void drop_leaving_room_boxes(vrNode* room) {
    const void* part = room->owner;
    for (_MovingBox* b = _MovingBox::first_box(); b;) {
        _MovingBox* following = b->next_box();
        auto* box = dynamic_cast<_TrashBox*>(b);
        if (box && (in_room(box->item_space, room) || in_room(box->prev_space, room) || in_room(box->parent, room) ||
                    (part && box->model() && box->model()->owner == part))) {
            if (box->manager) box->manager->remove(box);
            delete box;
        }
        b = following;
    }
}

}  // namespace

_TrashBox::_TrashBox(const char* name, bool received_copy, vrNode* model, vrNode* space, int type_)
    : _MovingBox(name, received_copy, T_Matrix(), space, trash_box_ini[type_].collision_radius,
                 trash_box_ini[type_].rubber_coeff, kSecondCoeff) {
    type = type_;
    build_shape(model);
    add_room_teardown(drop_leaving_room_boxes);
}

_TrashBox::~_TrashBox() {
    // The shape's children are this box's members' nodes or its own event: the event goes with the
    // group, the model call is taken out first.
    model_call_.detach();
}

namespace {

// Widens the box lo..hi to hold p.
void widen_box_bounds(T_Vector& lo, T_Vector& hi, const T_Vector& p) {
    lo = T_Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = T_Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

}  // namespace

void _TrashBox::build_shape(vrNode* model) {
    const _TrashBoxIni& row = trash_box_ini[type];
    if (row.corner_mark_count > 0) {
        T_Vector lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (int i = 0; i < row.corner_mark_count && i < 20; ++i) {
            const T_Vector p = point_through(row.com_matrix, row.corner_marks[i]);
            widen_box_bounds(lo, hi, p);
        }
        auto* faces = new vrNodeEvent(SHAPE_FACES, "trash_faces");
        faces->surface.faces = block_faces(lo, hi);
        faces->surface.count = int32_t(faces->surface.faces.size());
        faces->surface.index.build(faces->surface.faces);
        shape_.insertChild(0, faces);
        shape_.collisionProxy = faces;
    }
    if (model) {
        model_call_.called = model;
        shape_.insertChild(0, &model_call_);
    }
    called = &shape_;
}

void _TrashBox::set_up(int t, vrNode* space, const T_Matrix& placement) {
    set_collision_flag(2);
    clear_collision_flag(1);
    set_Box_Collision_Detail(MOVE_BOX_AS_BOX);
    type = t;
    const _TrashBoxIni& row = trash_box_ini[t];
    mass = row.mass;
    collision_center = row.collision_center;
    size = row.collision_radius;
    inertia = row.inertia;
    body_to_node = row.com_matrix;
    node_to_body = row.com_matrix_inv;
    for (int i = 0; i < row.corner_mark_count && i < 20; ++i) add_col_point(0, row.corner_marks[i]);
    plane_count = std::min(row.collision_plane_count, int32_t(kPoints));
    for (int i = 0; i < plane_count; ++i) set_plane(i, row.collision_planes[i]);
    compute_plane_extents();
    // The collision shape stands in for the model in every segment query (the group's proxy).
    shape_box = false;
    if (shape_.collisionProxy)
        for (const vrCFace& f : static_cast<vrNodeEvent*>(shape_.collisionProxy)->surface.faces)
            for (const T_Vector& p : f.points) {
                if (!shape_box) shape_lo = shape_hi = p, shape_box = true;
                widen_box_bounds(shape_lo, shape_hi, p);
            }
    col_active = 0;
    item_space = space;
    matrix = body_to_node * placement;
    inv_matrix = inverse(matrix);
    drop_to_ground();
    set_velocity(zero());
    set_angular_velocity(zero());
    save_previous();
    get_state();
    store_state();
}

void _TrashBox::run() {
    if (net_slave) {
        process();
        return;
    }
    const float dt = car_frame_step();
    save_previous();
    switch_movement_kind();
    integrate(0.0f);
    if (contact_flags) set_angular_velocity(angular_velocity * std::pow(kSpinDamping, dt / 0.1f));
    // The frame's turn from the spin as it is now, so that damping and rest slow a tumbling box.
    step_rotation = angular_velocity * dt;
    col_active = 0;
    move_frame();
    _MovingBox::run();
}
