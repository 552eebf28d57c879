// The new pose step (VEHICLE::make_new_Pos): where the truck wants to be at the end of the frame by
// its control mode, turned into the velocities its box follows; the simulation detail by the
// distance to the viewed truck; the model's figures, the thrown dirt, the wrecked front's steam and
// smoke, and the wheels' network values and matrices.
#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/car_world.h"
#include "physics/debug_log.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "vehicle/racer_game.h"
#include "vehicle/thrown_dirt.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

namespace {
constexpr float kTwoPi = 6.2831853f;

// The rotation part of a matrix with another origin.
T_Matrix with_origin(const T_Matrix& m, const T_Vector& origin) {
    T_Matrix r = m;
    row(r, 3) = origin;
    return r;
}
// A wheel's spin angle as the 32000ths of a turn that the network block carries.
uint16_t turn_word(float angle) {
    double t = std::fmod(double(angle) / kTwoPi, 1.0);
    if (t < 0) t += 1.0;
    return uint16_t(int(t * 32000.0) % 32000);
}
}  // namespace

T_Vector airborne_gravity(const T_Vector& gravity, float z, int32_t raceMode) {
    // The country race pulls a flying truck down gently near the ground.
    if (raceMode != 404 || z > 2.0f) return gravity;
    return gravity * (z <= 0 ? 0.2f : 0.4f * z + 0.2f);
}

void _Vehicle::setup_settle_point() {
    const Carv_Tech& tech = carv_tech[techIndex];
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (int i = 0; i < col_count[1]; ++i) {
        const T_Vector& p = col_points[1][i];
        if (i == 0 || p.x < xmin) xmin = p.x;
        if (i == 0 || p.x > xmax) xmax = p.x;
        if (i == 0 || p.y < ymin) ymin = p.y;
        if (i == 0 || p.y > ymax) ymax = p.y;
    }
    float sum = 0;
    for (float s : suspTravel) sum += s;
    for (float& w : settleWords) w = sum / 8.0f;
    const float z = point_through(node_to_body, tech.rs[0]).z - tech.rwheel - settleWords[0];
    settleReference = T_Vector(0.5f * (xmin + xmax), 0.5f * (ymin + ymax), z);
    wheelOffset = T_Vector(0, 0, z);
}

void _Vehicle::make_new_Pos() {
    VehPrintLine(techIndex, "VEHICLE::make_new_Pos()");
    netVars.netFlags &= uint8_t(~NETFLAG_SIGNAL);
    const float dt = car_frame_step();
    for (uint8_t& b : netVars.wheelLoad) b = 0;
    col_flags |= 8;

    switch (controlMode) {
    case 0: {
        velocity += acceleration * dt;
        onWheels = 0;
        const float w = len(angular_velocity);
        newMatrix = rotation_about_axis(w * dt, angular_velocity, zero()) * matrix * translation(velocity * dt);
        sharp_move_flag = 0;
        speed = len(velocity);
        break;
    }
    case 1:
        if (!carv) {
            const T_Matrix start = matrix;
            integrate_free();
            newMatrix = matrix;
            matrix = start;
            onWheels = 0;
            return;
        }
        if (!carv->parked || carv->try_lift_off()) {
            col_flags &= ~8;
            VehPrintNamedInt(techIndex, "carv->HIFI=", carv->HIFI);
            apply_equipment(carv);
            if (!carv->input.attached_to_viewer) simulation_detail();
            carv->run_table[0](*carv);
            pose_hand_over();
            acceleration = setup.gravity;
            newMatrix = setup.start_pose;
            onWheels = row(newMatrix, 2).z < 0.6f ? 0 : 1;
            if (neighbours[0] && neighbour_dist2[0] < 1.5f * sq(size + neighbours[0]->size)) onWheels = 0;
            // The speedometer's figure, 0..100 km/h on the wire: the ground speed the driver's gauge
            // reads, whichever way the truck moves. The signed forward speed packed a truck rolling
            // back at 2 km/h as 98 (its byte keeps the low bits of a negative figure).
            netVars.speed = dash.dashSpeed = carv->speed_abs * 3.6f;
            netVars.engineLoad = dash.dashLoad = carv->get_engine_load() * 100.0f;
            engineFigure2 = carv->throttle_effective;
            netVars.engineRate = dash.dashEngineRate = carv->engine_speed;
            netVars.gear = uint8_t(std::clamp(carv->gear, 0, 255));
            dash.dashGear = carv->gear;
            netVars.pedal = dash.dashPedal = carv->throttle;
            dash.steerValue = carv->steer_copy;
            signalWord = dash.signal = carv->horn_signal;
            if (signalWord) netVars.netFlags |= NETFLAG_SIGNAL;
        } else {
            // In the air and unable to land: a rigid body under gravity, moved on its whole hull. The
            // coarse detail's sphere stands for a truck on its wheels: under one that lies, its
            // small road sphere lets the body sink half its height into the ground, and the object
            // and edge answers then throw it up by metres in one frame.
            if (box_mode == MOVE_BOX_AS_BALL && !find_touching_neighbour()) box_mode = MOVE_BOX_AS_BOX;
            acceleration = airborne_gravity(_MovingItem::gravity, row(matrix, 3).z, racer_game().raceMode);
            velocity += acceleration * dt;
            landing_turn();
            const float w = len(angular_velocity);
            newMatrix = rotation_about_axis(w * dt, angular_velocity, zero()) * matrix * translation(velocity * dt);
            carv->set_velocity(velocity);
            carv->set_angular_velocity(angular_velocity);
            speed = len(velocity);
            sharp_move_flag = 0;
        }
        break;
    case 2: {
        float sum = 0;
        for (float s : setup.susp) sum += s;
        for (float& w : settleWords) w = sum / 8.0f;
        newMatrix = translation(-settleReference) * setup.start_pose;
        onWheels = 1;
        sharp_move_flag = 0;
        speed = len(velocity);
        break;
    }
    default:
        newMatrix = setup.start_pose;
        onWheels = 1;
        sharp_move_flag = 0;
        speed = len(velocity);
        break;
    }

    // The velocities the box follows this frame. A frame of no length keeps the previous ones.
    if (dt > 0) {
        T_Vector v;
        if (sharp_move_flag == 0) {
            v = (row(newMatrix, 3) - row(prev_matrix, 3)) / dt;
        } else {
            prev_space = carv->space_node;
            prev_matrix = carv->body_matrix;
            prev_inv_matrix = carv->body_matrix_inv;
            v = setup.start_velocity;
        }
        const Pose r = to_pose(newMatrix * prev_inv_matrix);
        T_Vector a(float(-r.b), float(r.c), float(r.a));
        VehPrintNamedVector(techIndex, "Wdt", a);
        if (std::fabs(a.y) < 0.01f) {
            a.y = (std::fabs(a.y) + 0.001f) * 100.0f * a.y;
            VehPrintNamedVector(techIndex, "WdtCorrected", a);
        }
        _MovingBox::set_velocity(v);
        _MovingBox::set_angular_velocity(a / dt);
        step_translation = v * dt;
        step_rotation = a;
    }

    throw_dirt();
    front_smoke(dt);
    if (carv) wheel_network_values();
    if ((setup.modelFlags & MODEL_SHADOW) && (setup.on_ground & 1)) {
        netVars.netFlags |= NETFLAG_GROUND;
        netVars.groundPoint = setup.ground_point;
        netVars.groundNormal = setup.ground_normal;
        netVars.groundAngles = setup.ground_angles;
    } else {
        netVars.netFlags &= uint8_t(~NETFLAG_GROUND);
    }
}

void _Vehicle::landing_turn() {
    // The frame an overturned truck comes down on a plane whose normal lies within 30 degrees of its
    // up or down axis, it is tipped off lying flat on it, about the axis across the two: by 1 rad/s
    // lying flat, less the further it leans, nothing from 30 degrees on. Only in the frame it meets
    // the plane: a truck lying on one is not tipped again every frame (that kept it turning without
    // end), and one lying exactly flat, whose axis is not defined, is not tipped at all.
    const bool touching = had_contact != 0;
    const bool landing = touching && !airborneTouch;
    airborneTouch = touching;
    if (!landing) return;
    const T_Vector n = unit(last_contact.contactNormal);
    const T_Vector u = row(matrix, 2);
    const float q = dot(n, u);
    if (!(std::fabs(q) > 0.866f)) return;
    T_Vector a = cross(n, u);
    if (q < 0) a = -a;
    const float L = len(a);
    if (!(L > 0.0001f)) return;
    angular_velocity += turn(inv_matrix, a * ((1 - 2 * L) / L));
}

void _Vehicle::simulation_detail() {
    _Vehicle* viewed = nullptr;
    for (_MovingBox* n : neighbours) {
        if (!n) break;
        auto* v = dynamic_cast<_Vehicle*>(n);
        if (v && v->attached_to_viewer) {
            viewed = v;
            break;
        }
    }
    if (!viewed) {
        carv->change_mode(1, item_space, matrix, velocity, angular_velocity);
        if (box_mode == MOVE_BOX_AS_BOX) box_mode = MOVE_BOX_AS_BALL;
        return;
    }
    const T_Vector pos = row(matrix, 3);
    const float d2 = len2(pos - row(viewed->matrix, 3));
    const T_Vector p = point_through(viewed->inv_matrix, pos);
    const bool ahead = p.y > std::fabs(p.x) && p.y > std::fabs(p.z);
    const bool behind = p.y < -std::fabs(p.x) && p.y < -std::fabs(p.z);
    const int mode = (d2 < 100 || (d2 < 900 && ahead) || (d2 < 400 && behind)) ? 3 : 1;
    carv->change_mode(mode, item_space, matrix, velocity, angular_velocity);
    int detail = MOVE_BOX_AS_BALL;
    if (!(VehicleDebugFlags & 4) && (d2 < 400 || (d2 < 2500 && ahead) || (d2 < 900 && behind))) detail = MOVE_BOX_AS_BOX;
    if (detail != box_mode && !find_touching_neighbour()) box_mode = detail;
}

void _Vehicle::remove_dirt(int i) {
    delete dirt[i];
    dirt[i] = nullptr;
    dirtKind[i] = -1;
}

void _Vehicle::throw_dirt() {
    if (!carv || !(setup.modelFlags & MODEL_WHEEL_DIRT) || !WheelDirtOption) {
        for (int i = 0; i < 4; ++i) remove_dirt(i);
        return;
    }
    const Carv_Tech& tech = carv_tech[techIndex];
    const float now = car_absolute_time();
    for (int i = 0; i < 4; ++i) {
        const Ground& g = carv->saved_ground[i];
        const bool record = g.contact && g.surface.present && g.surface.kind == 1;
        const bool slipping = carv->saved_slip[i] != 0 || carv->wheel_skid[i] != 0;
        if (setup.dirt_switch[i] == 0 || !record || !slipping) {
            remove_dirt(i);
            continue;
        }
        const float w = tech.rear_wheel_thickness;
        const T_Vector side = turn(matrix, T_Vector(i < 2 ? 0.5f * w : -0.5f * w, 0, 0));
        T_Matrix M = with_origin(matrix, g.point + side);
        if (i < 2) M = rot_z(carv->steer_angle) * M;
        if (g.surface.type != dirtKind[i]) remove_dirt(i);
        vrNode* room = room_holding(row(M, 3));
        if (!dirt[i]) {
            char name[16];
            dirt_node_name(name, sizeof name, g.surface.type);
            if (!name[0]) continue;
            auto* node = static_cast<vrNode*>(findObject(nullptr, name));
            if (!node) FatalErrorf("There is No such DIRT node (\"%s\") in B3D.", name);
            const ThrownObjectMakers& make = thrown_object_makers();
            dirt[i] = make.dirt ? make.dirt(*this, node, room, M) : nullptr;
            if (!dirt[i]) continue;
            dirtStart[i] = now;
            dirtKind[i] = g.surface.type;
        }
        const float t = now - dirtStart[i];
        const float f = t <= 0.8f ? std::sqrt(std::max(t, 0.0f) / 0.8f) : 1.0f;
        dirt[i]->set_rate(2 * f + 0.2f);
        if (setup.dirt_switch[i] == -1) M = rot_z(3.1415926f) * M;
        dirt[i]->place(M);
        dirt[i]->rehome(room);
    }
}

void _Vehicle::front_smoke(float dt) {
    const float v = damageKeys[KEY_FC].value;
    netVars.smokeByte = 0;
    if (!(setup.modelFlags & MODEL_FRONT_SMOKE) || v < 0.4f) return;
    const bool smoke = v >= 0.7f;
    if (smoke) {
        const int32_t n = dt < 0.06f ? runCount / 2 : runCount;
        // A model without smoke keys shows its first.
        netVars.smokeByte = uint8_t(1 + (smokeKeys > 0 ? n % smokeKeys : 0));
    }
    const float now = car_absolute_time();
    float& last = smoke ? smokeTime : vapourTime;
    if (!(now - last > 0.2f) || !vehicle_effects().front_puff) return;
    last = now;
    CarWorld& random = car_world();
    T_Vector p = carv_tech[techIndex].flame_place;
    if (smoke) {
        p.y += float(random.random_draw()) / 32000.0f - 0.5f;
        p.x += float(random.random_draw()) / 32000.0f - 0.5f;
        p.z += float(random.random_draw()) / 32000.0f + 0.5f;
    } else {
        p.y += 0.5f + float(random.random_draw()) / 128000.0f;
        p.x += 0.25f * (float(random.random_draw()) / 16000.0f - 1.0f);
        p.z += 0.3f + float(random.random_draw()) / 320000.0f;
    }
    const T_Vector up = row(matrix, 2);
    const T_Vector dir = velocity + up * (1.0f + 2.0f * float(random.random_draw()) / 32000.0f);
    vehicle_effects().front_puff(*this, smoke, point_through(model_matrix(), p), dir, 0.5f);
}

void _Vehicle::wheel_network_values() {
    const VehicleNodeRow& nodes = vehicle_rows[techIndex];
    const float s = std::clamp(carv->steer_angle / 0.6108652f * 127.0f, -127.0f, 127.0f);
    netVars.steering = int8_t(s);
    for (int i = 0; i < 4; ++i) {
        const float travel = suspTravel[i] > 0 ? suspTravel[i] : 1.0f;
        netVars.wheelLoad[i] = uint8_t(std::clamp(carv->susp_length[i] / travel * 255.0f, 0.0f, 255.0f));
    }
    netVars.turnFront = turn_word(carv->wheel_spin_angle[0]);
    netVars.turnRear = turn_word(carv->wheel_spin_angle[2]);
    const T_Matrix F = rot_x(netVars.turnFront / 32000.0f * kTwoPi) * rot_z(netVars.steering / 127.0f * 0.6108652f);
    const T_Matrix R = rot_x(netVars.turnRear / 32000.0f * kTwoPi);
    for (int i = 0; i < 4; ++i) {
        T_Vector origin = row(nodes.wheel_matrices[i], 3);
        origin.z -= netVars.wheelLoad[i] / 255.0f * suspTravel[i];
        wheelMatrices[i] = with_origin(i < 2 ? F : R, origin);
    }
}
