// The scene as the truck model's world: its queries in world coordinates, and the four-wheel solver
// filling what the road-mode step reads.
#include "collision/scene_car_world.h"

#include "collision/contact_operations.h"
#include "collision/contact_queries.h"
#include "collision/contact_response.h"
#include "collision/bump_random.h"
#include "collision/named_trees.h"
#include "collision/overturned_move.h"
#include "collision/wheel_ground_solver.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "scene/scene_appl.h"

namespace {

bool answer(uint32_t hit, vrCollision& r, CarContact& rec) {
    if (hit) TransformContactToWorld(r);
    rec.radius = r.radius;
    rec.transform = r.matrix;
    rec.start = r.start;
    rec.end = r.end;
    rec.contact_point = r.contactPoint;
    rec.contact_normal = r.contactNormal;
    rec.result = hit ? (r.result | HIT_CONTACT) : 0;
    rec.node = r.hit;
    return hit != 0;
}

}  // namespace

bool SceneCarWorld::road_segment_contact(int32_t user, vrNode* space, const T_Vector& a, const T_Vector& b,
                                         CarContact& rec) {
    vrCollision r;
    return answer(RoadSegmentContact(uint32_t(user), space, a, b, r), r, rec);
}

bool SceneCarWorld::start_contact(vrNode* space, bool road_tree, const T_Vector& a, const T_Vector& b,
                                  CarContact& rec) {
    vrCollision r;
    if (road_tree) return answer(RoadSegmentContact(0, space, a, b, r), r, rec);
    // TreeSegmentContact has brought its contact to world coordinates already.
    const uint32_t hit = TreeSegmentContact(0, space, a, b, r);
    r.matrix = T_Matrix();
    return answer(hit, r, rec);
}

bool SceneCarWorld::find_contact_in_world(vrNode* tree, const T_Vector& a, const T_Vector& b, CarContact& rec) {
    T_Vector point, normal;
    if (!FindContactInWorld(tree, a, b, point, normal)) return false;
    rec.start = a;
    rec.end = b;
    rec.contact_point = point;
    rec.contact_normal = normal;
    rec.result |= HIT_CONTACT;
    return true;
}

vrNode* SceneCarWorld::walk_tree_for_contact(vrNode* tree, const T_Vector& a, const T_Vector& b) {
    vrCollision r;
    r.user = 0;
    const uint32_t flags = WalkTreeForContact(tree, a, b, r);
    return (flags & HIT_ROOM) ? r.room : nullptr;
}

namespace {
// Traces start where the previous pose stood; the model's ground speed is its plane speed.
void solve_from_previous_room(_Car_V& car, int (*solver)(_Car_V&)) {
    car.query_root = car.space_node_start;
    car.plane_speed = car.speed_abs;
    solver(car);
}
}  // namespace

void SceneCarWorld::solve_leading_contacts(_Car_V& car) { solve_from_previous_room(car, ::solve_wheel_contacts_leading); }

int SceneCarWorld::random_draw() { return bump_random(); }

void SceneCarWorld::solve_wheel_contacts(_Car_V& car) {
    solve_from_previous_room(car, ::solve_wheel_contacts);
    // What the road-mode step reads: the surface drag beside the brake force, the longest raw
    // suspension for its lift-off probe (1000 for a wheel without ground), the mean contact normal.
    for (int i = 0; i < 4; ++i) car.susp_force[i] = car.surface_force[i];
    car.susp_length_max_start = car.susp_length_raw_max;
    car.solver_hold = 0;
    car.ground_normal_sum = car.contact_normal_avg;
}

void SceneCarWorld::free_flight_step(_Car_V& car, T_Matrix& result) {
    car.velocity += car.gravity * car_frame_step();
    // The step has turned the body about the ground's normal only; the body placing, which turns it
    // the rest of the way, does not run in flight. Without the tilt a truck tipping on two wheels
    // hung at its angle while its spin grew, and let the whole spin go at once when it landed or
    // was parked.
    result = car.tilt_step * car.body_matrix;
}

void SceneCarWorld::overturned_step(_Car_V& car) { move_overturned(car); }

void SceneCarWorld::contact_response(const T_Vector& point, const T_Vector& dir, const T_Matrix& m,
                                     const T_Matrix& m_inv, float mass, T_Vector& v, T_Vector& w,
                                     const T_Vector& inertia) {
    ContactResponse(point, dir, m, m_inv, mass, 0.1f, 0.0f, v, w, inertia, v, w);
}

SceneCarWorld& scene_car_world() {
    static SceneCarWorld world;
    return world;
}

void install_scene_car_world() {
    set_car_world(&scene_car_world());
    add_room_setup(collision_room_setup);
}
