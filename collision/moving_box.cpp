// The moving box: its list, state reset, shape set-up, neighbours, movement kind, sleep and wake,
// and the following of a received placement.
#include "collision/moving_box.h"

#include <cmath>
#include <cstring>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "scene/module.h"
#include "scene/world_part.h"

using namespace carm;

namespace {
SelfListItem* g_first_box = nullptr;
constexpr float kNoNeighbour = 100000.0f;

float dist2_to_centre(const _MovingBox& from, const _MovingBox& to) {
    return len2(row(from.matrix, 3) - point_through(to.matrix, to.collision_center));
}

// a brought within pi of b.
double near_angle(double a, double b) {
    while (a - b > kPiShort) a -= 2 * kPiShort;
    while (a - b < -kPiShort) a += 2 * kPiShort;
    return a;
}
}  // namespace

T_Matrix viewer_inv_camera;

MovingBoxNet& moving_box_net() {
    static MovingBoxNet net;
    return net;
}

_MovingBox* _MovingBox::first_box() { return box_of(g_first_box); }

SelfListItem** _MovingBox::list_head() { return &g_first_box; }

_MovingBox* _MovingBox::construct_sender(const char* name, const T_Matrix& placement, vrNode* space, float size,
                                         float collision_coeff, float second_coeff) {
    return new _MovingBox(name, false, placement, space, size, collision_coeff, second_coeff);
}

_MovingBox* _MovingBox::construct_receiver(const char* name, const T_Matrix& placement, vrNode* space, float size,
                                           float collision_coeff, float second_coeff) {
    if (Moving_Priority() + 1 >= BEGIN_PRIOR) {
        warn_log_count("_MovingBox: refused a received box past the priority limit", Moving_Priority());
        return nullptr;
    }
    return new _MovingBox(name, true, placement, space, size, collision_coeff, second_coeff);
}

namespace {

bool a_box_holds(const vrModule* part) {
    for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box())
        if (b->holds_part(part)) return true;
    return false;
}

}  // namespace

bool _MovingBox::holds_part(const vrModule* part) const {
    // Its room now and at the start of the frame, the room its node hangs in (a box whose centre
    // is still before a door may hang behind it), the model it calls and the hinged object it hit.
    for (const vrNode* node : {item_space, prev_space, parent, called, hinge_space, hinge_node})
        if (node_in_part(node, part)) return true;
    return false;
}

_MovingBox::_MovingBox(const char* name, bool received_copy, const T_Matrix& placement, vrNode* space, float size_,
                       float collision_coeff_, float second_coeff_)
    : _MovingItem(name, received_copy, placement, space, size_) {
    // Whatever kind of box (or truck) this is, the parts it stands in stay from its first frame.
    add_world_part_keeper(a_box_holds);
    MovingBoxNet& net = moving_box_net();
    if (net.take_ids) net.take_ids(*this);
    reset_box_state(collision_coeff_, second_coeff_);
    if (net.register_block) {
        net.register_block(*this, int16_t(block_count++), &velocity, 24, !received);
        net.register_block(*this, int16_t(block_count++), &net_contact_flags, 4, !received);
    }
}

_MovingBox::~_MovingBox() {
    if (MovingBoxNet& net = moving_box_net(); net.release) net.release(*this);
    // The box leaves the list as its link goes, after this.
    for (_MovingBox* b = first_box(); b; b = b->next_box()) b->remove_neighbour(this);
}

void _MovingBox::reset_box_state(float collision_coeff_, float second_coeff_) {
    attached_to_viewer = 0;
    netID = block_count;
    box_word = 1;
    net_placed = 0;
    reset_time = last_box_contact_time = car_absolute_time();
    state = 2;
    contact_flags = had_contact = 0;
    col_count[0] = col_count[1] = col_cursor[0] = col_cursor[1] = col_active = 0;
    box_mode = MOVE_BOX_AS_BOX;
    try_set_box = resting = task_running = 0;
    col_flags = 13;
    for (int i = 0; i < kNeighbours; ++i) neighbours[i] = nullptr, neighbour_dist2[i] = 1.0e7f;
    plane_count = 0;
    min_extent = 0;
    last_contact.contactPoint = last_contact.contactNormal = zero();
    prev_contact_normal = zero();
    collision_coeff = collision_coeff_;
    second_coeff = second_coeff_;
    for (int i = 0; i < kPoints; ++i) {
        point_words[i] = 0;
        point_vecs[i] = T_Vector(0, 0, -1000);
        point_normals[i] = axis_z();
    }
    for (float& e : ms.extent) e = 0.5f * size;
}

int _MovingBox::add_col_point(int list, const T_Vector& p) {
    const int l = list ? 1 : 0;
    if (col_count[l] >= kPoints) return 0;
    col_points[l][col_count[l]] = p;
    return ++col_count[l];
}

int _MovingBox::next_col_point(T_Vector& out) {
    if (col_active != 0 && col_active != 1) return 0;
    int& cursor = col_cursor[col_active];
    if (cursor < col_count[col_active]) {
        out = col_points[col_active][cursor];
        return ++cursor;
    }
    cursor = 0;
    return 0;
}

void _MovingBox::set_plane(int plane, const T_Plane& source) {
    if (plane < 0 || plane >= kPoints) return;
    _MBPlane& p = planes[plane];
    p.normal = source.normal();
    p.distance = source.d;
    p.point = p.normal * -p.distance;
    for (uint8_t& b : p.on_plane) b = 0;
}

void _MovingBox::mark_points_on_planes() {
    for (int k = 0; k < plane_count && k < kPoints; ++k)
        for (int i = 0; i < col_count[1]; ++i)
            planes[k].on_plane[i] =
                std::fabs(dot(planes[k].normal, col_points[1][i]) - planes[k].distance) < contact_epsilon ? 1 : 0;
}

void _MovingBox::set_collision_flag(int bit) {
    if (bit == 1 || bit == 2 || bit == 8) col_flags |= bit;
}

void _MovingBox::clear_collision_flag(int bit) {
    if (bit == 1 || bit == 2 || bit == 4 || bit == 8) col_flags &= ~bit;
}

void _MovingBox::set_Box_Collision_Detail(int flag) {
    if (flag == 0 || flag == 1) box_mode = flag;
    else if (flag == 2 || flag == 3) try_set_box = flag;
    else FatalError("_MovingBox::set_Box_Collision_Detail() : flag<0||flag>3");
}

void _MovingBox::set_detail_mode(int mode) {
    if (mode >= 0 && mode <= 3) box_mode = mode;
}

int _MovingBox::point_inside(const T_Vector& p) const {
    const T_Vector q = point_through(inv_matrix, p);
    for (int k = 0; k < plane_count && k < kPoints; ++k)
        if (!(dot(planes_a[k].normal, q) <= -planes_a[k].distance)) return 0;
    return 1;
}

void _MovingBox::remove_neighbour(const _MovingBox* other) {
    for (_MovingBox*& n : neighbours)
        if (n == other) n = nullptr;
}

void _MovingBox::rebuild_neighbours() {
    for (int i = 0; i < kNeighbours; ++i) neighbours[i] = nullptr, neighbour_dist2[i] = kNoNeighbour;
    for (_MovingBox* b = first_box(); b; b = b->next_box()) {
        if (b == this) continue;
        const float d2 = dist2_to_centre(*this, *b);
        int i = 0;
        while (i < kNeighbours && neighbours[i] && !(neighbour_dist2[i] > d2)) ++i;
        if (i == kNeighbours) continue;
        for (int k = kNeighbours - 1; k > i; --k) neighbours[k] = neighbours[k - 1], neighbour_dist2[k] = neighbour_dist2[k - 1];
        neighbours[i] = b;
        neighbour_dist2[i] = d2;
    }
}

_MovingBox* _MovingBox::find_touching_neighbour() {
    for (_MovingBox* b : neighbours) {
        if (!b) break;
        const float d2 = dist2_to_centre(*this, *b);
        const float L1 = sq(ms.extent[1] + b->ms.radius), L2 = sq(ms.radius + b->ms.extent[1]);
        if (d2 <= L1 || d2 < L2) return b;
    }
    return nullptr;
}

void _MovingBox::switch_movement_kind() {
    if (col_flags & BOX_SWITCH_BY_VIEW) {
        const T_Vector c = point_through(viewer_inv_camera, row(matrix, 3));
        const float d2 = len2(c);
        const bool in_view = std::fabs(c.x) < c.y || std::fabs(c.z) < c.y;
        if (box_mode == 0 || box_mode == 1) {
            if (d2 < 225 || (d2 < 10000 && in_view)) try_set_box = MOVE_BOX_AS_BALL;
        } else if (box_mode == MOVE_BOX_AS_BALL) {
            if (d2 < 49 || (d2 < 900 && in_view)) box_mode = MOVE_BOX_AS_BOX;
        } else if (box_mode == MOVE_BOX_AS_BOX && d2 > 100) {
            if (d2 > 900 || (std::fabs(c.x) > c.y && std::fabs(c.z) > c.y)) try_set_box = MOVE_BOX_AS_BALL;
        }
    }
    if (try_set_box == MOVE_BOX_AS_BALL || try_set_box == MOVE_BOX_AS_BOX) {
        if (!find_touching_neighbour()) {
            box_mode = try_set_box;
            try_set_box = 0;
        }
    } else if (try_set_box != 0 && try_set_box != 1) {
        FatalError("_MovingBox::run():try_set_box!=MOVE_BOX_AS_BALL||MOVE_BOX_AS_BOX");
    }
}

void _MovingBox::move_frame(uint32_t flags) {
    const int32_t old = contact_flags;
    had_contact = old;
    contact_flags &= ~(1 | 4);
    move(car_frame_step(), flags);
    had_contact = (old || contact_flags) ? 1 : 0;
    net_contact_flags = contact_flags;
}

void _MovingBox::run() {
    if (resting && contact_flags) {
        task_running = 0;
        send_resting();
        return;
    }
    contact_flags = 0;
    rebuild_neighbours();
    resting = 0;
    task_running = 1;
    post(1);
}

void _MovingBox::refresh_placement() {
    // A peer's values that are not numbers are ignored: the last good ones stand.
    if (!finite(velocity)) velocity = ms.velocity;
    if (!finite(angular_velocity)) angular_velocity = ms.angular_velocity;
    set_velocity(velocity);
    set_angular_velocity(angular_velocity);
    if (contact_flags || had_contact) {
        net_placed = 1;
        update_space();
        contact_flags = 0;
    }
}

void _MovingBox::process() {
    const float dt = car_frame_step();
    net_placed = 2;
    rebuild_neighbours();
    T_Matrix local;
    if (vrNodeSpace* s = placingSpace(vrNodeCall::space)) s->getMatrix(local);
    T_Matrix W = body_to_node * local;
    if (!finite(W)) W = prev_matrix;  // a received placement that is not numbers is ignored
    T_Matrix T = W;
    const T_Vector prev = row(prev_matrix, 3);
    // Easing toward the viewer's truck and riding on it even out a network's late and uneven
    // placements; a recording has every frame's, and eased copies would leave the recorded track.
    const bool ride = (col_flags & BOX_RIDE_WITH_VIEWER) && !as_recorded;
    if (ride && net_contact_flags == 0) {
        for (int i = 0; i < kNeighbours && neighbours[i]; ++i) {
            if (!neighbours[i]->attached_to_viewer || !(neighbour_dist2[i] < 10000)) continue;
            // Near the player's truck the copy eases toward the received pose from its own motion.
            const T_Vector v = velocity * dt;
            const T_Vector D = row(W, 3) - prev;
            T_Vector p = prev + v;
            if (len(D) > 0.01f) {
                const float w = 1.0f / (1.0f + 5.0f * len(v) / len(D));
                p = prev + D * w + v * (1 - w);
            }
            Pose a = to_pose(W);
            const Pose b = to_pose(prev_matrix);
            const double f = std::pow(0.6, dt / 0.1);
            a.a = (1 - f) * near_angle(a.a, b.a) + f * b.a;
            a.b = (1 - f) * near_angle(a.b, b.b) + f * b.b;
            a.c = (1 - f) * near_angle(a.c, b.c) + f * b.c;
            a.x = p.x, a.y = p.y, a.z = p.z;
            T = from_pose(a);
            break;
        }
    }
    _MovingBox* carrier = nullptr;
    if (ride) {
        for (int i = 0; i < kNeighbours && neighbours[i] && !carrier; ++i) {
            _MovingBox* n = neighbours[i];
            const float reach = 1.5f * ((n->state_speed + state_speed) * dt + n->ms.radius + ms.radius);
            if (n->attached_to_viewer && std::sqrt(neighbour_dist2[i]) < reach && len2(row(T, 3) - prev) <= 100)
                carrier = n;
        }
    }
    if (!carrier) {
        matrix = T;
        inv_matrix = inverse(T);
        // The copy's room follows it as the owner's truck went: traced through the doors from the
        // room it stood in to where it stands now. A trace between the placing node's place and the
        // body's (a few decimetres apart) passed no door, and the copy stayed in the room it was
        // made in, holding that world part and the view with it, however far it drove.
        if (vrNode* room = item_space ? FindTreeCollision(item_space, prev, row(T, 3)) : nullptr) item_space = room;
        contact_flags = had_contact = 0;
        step_report = 0;
        if (col_flags & BOX_RIDE_WITH_VIEWER) {
            // A placement taken as received stays the received one, to its bits: through the body's
            // frame and back a coordinate can come back a unit of its last place apart.
            if (std::memcmp(&T, &W, sizeof T) == 0 && finite(local)) {
                vrNode* room = room_holding(row(local, 3));
                attach_to_space(local, room ? room : item_space);
            } else {
                update_space();
            }
        }
    } else {
        step_translation = row(T, 3) - prev;
        const Pose r = to_pose(T * prev_inv_matrix);
        step_rotation = T_Vector(float(-r.b), float(r.c), float(r.a));
        move_frame();
    }
    save_previous();
    post(1);
    net_placed = 0;
}

BoxView& _MovingBox::own_view(bool with_point_memory) {
    // What another box's query reads of this one: its present pose, shape and motion.
    BoxView& v = view_;
    v.radius = ms.radius;
    for (int i = 0; i < 3; ++i) v.extent[i] = ms.extent[i];
    v.velocity = velocity;
    v.state_speed = state_speed;
    v.matrix = matrix;
    v.inv_matrix = inv_matrix;
    v.space = item_space;
    v.node = this;
    v.owner = ownerTag;
    v.box_mode = box_mode;
    v.collision_offset = collision_offset;
    v.collision_center = collision_center;
    v.shape_box = shape_box;
    v.shape_lo = shape_lo;
    v.shape_hi = shape_hi;
    v.placed_node = this;
    const int n = active_count();
    // The points change only with the collision detail, and the view is read many times a frame:
    // while they stand bit for bit, the copy and its hull from the last reading stand too.
    static_assert(sizeof(T_Vector) == 3 * sizeof(float));
    const bool same_points = v.points.size() == size_t(n) &&
                             (n == 0 || std::memcmp(v.points.data(), active_points(), size_t(n) * sizeof(T_Vector)) == 0);
    if (!same_points) {
        v.points.assign(active_points(), active_points() + n);
        v.points_changed();
        v.hull_box = n > 0;
        if (n > 0) {
            v.hull_lo = v.hull_hi = v.points[0];
            for (const T_Vector& p : v.points) {
                v.hull_lo = T_Vector(std::fmin(v.hull_lo.x, p.x), std::fmin(v.hull_lo.y, p.y), std::fmin(v.hull_lo.z, p.z));
                v.hull_hi = T_Vector(std::fmax(v.hull_hi.x, p.x), std::fmax(v.hull_hi.y, p.y), std::fmax(v.hull_hi.z, p.z));
            }
        }
    }
    if (with_point_memory) {
        v.point_words.assign(point_words, point_words + n);
        v.point_vecs.assign(point_vecs, point_vecs + n);
        v.point_normals.assign(point_normals, point_normals + n);
    }
    return v;
}

BoxView& _MovingBox::view() {
    BoxView& v = own_view();
    // The nearest boxes as they stand now.
    for (int i = 0; i < kNeighbours; ++i) {
        v.neighbours[i] = neighbours[i] ? &neighbours[i]->own_view(false) : nullptr;
        v.neighbour_dist2[i] = neighbour_dist2[i];
    }
    v.road_origin = road_origin;
    v.road_along = road_along;
    v.road_across = road_across;
    v.road_half_width = road_half_width;
    v.road_height = road_height;
    v.contact_flags = uint32_t(contact_flags);
    v.hinge_hit = hinge_hit;
    v.hinge_space = hinge_space;
    v.hinge_node = hinge_node;
    v.hinge_point = hinge_point;
    return v;
}
