// The truck's overrides that keep its physics model in step with its box: placing, velocities,
// control modes, the viewer flag, received state; and the course flags, impact events and the
// scene's test-node events.
#include <cmath>
#include <cstdio>

#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

// A truck whose physics model is running is tested as one sphere of radius size, swept from the
// previous origin to the present one; without a model, or with it parked, the box's own test
// serves. The caller's record is overwritten whether or not anything was hit.
uint32_t _Vehicle::test_move(vrCollision& record) {
    if (!carv || carv->parked) return _MovingBox::test_move(record);
    vrCollision local;
    fill_query_record(local, row(prev_matrix, 3), row(matrix, 3), size, ownerTag);
    local.event = nullptr;
    uint32_t flags = 0;
    if (carv->input.use_named_trees) {
        flags = prev_space ? ObjCollisionQuery(prev_space, QUERY_SWEPT_SPHERE, local) : 0;
        if (!(flags & HIT_CONTACT)) {
            // The first query may have written to the record, so it is filled again before the
            // second.
            fill_query_record(local, row(prev_matrix, 3), row(matrix, 3), size, ownerTag);
            flags = EmptyCollisionQuery(prev_space, QUERY_SWEPT_SPHERE, local);
        }
    } else {
        flags = prev_space ? prev_space->query(QUERY_SWEPT_SPHERE, local) : 0;
        if (flags & HIT_CONTACT) TransformContactToWorld(local);
    }
    record = local;
    return flags;
}

// The box moves first, then the model follows, but only in control mode 1. A model that is neither
// parked nor flagged for placing by contact_flags keeps its own pose.
void _Vehicle::set_pose(vrNode* space, const T_Matrix& placement) {
    _MovingBox::set_pose(space, placement);
    if (!carv || controlMode != 1) return;
    if (contact_flags & 1) carv->place_on_ground(1, space, placement);
    else if (carv->parked) carv->set_matrix(space, placement);
}

void _Vehicle::set_velocity(const T_Vector& v) {
    _MovingBox::set_velocity(v);
    if (carv) carv->set_velocity(v);
}

void _Vehicle::set_angular_velocity(const T_Vector& w) {
    _MovingBox::set_angular_velocity(w);
    if (carv) carv->set_angular_velocity(w);
}

// Calls the box's set_pose directly, passing over the override above, so the model is placed once
// and in whatever control mode.
void _Vehicle::place_at(vrNode* space, const T_Matrix& m) {
    _MovingBox::set_pose(space, m);
    if (carv) carv->place_on_ground(2, space, m);
}

// The reverse of set_pose: the box takes the model's pose, and the direct base call keeps it from
// being written back to the model.
void _Vehicle::stand_box_on_model() {
    if (carv) _MovingBox::set_pose(carv->space_node ? carv->space_node : item_space, carv->body_matrix);
}

// Each settled figure becomes half the average travel: four travels of 0.2 give 0.1. The pose is
// then raised by -wheelOffset along the truck's own axes, so setup_settle_point must have run
// before.
void _Vehicle::settle_on_wheels(vrNode* space, const T_Matrix& m) {
    float t = 0;
    for (float s : suspTravel) t += 0.5f * s;
    t *= 0.25f;
    for (float& s : setup.settled) s = t;
    T_Matrix lifted = m;
    row(lifted, 3) = point_through(m, -wheelOffset);
    // The lifted origin may lie in another room than the point on the ground, so the room is
    // looked up along the lift, with the given space as the fallback.
    vrNode* room = space ? FindTreeCollision(space, row(m, 3), row(lifted, 3)) : nullptr;
    set_pose(room ? room : space, lifted);
}

void _Vehicle::set_control_mode(int m) {
    if (m == 0) controlMode = 0;
    // Going from 1 to 2 or 3 resets the model while controlMode still reads 1. Mode 0 is already
    // stored by the line above, so it does not come through here.
    if (m != 1 && controlMode == 1 && carv) carv->reset_mode();
    if (m == 1 && controlMode != 1) {
        // A deferred entry is refused until the box moves as a box; the flag stays set, so the
        // caller has to ask again.
        if (setup.deferred_control && box_mode != MOVE_BOX_AS_BOX) return;
        if (carv) carv->set_mode_at(3, item_space, matrix, velocity, angular_velocity);
        controlMode = 1;
        setup.deferred_control = 0;
    }
    if (m == 2 || m == 3) controlMode = m;
}

// Sweeps the reference point from its last place to one unit beyond its present one, forwards or
// backwards as the truck moves, so a flag is met slightly early.
void _Vehicle::update_flag_nodes() {
    if (!hitFlagsObject) return;
    const T_Vector fwd = row(matrix, 1);
    const T_Vector motion = row(matrix, 3) - row(prev_matrix, 3);
    const T_Vector from = point_through(prev_matrix, contactReference);
    const T_Vector to = point_through(matrix, contactReference) + (dot(motion, fwd) > 0 ? fwd : -fwd);
    vrCollision record;
    fill_query_record(record, from, to, ms.extent[0], ownerTag);
    const uint32_t flags = hitFlagsObject->query(7, record);
    if (!(flags & HIT_CONTACT)) return;
    TransformContactToWorld(record);
    // The hit element's record: code 77 marks a course flag, its second word the flag's number.
    const auto* hit = static_cast<const uint32_t*>(record.event);
    if (!hit || hit[0] != 77) return;
    // Keeps the number within the three digits of the node names: 1042 looks for K_HFLAG_042.
    const uint32_t k = hit[1] % 1000;
    char name[32];
    std::snprintf(name, sizeof name, "K_HFLAG_%03u", k);
    vrNode* hflag = static_cast<vrNode*>(findObject(nullptr, name));
    if (!hflag) return;
    set_case_child(hflag, 1);
    std::snprintf(name, sizeof name, "K_FLAG_%03u", k);
    vrNode* flag = static_cast<vrNode*>(findObject(nullptr, name));
    if (!flag) return;
    // The reversed normal picks the child by world axis, within about 45 degrees: a contact normal
    // of (0, -1, 0) selects child 1. One too steep for all four leaves the flag as it is.
    const T_Vector n = -record.contactNormal;
    if (dot(n, T_Vector(0, 1, 0)) > 0.707f) set_case_child(flag, 1);
    else if (dot(n, T_Vector(1, 0, 0)) > 0.707f) set_case_child(flag, 2);
    else if (dot(n, T_Vector(0, -1, 0)) > 0.707f) set_case_child(flag, 3);
    else if (dot(n, T_Vector(-1, 0, 0)) > 0.707f) set_case_child(flag, 4);
}

// The slots are cleared on each call, so an early return leaves no old event behind.
void _Vehicle::collect_impact_events() {
    for (int i = 0; i < 4; ++i) {
        impactEvents.flag[i] = 0;
        impactEvents.point[i] = T_Vector(0, 1, 0);
        impactEvents.level[i] = 0;
    }
    if (!carv || carv->step_done != 1) return;
    bool filled = false;
    if (contact_flags & 1) {
        const T_Vector dv = velocity - prev_velocity, dw = angular_velocity - prev_angular_velocity;
        // Turning counts five times as much as speed: dv = 6 with dw = 0.4 gives s = 0.4, which
        // fills slot 0 at level 1.2. Slot 2 can be filled beside slot 0 or 1.
        float s = (5.0f * len(dw) + len(dv)) / 20.0f;
        if (s < 0.05f) return;
        const T_Vector p = point_through(inv_matrix, moveContactPoint);
        const T_Vector u = turn(matrix, velocity + cross(angular_velocity, p));
        if (std::fabs(dot(last_contact.contactNormal, u)) < state_speed * 0.2f) {
            impactEvents.flag[2] = 1, impactEvents.point[2] = p, impactEvents.level[2] = s <= 0.5f ? s : 0.5f;
        }
        if (s <= 0.5f) impactEvents.flag[0] = 1, impactEvents.point[0] = p, impactEvents.level[0] = 3.0f * s;
        else impactEvents.flag[1] = 1, impactEvents.point[1] = p, impactEvents.level[1] = s;
        filled = true;
    }
    if (!carv->parked && carv->bump_count != 0) {
        impactEvents.flag[3] = 1;
        // Three bumps give 0.6; five or more give the full 1.
        impactEvents.level[3] = std::fmin(float(carv->bump_count) / 5.0f, 1.0f);
        filled = true;
    }
    if (filled && vehicle_send().send_impact_events) vehicle_send().send_impact_events(*this);
}

// The flag is kept in both places because on_impact reads the model's copy while simulation_detail
// reads the box's.
void _Vehicle::set_attached_to_viewer(int flag) {
    _MovingBox::set_attached_to_viewer(flag);
    if (carv) carv->input.attached_to_viewer = flag ? 1 : 0;
}

void _Vehicle::refresh_placement() {
    if (!received || !((contact_flags & 1) || net_placed)) return;
    net_placed = 1;
    update_space();
    contact_flags &= ~1;
    net_placed = 0;
}

void _Vehicle::process() {
    // Unpacking comes first since everything below reads netVars; a refused block leaves the
    // previous values, so the dashboard holds its last figures.
    netVars.get();
    set_attached_to_viewer(netVars.viewerByte);
    dash.steerValue = float(netVars.steering) / 0.6108652f / 127.0f;
    dash.dashSpeed = netVars.speed;
    dash.dashLoad = netVars.engineLoad;
    dash.dashEngineRate = netVars.engineRate;
    dash.dashPedal = netVars.pedal;
    dash.dashGear = netVars.gear;
    dash.signal = netVars.netFlags & NETFLAG_SIGNAL;
    for (int l = 0; l < 5; ++l) setup.lamps[l] = netVars.netFlags & kLampBits[l];
    _MovingBox::process();
}

// Returns 1 for a code it handles, else 0. Code 4 carries signed tenths: 25 becomes 2.5.
int _Vehicle::on_event(uint32_t code, uint32_t value) {
    switch (code) {
    case 4:
        zoneFlag4 = 1;
        zoneValue = float(int32_t(value)) / 10.0f;
        return 1;
    case 9:
        zoneFlag9 = 1;
        return 1;
    case 12:
        zoneFlag12 = 0;
        return 1;
    default:
        return 0;
    }
}
