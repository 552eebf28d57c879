// The box collision step: the frame's motion tried against the scene and the other items, with the
// pose corrected against the contact and the velocities answered by a contact response, until a
// trial is clear or the passes are spent.
#include <algorithm>
#include <cmath>

#include "collision/box_contact_queries.h"
#include "collision/contact_queries.h"
#include "collision/item_collision.h"
#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"

using namespace carm;

namespace {
constexpr int kResponsePasses = 5;
constexpr float kMargin = 0.01f;    // kept between the reference point and a contact plane
constexpr float kOutward = 0.002f;  // the speed a box held at its start pose leaves the surface with

float energy(const _MovingItem& item) {
    const T_Vector& w = item.angular_velocity;
    const T_Vector& I = item.ms.inertia;
    return 0.5f * item.ms.mass * len2(item.velocity) + 0.5f * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z);
}

struct Motion {
    T_Vector v, w;
    float energy;
};
Motion motion_of(const _MovingItem& item) { return {item.velocity, item.angular_velocity, energy(item)}; }
void restore(_MovingItem& item, const Motion& m) {
    item.set_velocity(m.v);
    item.set_angular_velocity(m.w);
}
}  // namespace

T_Matrix _MovingBox::step_pose(const T_Vector& rotation, const T_Vector& translation) const {
    return rotation_about_axis(len(rotation), rotation, zero()) * prev_matrix * carm::translation(translation);
}

void _MovingBox::rederive_step(const T_Matrix& pose, const T_Matrix& start, const T_Matrix& start_inv,
                               T_Vector& translation, T_Vector& rotation) {
    translation = row(pose, 3) - row(start, 3);
    const Pose r = to_pose(pose * start_inv);
    rotation = T_Vector(float(-r.b), float(r.c), float(r.a));
}

int _MovingBox::query_contact(const T_Matrix& pose, float& fraction, float& depth, vrCollision& record,
                              uint32_t flags) {
    // The queries see the box as it stood at the start of the step.
    BoxView& v = view();
    v.matrix = prev_matrix;
    v.inv_matrix = prev_inv_matrix;
    v.space = prev_space;
    int code;
    if (flags & BOX_STEP_PATH) code = path_contact(v, pose, fraction, depth, record);
    else if (flags & BOX_STEP_SPHERE) code = sphere_contact(v, pose, fraction, depth, record, flags);
    else code = points_contact(v, pose, fraction, depth, record, flags);
    // What the query remembered comes back into the box.
    for (size_t i = 0; i < v.point_words.size() && i < size_t(kPoints); ++i) {
        point_words[i] = int32_t(v.point_words[i]);
        point_vecs[i] = v.point_vecs[i];
        point_normals[i] = v.point_normals[i];
    }
    take_hinge(v);
    contact_flags |= int32_t(v.contact_flags & BOX_CONTACT_HINGE);
    return code;
}

_MovingItem* _MovingBox::hit_item(const vrCollision& record) {
    // The owner word of a hit need not be an item: a world object's is a world contact.
    _MovingItem* other = by_owner(record.hitOwner);
    return other == this ? nullptr : other;
}

void _MovingBox::collide_with_box(const vrCollision& record, int code, float fraction) {
    _MovingItem* other = hit_item(record);
    if (!other || other->state != 2) return;
    if (code < 0) {
        // The contact came from the other box's points seen moving against this one: its pose at
        // the contact is its own pose moved by that share of the relative step.
        T_Vector t, r;
        const Pose p = to_pose(record.matrix);
        r = T_Vector(float(-p.b), float(p.c), float(p.a)) * fraction;
        t = row(record.matrix, 3) * fraction;
        other->state_matrix = rotation_about_axis(len(r), r, zero()) * other->matrix * translation(t);
    }
    // Boxes that overlap (made in one place, or pressed together) meet again on every pass; an
    // impulse that would add energy there would spin them up without end, so it is not taken.
    const Motion mine = motion_of(*this), theirs = motion_of(*other);
    T_Matrix unused;
    perform_item_collision(*this, record, *other, unused);
    if (!(energy(*this) + energy(*other) <= 1.0001f * (mine.energy + theirs.energy) + 1e-3f)) {
        restore(*this, mine);
        restore(*other, theirs);
    }
    if (auto* box = dynamic_cast<_MovingBox*>(other)) box->send_contact(*this, record, car_frame_step());
    last_box_contact_time = car_absolute_time();
}

int _MovingBox::collide(uint32_t flags) {
    if (in_collision) return 0;
    if (flags & BOX_STEP_NESTED) in_collision = 1;
    const float dt = car_frame_step();
    int R = kResponsePasses, S = 0;
    if (in_collision) R = net_slave ? 0 : 1, S = 1;
    const bool path = flags & BOX_STEP_PATH, sphere = !path && (flags & BOX_STEP_SPHERE);
    const bool points = !path && !sphere;
    // Every pass starts from the same pose: its points' rooms are traced once.
    view_.keep_start_rooms(true);
    int code = 0;
    for (int k = 0; k < R + S; ++k) {
        T_Matrix W = step_pose(step_rotation, step_translation);
        if (k >= 1) {
            const T_Vector P = last_contact.contactPoint, N = last_contact.contactNormal;
            if (!points) {
                const float d = dot(point_through(W, collision_offset) - P, N);
                auto push = [&](float extent) {
                    if (d < kMargin + extent) W.row[3] += N * (kMargin - d + extent);
                };
                if (code == 1) {
                    push(ms.extent[0]);
                    W = settle_on_plane(W, inverse(W), N, P);
                } else if (code == 2 && std::fabs(N.z) > 0.8f) {
                    push(ms.extent[1]);
                } else if (code == 2) {
                    // A wall: pushed off horizontally, further the steeper the wall leans over.
                    const T_Vector h = unit(T_Vector(N.x, N.y, 0));
                    W.row[3] += h * ((kMargin - d) + ms.extent[1] / std::sqrt(1 - 0.9999f * N.z * N.z));
                } else if (code == 3 || code == 4) {
                    push(ms.extent[2]);
                }
            } else if (k < R) {
                if (!hit_item(last_contact)) {
                    for (int i = 0; i < active_count(); ++i) {
                        if (!(point_words[i] & POINT_MET_WORLD) || (point_words[i] & POINT_MET_BOX)) continue;
                        int32_t below[kPoints] = {}, foreign[kPoints] = {};
                        count_points_below_plane(W, point_vecs[i], point_normals[i], below);
                        bool any_foreign = false, any_supported = false;
                        for (int j = 0; j < active_count(); ++j) {
                            if (!below[j]) continue;
                            if (point_words[j]) any_supported = true;
                            if (!point_words[j] || dot(point_normals[i], point_normals[j]) < 0.997f)
                                foreign[j] = 1, any_foreign = true;
                        }
                        if (any_foreign) W = lift_above_plane(W, point_normals[i], point_vecs[i], foreign);
                        else if (any_supported) W = settle_on_plane(W, inverse(W), point_normals[i], point_vecs[i]);
                    }
                }
            } else {
                W = settle_on_plane(W, inverse(W), N, P);
            }
        }
        const T_Matrix Winv = inverse(W);
        for (int32_t& w : point_words) w = 0;
        clear_hinge();
        float f = 1.0f, depth = 0;
        vrCollision record;
        code = query_contact(W, f, depth, record, flags);
        if (code == 0) {
            if (vrNode* room = prev_space ? FindTreeCollision(prev_space, row(prev_matrix, 3), row(W, 3)) : nullptr)
                item_space = room;
            else item_space = prev_space;
            speed = len(velocity);
            matrix = W;
            inv_matrix = Winv;
            in_collision = 0;
            view_.keep_start_rooms(false);
            return k == 0 ? 0 : 1;
        }
        prev_contact_normal = last_contact.contactNormal;
        last_contact = record;
        contact_flags |= 1;
        step_report |= 1;
        if (k >= R) continue;

        rederive_step(W, prev_matrix, prev_inv_matrix, step_translation, step_rotation);
        const T_Matrix Wf = step_pose(step_rotation * f, step_translation * f);
        if (code > 0) {
            state_matrix = Wf;
            contact_inv_matrix = inverse(Wf);
        } else {
            state_matrix = prev_matrix;
            contact_inv_matrix = prev_inv_matrix;
        }
        const T_Vector u0 = velocity, w0 = angular_velocity;
        const T_Vector P = last_contact.contactPoint, N = last_contact.contactNormal;
        if (path) {
            ItemWorldBounce(*this, last_contact, matrix);
            continue;
        }
        if (hit_item(last_contact)) {
            collide_with_box(last_contact, code, f);
            step_report |= 8;
        } else if (contact_flags & BOX_CONTACT_HINGE) {
            step_report |= 4;
            push_hinged_space();
            ItemWorldImpulse(*this, P, N);
            contact_flags &= ~int32_t(BOX_CONTACT_HINGE);
        } else {
            step_report |= 16;
            const T_Vector r = P - row(state_matrix, 3);
            const T_Vector u = velocity + cross(turn(state_matrix, angular_velocity), r);
            const float un = dot(N, u);
            const bool impulse = (flags & BOX_STEP_ALWAYS_IMPULSE) || car_absolute_time() - last_box_contact_time < 1.0f ||
                                 N.z < 0.6f;
            const T_Vector& v = velocity;
            const bool rest = ((col_flags & 2) && !in_collision && N.z > 0.98f) || -0.36f * len2(u) > std::fabs(un) * un ||
                              2.0f * std::fabs(acceleration.z) * dt > std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
            if (!impulse && rest) ItemPivotResponse(*this, P, N, 0);
            else ItemWorldImpulse(*this, P, N);
        }
        // A response that gives no numbers is not taken.
        if (!finite(velocity) || !finite(angular_velocity)) {
            set_velocity(u0);
            set_angular_velocity(w0);
        }
        on_impact((velocity - u0) * mass);
        step_rotation = angular_velocity * dt;
        step_translation = velocity * dt;
    }
    // Every pass met a contact: the box stays at its start pose, leaving the surface slowly.
    const T_Vector N = last_contact.contactNormal;
    const float s = std::max(dot(N, velocity), 0.0f) + kOutward;
    if (code > 0) set_velocity(in_plane(velocity, N) + N * s);
    matrix = prev_matrix;
    inv_matrix = prev_inv_matrix;
    item_space = prev_space;
    in_collision = 0;
    view_.keep_start_rooms(false);
    return 1;
}
