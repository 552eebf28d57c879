// One truck's frame (VEHICLE::RUN): the scene's events at the truck, the new pose, the move with
// collision, damage keys, explosion, cab sway, network figures, exhaust; the move through the
// world; the plain-box run; the freeze; and the chase camera's matrix.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "collision/box_contact_queries.h"
#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/debug_log.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/node_test.h"
#include "scene/scene_services.h"
#include "vehicle/thrown_dirt.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

namespace {
constexpr float kSwayLimit = 0.0872665f;  // 5 degrees

void deliver_test_event(const vrEventRecord* record, void* truck) {
    if (record) static_cast<_Vehicle*>(truck)->on_event(record->word0, record->word1);
}
}  // namespace

void _Vehicle::run() {
    if (runMode == 0) frame_step();
    else if (runMode == 1) run_box();
}

void _Vehicle::frame_step() {
    char line[64];
    std::snprintf(line, sizeof line, "VEHICLE::RUN.[%d].", techIndex);
    VehPrintLine(techIndex, line);
    if (!(VehicleDebugFlags & 1)) {
        post(1);
        return;
    }
    if (received) {
        process();
        return;
    }
    const float dt = car_frame_step();
    save_previous();
    switch_movement_kind();

    zoneFlag12 = 1;
    zoneFlag4 = zoneFlag9 = 0;
    moveFlags = 0;
    if (item_space) visit_tests_at_point(item_space, row(matrix, 3), deliver_test_event, this);
    if (zoneFlag4) moveFlags = BOX_QUERY_ROAD_HEIGHT;
    if ((VehicleDebugFlags & 4) && box_mode == MOVE_BOX_AS_BOX) box_mode = MOVE_BOX_AS_BALL;

    if (carv) carv->step_done = 0;
    make_new_Pos();
    if (VehPrnOpen(techIndex)) {
        char heading[96];
        std::snprintf(heading, sizeof heading, "VEHICLE::RUN.after make_new_Pos().(in.sharp_move_flag=%d)\nnewM",
                      int(sharp_move_flag));
        VehPrintMatrix(techIndex, heading, setup.start_pose);
    }
    VehPrintNamedVector(techIndex, "newV", velocity);
    VehPrintNamedVector(techIndex, "newW", angular_velocity);

    if (box_mode == MOVE_BOX_AS_BALL) {
        switch_reference_side();
        if (zoneFlag9) moveFlags |= BOX_QUERY_NO_SHARP;
    }
    if (carv && !carv->parked) moveFlags |= BOX_STEP_ALWAYS_IMPULSE;

    // The road's virtual side walls.
    road_half_width = 0;
    if (zoneFlag12 && vehicle_roads().guide && item_space) {
        RoadGuidance g;
        if (vehicle_roads().guide(item_space->getRoot(), row(matrix, 3), g)) {
            road_half_width = g.half_width - car_settings.RoadWidthReducement;
            road_along = g.direction;
            road_origin = g.origin;
            road_across = cross(T_Vector(0, 0, 1), g.direction);
            moveFlags |= BOX_QUERY_ROAD_CORRIDOR;
        }
    }

    move_frame(moveFlags);
    if (contact_flags & 1) moveContactPoint = last_contact.contactPoint;
    VehPrintLine(techIndex, "VEHICLE::RUN().after Move()");
    VehPrintNamedInt(techIndex, "collision_flag", contact_flags);
    VehPrintMatrix(techIndex, "M", matrix);
    VehPrintNamedVector(techIndex, "W", angular_velocity);

    update_damage_keys();
    if (explosionTrigger && ExplosionState == 0) start_explosion();
    filter_cab_sway(dt);
    explosionTrigger = 0;

    netVars.detailByte = uint8_t(box_mode);
    for (int l = 0; l < 5; ++l) {
        if (setup.lamps[l]) netVars.netFlags |= kLampBits[l];
        else netVars.netFlags &= uint8_t(~kLampBits[l]);
    }
    netVars.viewerByte = uint8_t(attached_to_viewer ? 1 : 0);
    if (setup.modelFlags & MODEL_FLAG_NODES) update_flag_nodes();
    collect_impact_events();
    exhaust();
    netVars.put();

    // The box's tick posts the next frame; a truck never rests.
    resting = 0;
    _MovingBox::run();
    if (VehicleDebugFlags & 8) restore_previous_pose();
}

void _Vehicle::switch_reference_side() {
    const T_Vector v = turn(inv_matrix, velocity);
    const int dir = std::fabs(v.y) <= 0.01f ? 0 : v.y > 0 ? 1 : -1;
    if (collisionPointSide == 1 && dir == -1) {
        if (reference_path_free(point_through(matrix, refFront), point_through(matrix, refRear))) {
            contactReference = refRear;
            collisionPointSide = -1;
        }
    } else if (collisionPointSide == -1 && dir == 1) {
        if (reference_path_free(point_through(matrix, refRear), point_through(matrix, refFront))) {
            contactReference = refFront;
            collisionPointSide = 1;
        }
    }
}

bool _Vehicle::reference_path_free(const T_Vector& from, const T_Vector& to) {
    vrNode* room = room_holding(to);
    if (!room) return true;
    vrCollision record;
    fill_query_record(record, from, to, 0, ownerTag);
    if (RoadCollisionQuery(room, QUERY_SEGMENT, record) & HIT_CONTACT) return false;
    fill_query_record(record, from, to, 0, ownerTag);
    return !(ObjCollisionQuery(room, QUERY_SEGMENT, record) & HIT_CONTACT);
}

int _Vehicle::move(float dt, uint32_t flags) {
    // On its wheels or off them, the boxes' collision step carries the truck. While the physics
    // model drives it (not parked, in the air too) every contact is answered by an impulse, never a
    // rest: the model's own wheels and springs hold the truck up, not the contact.
    const int result = _MovingBox::move(dt, flags);
    store_state();
    return result;
}

void _Vehicle::start_explosion() {
    vrNode* room = room_holding(moveContactPoint);
    auto* node = static_cast<vrNode*>(findObject(nullptr, "explosion"));
    if (!node) {
        ExplosionState = -1;
        return;
    }
    ExplosionState = 1;
    ThrownObjectMakers& make = thrown_object_makers();
    if (!make.sparks || !make.sparks(*this, node, room, translation(moveContactPoint))) ExplosionState = 0;
}

void _Vehicle::filter_cab_sway(float dt) {
    // A frame of no length has no acceleration: the sway stays as it was.
    if (!(dt > 0)) return;
    const T_Vector a = turn(inv_matrix, (velocity - prev_velocity) / dt);
    const float s[2] = {std::clamp(0.007f * a.y, -kSwayLimit, kSwayLimit),
                        std::clamp(-0.005f * a.x, -kSwayLimit, kSwayLimit)};
    const float k = std::pow(0.6f, 10.0f * dt);
    for (int i = 0; i < 2; ++i) cabSway[i] = s[i] * (1 - k) + cabSway[i] * k;
}

void _Vehicle::exhaust() {
    if (!(setup.modelFlags & MODEL_EXHAUST) || !setup.exhaust || !vehicle_effects().exhaust_smoke) return;
    const Carv_Tech& tech = carv_tech[techIndex];
    const T_Matrix W = model_matrix();
    const T_Vector pipe = exhaust_pipe(tech, W, 0);
    vehicle_effects().exhaust_smoke(room_holding(pipe), pipe, turn(W, tech.SmokeDirection), 10.0f);
}

void _Vehicle::restore_previous_pose() {
    if (carv && controlMode == 1) {
        carv->set_matrix(prev_space, prev_matrix);
        carv->set_velocity(prev_velocity);
        carv->set_angular_velocity(prev_angular_velocity);
    }
    set_pose(prev_space, prev_matrix);
    set_velocity(prev_velocity);
    set_angular_velocity(prev_angular_velocity);
}

T_Matrix& _Vehicle::get_chase_camera_matrix(float d, T_Matrix& out) const {
    const T_Matrix W = model_matrix();
    const float h = 3.0f * ChaseDistanceCurve(d);
    const T_Vector f = turn(W, T_Vector(0, 1, 0));
    // The turn about z that brings the camera's forward axis (0, 1, 0) onto the truck's heading:
    // rotation_z turns anticlockwise, so it is the heading's angle less a quarter turn. Turned the
    // other way the camera would stand ahead of the truck (mirrored about its y axis) for every
    // heading but +y and -y.
    const float yaw = std::atan2(f.y, f.x) - 1.5707964f;
    const float pitch = -std::atan(h / d);
    T_Matrix rx, rz;
    T_Matrix::rotation_x(rx, pitch);
    T_Matrix::rotation_z(rz, yaw);
    out = rx * translation(T_Vector(0, -d, h)) * rz * translation(row(W, 3));
    return out;
}

void _Vehicle::run_box() {
    save_previous();
    const float dt = car_frame_step();
    switch (boxStopState) {
    case 0: {
        if (!carv) {
            runMode = 0;
            return;
        }
        net_placed = 1;
        const float v = len(velocity), w = len(angular_velocity);
        const float v2 = std::max(0.0f, v - std::max(0.03f * v, 5.0f * dt));
        const float w2 = std::max(0.0f, w - std::max(0.03f * w, 0.3f * dt));
        velocity = unit(velocity) * v2;
        angular_velocity = unit(angular_velocity) * w2;
        if (v2 == 0 && w2 == 0) boxStopState = 1;
        step_translation = velocity * dt;
        step_rotation = angular_velocity * dt;
        move(dt, 0);
        break;
    }
    case 1:
        boxStopState = 2;
        break;
    case 2:
        net_placed = 3;
        runMode = 0;
        boxStopState = 0;
        // The model did not move while the box slid: it takes the truck back where the box stopped,
        // or its next step would put the truck back where the slide began.
        if (carv && controlMode == 1) {
            carv->set_matrix(item_space, matrix);
            carv->set_velocity(velocity);
            carv->set_angular_velocity(angular_velocity);
        }
        break;
    default:
        boxStopState = 0;
        break;
    }
    resting = 0;
    _MovingBox::run();
}
