// How a truck shows itself: the wrecked front's smoke, a received truck's wheels, the shadow, the
// lamp, glow, reflector, test and damage switches, the cab sway; and the pose hand-over that takes
// the physics model's output for the frame into the truck.
#include <algorithm>
#include <cmath>

#include "display/draw2d.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/node_sprite.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

namespace {

// The smoke of the wrecked front: shown with its key while smokeByte is set; a model without the
// flame's nodes shows none.
void show_front_smoke(const _Vehicle& v, const T_Matrix& place) {
    if (!v.flameNode) return;
    if (v.netVars.smokeByte == 0) {
        SetHideNode(v.flameNode, 1);
        return;
    }
    SetHideNode(v.flameNode, 0);
    set_case_child(v.switchFlame, v.netVars.smokeByte - 1);
    set_space_matrix(v.flameSpace, translation(row(place, 3)), 0);
}
}  // namespace

uint32_t _Vehicle::query(uint32_t flags, vrCollision& record) {
    vrNode* key = vehicle_rows[techIndex].collision_key;
    switch (netVars.detailByte) {
    case 2: set_case_child(key, 0); break;
    case 3: set_case_child(key, 1); break;
    case 1: set_case_child(key, 2); break;
    default: break;
    }
    return vrNodeCall::query(flags, record);
}

int _Vehicle::render(uint32_t flags, vrRenderContext* context) {
    if (cockpitView) {
        const Carv_Tech& tech = carv_tech[techIndex];
        if (!flameNode || netVars.smokeByte == 0) {
            if (flameNode) SetHideNode(flameNode, 1);
            return 0;
        }
        show_front_smoke(*this, translation(tech.flame_place) * model_matrix());
        flameNode->render(flags, context);
        return 0;
    }

    place_shadow();
    // The model's keys are written once the truck is found in view (enteringView).
    const int drawn = vrNodeCall::render(flags, context);
    if (car_settings.bolvan_show && netVars.detailByte == 3) draw_debug_marks(context);
    return drawn;
}

void _Vehicle::draw_debug_marks(vrRenderContext* context) {
    ibSurface* s = context ? context->target : nullptr;
    if (!s) return;
    const T_Matrix& view = context->cameraStack[std::max(context->cameraDepth, 1) - 1];
    const int w = s->width, h = s->height, W2 = w / 2, H2 = h / 2;
    // The body's origin: a "+" over an "x"; each active collision point: an "x" under a "+".
    auto mark = [&](const T_Vector& body, int plus, int plusColour, int cross, int crossColour) {
        const T_Vector V = point_through(matrix, body) * view;
        if (!(V.y > 1.0f)) return;
        const int x = int(W2 + 0.5f * float(w) * V.x / V.y), y = int(H2 - 0.5f * float(h) * V.z / V.y);
        draw_line(s, x, y - plus, x, y + plus, plusColour, 0);
        draw_line(s, x - plus, y, x + plus, y, plusColour, 0);
        draw_line(s, x - cross, y - cross, x + cross, y + cross, crossColour, 0);
        draw_line(s, x + cross, y - cross, x - cross, y + cross, crossColour, 0);
    };
    mark(T_Vector(0, 0, 0), 4, 0, 3, 4);
    T_Vector p;
    while (next_col_point(p)) mark(p, 3, 0, 2, 5);
}

void _Vehicle::enteringView(vrRenderContext* context) {
    // The model's root is a static group: it draws nothing of the model when its sphere, tested
    // here in the same frame, lies wholly outside the view volume. Hidden, it draws nothing either.
    const vrNode* root = called;
    if (root && root->nodeType() == NT_STGROUP &&
        (root->hidden() || context->outsideView(root->sphere.centre, root->sphere.radius)))
        return;
    set_model_keys();
}

void _Vehicle::place_shadow() {
    const _NetVehIn& n = netVars;
    if ((setup.modelFlags & MODEL_SHADOW) && (n.netFlags & NETFLAG_GROUND) && vehicle_effects().shadow) {
        const T_Vector O = row(model_matrix(), 3);
        T_Vector S = O - n.groundNormal * dot(O - n.groundPoint, n.groundNormal);
        S += n.groundNormal * 0.001f;
        vehicle_effects().shadow(S, n.groundNormal, n.groundAngles.z, n.groundAngles.x, n.groundAngles.y,
                                 VehicleHardwareRendering ? setup.driverSlot : -1);
    }
}

void _Vehicle::set_model_keys() {
    const VehicleNodeRow& nodes = vehicle_rows[techIndex];
    const Carv_Tech& tech = carv_tech[techIndex];
    const _NetVehIn& n = netVars;
    show_front_smoke(*this, translation(tech.flame_place));
    if (received) {
        const float s = n.steering / 127.0f * 0.6108652f;
        const float af = n.turnFront / 32000.0f * 2.0f * 3.1415926f, ar = n.turnRear / 32000.0f * 2.0f * 3.1415926f;
        const T_Matrix F = rot_x(af) * rot_z(s), R = rot_x(ar);
        for (int i = 0; i < 4; ++i) {
            wheelMatrices[i] = i < 2 ? F : R;
            T_Vector o = row(nodes.wheel_matrices[i], 3);
            o.z -= n.wheelLoad[i] / 255.0f * suspTravel[i];
            row(wheelMatrices[i], 3) = o;
        }
    }

    const int32_t* lamp = setup.lamps;
    if (setup.modelFlags & MODEL_DAMAGE_KEYS) {
        const bool left_intact = damageKeys[KEY_BL].stage == 0, right_intact = damageKeys[KEY_BR].stage == 0;
        SetCaseSwitchUnchecked(nodes.stop_keys[0], left_intact && lamp[LAMP_STOP] ? 1 : lamp[LAMP_TAIL] ? 2 : 0);
        SetCaseSwitchUnchecked(nodes.back_keys[0], left_intact && lamp[LAMP_BACK] ? 1 : 0);
        SetCaseSwitchUnchecked(nodes.back_keys[1], right_intact && lamp[LAMP_BACK] ? 1 : 0);
        SetCaseSwitchUnchecked(nodes.stop_keys[1], right_intact && lamp[LAMP_STOP] ? 1 : lamp[LAMP_TAIL] ? 2 : 0);
    }
    for (vrNode* marker : nodes.marker_keys) set_case_child(marker, lamp[LAMP_TAIL] ? 1 : 0);
    for (vrNode* front : nodes.front_keys) set_case_child(front, lamp[LAMP_FRONT] ? 1 : 0);
    int glow[2] = {0, 0};
    if (lamp[LAMP_GLOW]) {
        if (tech.glowwing) {
            glow[0] = damageKeys[KEY_FL].stage == 0;
            glow[1] = damageKeys[KEY_FR].stage == 0;
        } else {
            const int s = damageKeys[KEY_FRONT].stage;
            glow[0] = s == 0 || s == 2;
            glow[1] = s == 0 || s == 1;
        }
    }
    set_case_child(nodes.glow_keys[0], glow[0]);
    set_case_child(nodes.glow_keys[1], glow[1]);

    // The lamps mirrored in the ground under their corner's wheel.
    for (const VehicleReflector& r : nodes.reflectors) set_case_child(r.key, 0);
    for (int e = 0; e < 8; ++e) {
        const VehicleReflector& r = nodes.reflectors[e];
        const int q = r.side;
        if (!r.key || !n.wheelFlag[q] || !r.nodes[0] || !lamp[LAMP_GLOW]) continue;
        if ((e == 5 || e == 7) && (lamp[LAMP_STOP] || !lamp[LAMP_TAIL])) continue;
        const T_Vector p = tech.lamp_places[r.position_slot - 1];
        const T_Vector A = point_through(body_to_node, n.wheelA[q] - T_Vector(0, 0, 1));
        const T_Vector nn = turn(body_to_node, n.wheelB[q]);
        const T_Vector P = p - nn * (2.0f * dot(p - A, nn));
        for (int k = 0; k < r.count; ++k) {
            vrNode* node = r.nodes[k];
            if (!node) continue;
            if (node->nodeType() == NT_SPRITE) static_cast<vrNodeSprite*>(node)->position = P;
            node->sphere.centre = P;
        }
        set_case_child(r.key, 1);
    }

    int test = 0;
    if (car_settings.bolvan_show && !attached_to_viewer) {
        const int d = n.detailByte;
        if (carv && carv->HIFI == 3) test = d <= 1 ? 4 : d == 2 ? 2 : 0;
        else test = d <= 1 ? 4 : d == 2 ? 3 : d == 3 ? 1 : 0;
    }
    set_case_child(nodes.test_key, test);

    for (int i = 0; i < 4; ++i) set_space_matrix(wheelSpaces[i], wheelMatrices[i], 0);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 9; ++k) {
            const Deformation& d = damageKeys[k];
            set_case_child(d.nodes[j], k == KEY_FC && d.stage == d.count ? 2 : d.stage);
        }
    if (carv)
        for (int w = 0; w < 4; ++w) set_case_child(nodes.wheel_damage_keys[w], carv->damage[CARVDAMAGE_RIM_FL + w].level);
    set_space_matrix(nodes.cockpit_space, rot_x(cabSway[0]) * rot_y(cabSway[1]), 0);
}

void _Vehicle::pose_hand_over() {
    _Car_V& m = *carv;
    int touching = 0;
    T_Vector sum, p[3];
    for (int i = 0; i < 4; ++i) {
        const Ground& g = m.saved_ground[i];
        if (g.contact) {
            sum += g.point;
            if (touching < 3) p[touching] = g.point;
            ++touching;
        }
        setup.dirt_switch[i] = g.contact && m.driving_wheels[i] ? 1 : 0;
    }
    setup.start_pose = m.saved_matrix;
    for (int i = 0; i < 4; ++i) setup.susp[i] = m.saved_susp_travel[i];
    setup.steer_angle = m.saved_steer_angle;
    setup.turn_front = m.wheel_spin_angle[0];
    setup.turn_rear = m.wheel_spin_angle[2];
    setup.start_velocity = m.saved_velocity;
    setup.second_velocity = m.saved_forward_velocity;
    setup.third_vector = m.saved_angular_velocity;
    setup.start_space = m.saved_space_node;

    setup.on_ground = 0;
    if (touching > 0 && !m.saved_all_airborne) {
        const T_Vector model_normal = m.saved_ground_up;
        T_Vector normal = model_normal;
        if (touching >= 3) {
            normal = unit(cross(p[1] - p[0], p[2] - p[0]));
            if (dot(normal, model_normal) <= 0) normal = -normal;
        }
        if (normal.z >= 0.5f) {
            setup.on_ground = 1;
            setup.ground_normal = normal;
            setup.ground_point = sum / float(touching);
            setup.ground_angles = T_Vector(m.saved_angles[1], m.saved_angles[2], m.saved_angles[0]);
        }
    }
    // The shared smoke, vapour and track effects are the world effects' business.
    // The model's smoke from the rear wheels, while both slip and neither gate word is set: one
    // puff between their contacts, as big as they slide fast, in the room that holds it.
    if ((setup.modelFlags & MODEL_SMOKE) && m.saved_slip[2] && m.saved_slip[3] && !m.saved_smoke_gates[0] &&
        !m.saved_smoke_gates[1] && vehicle_effects().model_smoke) {
        const T_Vector at = (m.saved_smoke_points[0] + m.saved_smoke_points[1]) * 0.5f;
        vehicle_effects().model_smoke(room_holding(at), at, m.saved_smoke);
    }
    // A wheel's mark is as wide as the model says, narrowed towards the wheel on the other axle of
    // its side when that one is narrower.
    if ((setup.modelFlags & MODEL_TRACKS) && vehicle_effects().wheel_marks)
        for (int i = 0; i < 4; ++i) {
            if (!m.saved_ground[i].contact || !m.saved_slip[i]) continue;
            float v = m.wheel_thickness[i];
            const float other = m.wheel_thickness[(i + 2) % 4];
            if (v > other) v = (v + other) * 0.5f;
            vehicle_effects().wheel_marks(*this, i, v);
        }
    // The model's vapour, once from each of its two vapour points (the exhaust pipes), each in the
    // room that holds it.
    if (m.saved_vapour && (setup.modelFlags & MODEL_VAPOUR)) {
        if (vehicle_effects().model_vapour)
            for (const T_Vector& at : m.saved_vapour_points) vehicle_effects().model_vapour(room_holding(at), at, 10.0f);
        m.saved_vapour = 0;
    }
    setup.lamps[LAMP_STOP] = m.saved_braking;
    setup.lamps[LAMP_BACK] = m.saved_reverse;
    setup.exhaust = m.saved_exhaust;

    if (sharp_move_flag > 2) sharp_move_flag = 2;
    sharp_move_flag = m.saved_jump ? 2 : sharp_move_flag - 1;
    if (sharp_move_flag < 0) sharp_move_flag = 0;
    setup.gravity = _MovingItem::gravity;

    for (int i = 0; i < 4; ++i) {
        const Ground& g = m.saved_ground[i];
        const bool road = g.contact && g.surface.present && g.surface.kind == 1 &&
                          (g.surface.type == 1 || g.surface.type == 3 || g.surface.type == 4 || g.surface.type == 7);
        if (road) {
            netVars.wheelFlag[i] = 1;
            netVars.wheelA[i] = point_through(inv_matrix, g.point) + T_Vector(0, 0, 1);
            netVars.wheelB[i] = turn(inv_matrix, g.normal);
            const T_Vector& a = netVars.wheelA[i];
            if (std::fabs(a.x) > 3.14159f || std::fabs(a.y) > 10.0f || std::fabs(a.z) > 3.14159f) netVars.wheelFlag[i] = 0;
        } else {
            netVars.wheelFlag[i] = 0;
            netVars.wheelA[i] = zero();
            netVars.wheelB[i] = axis_z();
        }
    }
}

void _Vehicle::set_shadow() {
    const char* key = shadow_key_name(techIndex);
    if (!VehicleHardwareRendering || !key || !vehicle_effects().add_shadow) return;
    if (auto* node = static_cast<vrNode*>(findObject(nullptr, key))) vehicle_effects().add_shadow(node, setup.driverSlot);
}
