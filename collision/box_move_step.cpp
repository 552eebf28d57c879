// The box's move step (free in detail 0, else the collision step; then slowing on level ground,
// holding still at rest, and the ground check), the wake-ups by another item's contact, the support
// a box touches, and the placing of a box on the ground below it.
#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
constexpr int32_t FLAG_REST_ON_GROUND = 2, FLAG_SLOW_AND_REST = 8;
constexpr float kStill = 0.03f;         // v^2 and w^2 of a box at rest
constexpr float kFlatFace = -0.999f;    // a face this close to the contact plane lies flat
// Both are lower bounds on the z of a unit contact normal: 0.98 admits slopes up to about 11
// degrees, 0.6 up to about 53.
constexpr float kLevel = 0.98f, kGround = 0.6f;
}  // namespace

int _MovingBox::move(float dt, uint32_t flags) {
    step_report = 0;
    if (box_mode == MOVE_BOX_AS_BALL) flags |= BOX_STEP_SPHERE;
    if (box_mode == BOX_DETAIL_PATH) flags |= BOX_STEP_PATH;
    int result = 0;
    if (box_mode == 0) {
        const T_Vector spin = angular_velocity * dt;
        matrix = step_pose(spin, velocity * dt);
        inv_matrix = inverse(matrix);
        // The room is sought along the path from the previous position; when none is found the box
        // stays in prev_space.
        vrNode* room = prev_space ? FindTreeCollision(prev_space, row(prev_matrix, 3), row(matrix, 3)) : nullptr;
        item_space = room ? room : prev_space;
    } else {
        result = collide(flags);
    }
    // A net_slave box takes its pose and leaves before any slowing or rest is decided.
    if (net_slave) {
        set_pose(item_space, matrix);
        return result;
    }
    const float v2 = len2(velocity), w2 = len2(angular_velocity);
    const T_Vector N = last_contact.contactNormal;
    // The least dot of the contact normal with the face normals turned to world: -1 means a face
    // squarely against the surface. It starts at -1, so with no planes, or a contact steeper than
    // kGround, the flatness test below passes by itself.
    float F = -1.0f;
    if (contact_flags && N.z > kGround && plane_count) {
        F = 1.0f;
        for (int k = 0; k < plane_count && k < kPoints; ++k) F = std::min(F, dot(N, turn(matrix, planes_a[k].normal)));
    }
    if (!(col_flags & FLAG_SLOW_AND_REST)) {
        set_pose(item_space, matrix);
        return result;
    }
    if (!(contact_flags && v2 <= kStill && w2 <= kStill && F <= kFlatFace)) {
        if (contact_flags && N.z > kLevel) {
            // Tied to time, not to frames: 0.97 per half second, so a dt of 0.05 gives about
            // 0.997. The limits are squares, a speed of 1 and a spin of 0.5.
            const float k = std::pow(0.97f, dt / 0.5f);
            if (v2 < 1.0f) set_velocity(velocity * k);
            if (w2 < 0.25f) set_angular_velocity(angular_velocity * k);
        }
        set_pose(item_space, matrix);
        return result;
    }
    // At rest flat on a face: the box does not move this step.
    set_pose(prev_space, prev_matrix);
    if (col_flags & FLAG_REST_ON_GROUND) {
        if (plane_count && !(contact_flags && N.z > kGround)) {
            // The probe scales with the box: a farthest face point at 0.5 searches from 1 above to
            // 1.5 below.
            float r = len(planes_a[0].point);
            if (plane_count > 1) r = std::max(r, len(planes_a[1].point));
            place_on_ground(2 * r, 3 * r);
        }
        // A box whose last contact resolves to another item is held still but not marked resting.
        if (!contact_flags || !hit_item(last_contact)) resting = 1;
    }
    return result;
}

bool _MovingBox::place_on_ground(float up, float down) {
    const T_Vector at = row(matrix, 3);
    vrCollision record;
    // Without a hit the pose stays untouched.
    if (!WalkTreeForContact2(item_space, at + axis_z() * up, at - axis_z() * down, record, ownerTag)) return false;
    const T_Vector P = record.contactPoint, n = record.contactNormal;
    T_Matrix M = matrix;
    // Drops the origin along the normal onto the contact plane; settle_on_plane then works from
    // that pose.
    M.row[3] = at - n * dot(at - P, n);
    M = settle_on_plane(M, inverse(M), n, P);
    vrNode* room = room_holding(row(M, 3));
    set_pose(room ? room : item_space, M);
    return true;
}

void _MovingBox::drop_to_ground() {
    if (plane_count) place_on_ground(5.0f, 20.0f);
}

namespace {
// The hop of a box that a contact wakes, on top of its speed.
float hop(float speed, bool capped) {
    // A speed of 10 gives 2.05, or 0.55 when capped; even a box at zero speed gets 0.05.
    float s = 0.2f * speed;
    if (capped) s = std::min(s, 0.5f);
    return s + 0.05f;
}
}  // namespace

// Expects velocity to hold the impact's result already, since the impulse is taken as its change
// from prev_velocity.
void _MovingBox::wake_by_impact(const vrCollision& record, _MovingItem* other, float dt) {
    if (net_placed) {
        report_contact_to_owner(record, other, dt);
        return;
    }
    // Only a box not yet running is posted, announced and given the hop; a later contact skips all
    // three.
    if (!task_running) {
        post(1);
        task_running = 1;
        send_touched();
        set_velocity(velocity + axis_z() * hop(len(velocity), true));
    }
    on_impact((velocity - prev_velocity) * mass);
    resting = 0;
    contact_flags |= 2;
    last_contact.contactPoint = record.contactPoint;
    // The record holds the other item's view of the contact, so the normal is turned round for
    // this box.
    last_contact.contactNormal = -record.contactNormal;
    last_contact.hitOwner = other ? other->ownerTag : 0;
    // Computed again because the hop may have changed the velocity; move must see the final step.
    step_translation = velocity * dt;
    step_rotation = angular_velocity * dt;
    move(dt, BOX_STEP_NESTED);
    last_box_contact_time = car_absolute_time();
}

// Like wake_by_impact, but the caller supplies both velocities, the hop is uncapped and on_impact
// is not called.
void _MovingBox::wake_with_velocity(const vrCollision& record, _MovingItem* other, float dt, const T_Vector& v,
                                    const T_Vector& w) {
    if (net_placed) {
        report_contact_to_owner(record, other, dt);
        return;
    }
    T_Vector new_v = v;
    if (!task_running) {
        post(1);
        task_running = 1;
        send_touched();
        new_v += axis_z() * hop(len(v), false);
    }
    resting = 0;
    contact_flags |= 2;
    last_contact.contactPoint = record.contactPoint;
    last_contact.contactNormal = -record.contactNormal;
    last_contact.hitOwner = other ? other->ownerTag : 0;
    set_velocity(new_v);
    set_angular_velocity(w);
    step_translation = velocity * dt;
    step_rotation = angular_velocity * dt;
    move(dt, BOX_STEP_NESTED);
    last_box_contact_time = car_absolute_time();
}

// Answers the first neighbour in list order that holds one of this box's active points, not the
// nearest or deepest; neighbours of other modes are passed over.
_MovingBox* _MovingBox::find_touched_support() {
    const T_Vector* pts = active_points();
    for (_MovingBox* s : neighbours) {
        if (!s) break;
        if (s->box_mode == MOVE_BOX_AS_BALL) {
            const T_Vector c = point_through(s->matrix, s->collision_center);
            const float r2 = sq(s->ms.radius);
            for (int i = 0; i < active_count(); ++i)
                if (len2(point_through(matrix, pts[i]) - c) < r2) return s;
        } else if (s->box_mode == MOVE_BOX_AS_BOX) {
            for (int i = 0; i < active_count(); ++i)
                if (s->point_inside(point_through(matrix, pts[i]))) return s;
        }
    }
    return nullptr;
}
