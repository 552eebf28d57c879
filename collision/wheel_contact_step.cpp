// The wheel contact step with its three growing searches, the partner rule, keeping a lost contact
// for a step, and the medium (water) step.
#include "collision/wheel_contact_step.h"

#include <algorithm>
#include <cmath>

#include "collision/contact_geometry.h"
#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "collision/surface_response.h"
#include "physics/sim_time.h"
#include "scene/node.h"

using namespace carm;

namespace {

// The axle partner: 0 and 1, 2 and 3.
int partner_of(int w) { return w ^ 1; }

void copy_record(const vrCollision& r, CarContact& out) {
    out.radius = r.radius;
    out.transform = r.matrix;
    out.start = r.start;
    out.end = r.end;
    out.contact_point = r.contactPoint;
    out.contact_normal = r.contactNormal;
    out.result = r.result;
    out.node = r.hit;
    out.hit_owner = reinterpret_cast<void*>(uintptr_t(r.hitOwner));
    out.user = int32_t(r.user);
}

// The contact query of one search: the whole space, or its road tree and then its object tree. An
// answer from the object tree is taken only under the partner rule. The contact comes back in
// world coordinates.
enum class Found { nothing, contact, partner_plane, give_up };

Found search_once(_Car_V& car, int w, vrNode* space, const T_Vector& A, const T_Vector& up, vrCollision& rec) {
    if (!car.input.road_wall_collision) {
        rec.result = space ? space->query(QUERY_SEGMENT, rec) : 0;
        if (!(rec.result & HIT_CONTACT)) return Found::nothing;
        TransformContactToWorld(rec);
        return Found::contact;
    }
    NeighbourMemo memo;
    rec.result = RoadCollisionQuery(space, QUERY_SEGMENT, rec, &memo);
    if (rec.result & HIT_CONTACT) {
        TransformContactToWorld(rec);
        return Found::contact;
    }
    rec.result = ObjCollisionQuery(space, QUERY_SEGMENT, rec, &memo);
    if (!(rec.result & HIT_CONTACT)) return Found::nothing;

    // Something fixed under the wheel: it stands on it only as on its partner's road plane, and only
    // when the thing rises above that plane.
    const Ground& partner = car.ground[partner_of(w)];
    if (!partner.contact) return Found::give_up;
    if (dot(rec.contactPoint - partner.point, partner.normal) <= 0) return Found::give_up;
    T_Vector on_plane;
    if (!IntersectLinePlane(on_plane, partner.point, partner.normal, A, -up)) return Found::give_up;
    car.ground[w] = partner;
    rec.contactPoint = on_plane;
    rec.contactNormal = partner.normal;
    return Found::partner_plane;
}

}  // namespace

int trace_from_previous(_Car_V& car, T_Vector& point, vrNode*& space) {
    vrCollision rec;
    fill_query_record(rec, row(car.body_matrix_copy, 3), point, 0.0f, 0);
    rec.event = nullptr;
    const uint32_t flags = car.query_root ? car.query_root->query(QUERY_TRACE, rec) : 0;
    space = (flags & HIT_ROOM) && rec.room ? rec.room : car.query_root;
    if (!(flags & HIT_CONTACT)) return 1;
    point = rec.contactPoint;
    return 0;
}

int wheel_contact_step(_Car_V& car, int w, T_Vector probe) {
    Ground& contact = car.ground[w];
    const T_Vector up = row(car.body_matrix, 2);

    // A probe behind last step's plane moves further from it (as the step always has).
    const Ground& prev = car.ground_prev[w];
    if (prev.contact) {
        const float d = dot(probe - prev.point, prev.normal);
        if (d < 0) probe = probe + prev.normal * (d + 0.01f);
    }

    T_Vector top = probe + axis_z() * 0.5f;
    vrNode* space = nullptr;
    if (!trace_from_previous(car, top, space)) {
        contact.point = probe;
        contact.contact = contact.second = 0;
        contact.surface = WheelSurface{};
        return 2;
    }

    const float dt = car_frame_step();
    vrCollision rec;
    Found found = Found::nothing;
    for (int k = 1; k <= 3 && found == Found::nothing; ++k) {
        const float L = float(k * k) * (dt * car.plane_speed + car.wheel_radius[w]);
        const T_Vector A = probe + up * L, B = probe - up * (2 * L);
        rec = vrCollision();
        fill_query_record(rec, A, B, 0.0f, uint32_t(car.input.query_tag));
        rec.event = nullptr;
        rec.room = car.room_seed_flag ? space : nullptr;
        found = search_once(car, w, space, A, up, rec);
    }

    if (found == Found::contact || found == Found::partner_plane) {
        if (!contact.contact && !contact.second) {
            contact.second = 1;  // a first touch is taken in the next step
            return 0;
        }
        const WheelSurface surface = found == Found::partner_plane
                                         ? contact.surface
                                         : surface_of(static_cast<const vrEventRecord*>(rec.event));
        contact.point = rec.contactPoint;
        contact.normal = rec.contactNormal;
        contact.contact = 1;
        contact.second = 0;
        contact.surface = surface;
        // The surface is felt under the middle of the tyre, half its width inwards.
        const float half = car.wheel_thickness[w] * 0.5f;
        rec.contactPoint += row(car.body_matrix, 0) * (w % 2 == 0 ? half : -half);
        apply_surface(car, w, surface);
        copy_record(rec, car.wheel_query[w]);
        return 1;
    }

    if (contact.contact == 1 && contact.second == 0) {
        // Lost for one step: held on its old plane, surface values unchanged.
        T_Vector held;
        contact.point = ClosestPointOnPlaneAlong(held, contact.point, contact.normal, probe + up, probe - up);
        contact.second = 1;
        return 1;
    }
    contact.point = contact.normal = T_Vector();
    contact.contact = contact.second = 0;
    contact.surface = WheelSurface{};
    return 0;
}

void medium_step(_Car_V& car) {
    int wading = -1;
    for (int w = 0; w < 4 && wading < 0; ++w) {
        const WheelSurface& s = car.ground[w].surface;
        if (s.present && s.kind == kRoadSurfaceKind && (s.type == 7 || s.type == 4)) wading = w;
    }
    const float drop = (car.hmin[0] + car.hmax[0]) * 0.5f + car.rwheel;
    const T_Vector low = (car.wheel_points[0] + car.wheel_points[2]) * 0.5f - axis_z() * drop;
    const float z = point_through(car.body_matrix, low).z;
    if (wading >= 0 && z < 0) {
        const float depth = std::fabs(z);
        const float i = std::clamp(depth * 0.5f, 0.0f, 1.0f);
        car.gravity = axis_z() * (-9.8f * (1 - 0.8f * i));
        car.gravity_copy = car.gravity;
        car.submersion_depth = depth;
        car.submerged = 1;
        if (car.input.attached_to_viewer == 1 && depth > 3.0f) car.parked = 1;  // needs recovery
        car.extra_force = car.velocity * (-car.plane_speed * i * car.water_drag_coeff);
        car.extra_torque = car.angular_velocity * (-i * car.water_spin_coeff);
        return;
    }
    car.gravity = axis_z() * -9.8f;
    car.gravity_copy = car.gravity;
    car.submersion_depth = 0;
    car.submerged = 0;
    // Out of the water the air's coefficients stand in, with no immersion: no drag.
    car.extra_force = T_Vector();
    car.extra_torque = T_Vector();
}
