// Binding the truck models' scene nodes by name, the scene-level load and reset, and the routing of
// a received truck message by network id.
#include "vehicle/vehicle_nodes.h"

#include <cstdio>
#include <cstring>

#include "collision/moving_item.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "physics/car_math.h"
#include "physics/tech_data.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

// Turns the node names configured for each truck model into pointers and matrices, one row per
// model, so that a name search happens at load time and not in each frame. The load sets up the
// network ids and the scene, reads the technical data and then binds the rows. Binding works both
// ways: it reads the technical data and the name table, and writes derived wheel points and the
// body matrix back into them. Message routing uses none of this and works from the vehicle list
// alone.
VehicleNodeRow vehicle_rows[10];

namespace {
vrSceneAppl* g_scene = nullptr;

// A named node of a subtree (or of the whole registry without one); null for an empty name.
vrNode* node_named(vrNode* root, const char* name) {
    if (!name || !name[0]) return nullptr;
    return static_cast<vrNode*>(findObject(root, name));
}

// The relative matrix of a space node, or the identity for a missing node or another kind.
T_Matrix relative_matrix(vrNode* node) {
    T_Matrix m;
    if (node && node->nodeType() == NT_SPACE) get_space_matrix(node, m);
    return m;
}

// lamp_space indexes the row's lamp_spaces, and the node list ends at its first null. Slot and
// side are copied unchanged into the bound reflector.
struct ReflectorRow {
    int lamp_space;
    const char* key;
    const char* nodes[3];
    int slot, side;
};
const ReflectorRow kReflectors[8] = {
    {0, "ReflFaraKey", {"ReflFaraF", "ReflFaraF1", "ReflFaraF2"}, 1, 0},
    {1, "ReflFaraKey", {"ReflFaraF", "ReflFaraF1", "ReflFaraF2"}, 2, 1},
    {2, "ReflFaraKeyB", {"ReflFaraBW"}, 3, 2},
    {3, "ReflFaraKeyB", {"ReflFaraBW"}, 4, 3},
    {2, "ReflFaraKey", {"ReflFaraB"}, 5, 2},
    {2, "ReflFaraKeyBG", {"ReflFaraBG"}, 5, 2},
    {3, "ReflFaraKey", {"ReflFaraB"}, 6, 3},
    {3, "ReflFaraKeyBG", {"ReflFaraBG"}, 6, 3},
};

void bind_row(int i) {
    VehicleNodeRow& rw = vehicle_rows[i];
    // The row must start blank on a repeated bind: the reflector counts below are incremented in
    // place, so a count of 3 would become 6, and the present flags are only ever set, never
    // cleared.
    rw = VehicleNodeRow{};
    _VehicleNodes& names = vehicle_nodes[i];
    Carv_Tech& tech = carv_tech[i];

    rw.root = node_named(nullptr, names.car_node);
    if (!rw.root)
        FatalErrorf("There is No the node of Vehicle #%d with name \"%s\" in B3D file", i + 1, names.car_node);
    for (int w = 0; w < 4; ++w) {
        rw.wheel_spaces[w] = node_named(nullptr, names.wheel_space[w]);
        rw.wheel_matrices[w] = relative_matrix(rw.wheel_spaces[w]);
    }

    // Model space to body space, whose origin is the centre of mass.
    if (tech.com_defined) {
        rw.body_matrix = tech.com_matrix;
        // The wheel points are derived only when the data did not give them all. Each is the
        // wheel's position moved half its thickness along x, towards -x for wheels 0 and 2 and +x
        // for 1 and 3: wheel 0 at x = -1.0 with thickness 0.4 gives -1.2.
        if (!tech.rs_all_defined) {
            for (int w = 0; w < 4; ++w) {
                const float t = w < 2 ? tech.front_wheel_thickness : tech.rear_wheel_thickness;
                const T_Vector a = (w == 0 || w == 2) ? T_Vector(-1, 0, 0) : T_Vector(1, 0, 0);
                tech.rs[w] = row(rw.wheel_matrices[w], 3) + a * (0.5f * t);
            }
            // Marks the points as given, so a later bind keeps them while the flag stands.
            tech.rs_all_defined = 1;
        }
    } else {
        // Without a defined centre of mass the offset is a pure translation, the one that carries
        // rs[0] onto wheel 0's point. With the wheel at x = -1.0, thickness 0.4 and rs[0].x = -1.1
        // it is -1.0 - 0.2 + 1.1 = -0.1. The other wheels have no say in it.
        const T_Vector p = row(rw.wheel_matrices[0], 3) - T_Vector(0.5f * tech.front_wheel_thickness, 0, 0) - tech.rs[0];
        rw.body_matrix = translation(p);
    }
    rw.body_matrix_inv = inverse(rw.body_matrix);
    // The physics model places its wheels by the same matrix.
    names.offset_matrix = rw.body_matrix;
    rw.centre = tech.CollisionCenter;

    rw.cockpit_space = node_named(nullptr, names.cockpit_space);
    rw.cockpit_matrix = relative_matrix(rw.cockpit_space);
    for (int l = 0; l < 4; ++l) rw.lamp_spaces[l] = node_named(nullptr, names.lamps[l]);
    static const char* const kStop[2] = {"StopFaraKeyL", "StopFaraKeyR"};
    static const char* const kBack[2] = {"BackFaraKeyL", "BackFaraKeyR"};
    static const char* const kFront[2] = {"FFaraKeyL", "FFaraKeyR"};
    for (int s = 0; s < 2; ++s) {
        // The check matters because a null root makes node_named search the whole registry, and
        // these key names are the same for every model, so a missing lamp could pick up another
        // truck's key.
        if (rw.lamp_spaces[2 + s]) {
            rw.stop_keys[s] = node_named(rw.lamp_spaces[2 + s], kStop[s]);
            rw.back_keys[s] = node_named(rw.lamp_spaces[2 + s], kBack[s]);
        }
        if (rw.lamp_spaces[s]) rw.front_keys[s] = node_named(rw.lamp_spaces[s], kFront[s]);
    }
    for (int e = 0; e < 8; ++e) {
        const ReflectorRow& r = kReflectors[e];
        VehicleReflector& out = rw.reflectors[e];
        out.position_slot = r.slot;
        out.side = r.side;
        vrNode* space = rw.lamp_spaces[r.lamp_space];
        // Slot and side are already filled in here; a reflector without its lamp keeps a null key
        // and a count of 0.
        if (!space) continue;
        out.key = node_named(space, r.key);
        // The count follows the table, not the search, so a node that was not found is a null
        // entry inside the count.
        for (int k = 0; k < 3 && r.nodes[k]; ++k, ++out.count) out.nodes[k] = node_named(space, r.nodes[k]);
    }
    rw.hit_node = node_named(nullptr, names.hit_node);
    if (rw.hit_node) rw.collision_key = node_named(rw.hit_node, "CollisionKey");
    static const char* const kWheelKeys[4] = {"DamageWheelFL", "DamageWheelFR", "DamageWheelBL", "DamageWheelBR"};
    for (int w = 0; w < 4; ++w) {
        rw.wheel_nodes[w] = node_named(rw.root, names.wheel_nodes[w]);
        if (rw.wheel_nodes[w]) rw.wheel_damage_keys[w] = node_named(rw.wheel_nodes[w], kWheelKeys[w]);
        rw.marker_keys[w] = node_named(rw.root, names.gab_nodes[w]);
    }
    rw.test_key = node_named(rw.root, "TestKey");
    rw.glow_keys[0] = node_named(rw.root, "GlowFLKey");
    rw.glow_keys[1] = node_named(rw.root, "GlowFRKey");
    rw.panel_mask = names.panel_mask[0] ? findMask(names.panel_mask) : nullptr;

    // The cab: this model's, else the second model's; only the hardware renderer cannot do without.
    char cab[64];
    std::snprintf(cab, sizeof cab, "%sCab", names.prefix);
    rw.cab = node_named(nullptr, cab);
    if (!rw.cab && tech_model_count > 1) {
        std::snprintf(cab, sizeof cab, "%sCab", vehicle_nodes[1].prefix);
        rw.cab = node_named(nullptr, cab);
    }
    // The buffer holds the last name tried, so after the fallback the message names the second
    // model's cab. With the software renderer the cab may stay null.
    if (!rw.cab && VehicleHardwareRendering) FatalErrorf("In b3d there is no Cab node \"%s\"", cab);

    char space[64];
    std::snprintf(space, sizeof space, "%sTachoSpace", names.prefix);
    // The present flag tells a reader that the matrix was really read from a node.
    if ((rw.tacho_space = node_named(nullptr, space))) {
        GetRelSpace(rw.tacho_space, rw.tacho_matrix);
        rw.tacho_present = 1;
    }
    std::snprintf(space, sizeof space, "%sSpeedSpace", names.prefix);
    if ((rw.speed_space = node_named(nullptr, space))) {
        GetRelSpace(rw.speed_space, rw.speed_matrix);
        rw.speed_present = 1;
    }
    rw.bound = true;
}
}  // namespace

vrSceneAppl* vehicle_scene() { return g_scene; }

void load_model(vrSceneAppl* scene, int16_t net_base, int flag) {
    _MovingItem::Moving_Init(net_base);
    g_scene = scene;
    if (scene) InitDegreeTable(scene);
    LoadTechGeometry(flag == 0 ? "TECH%d" : "TECH%dL");
    // Comes after the technical data, because bind_row chooses its body matrix by com_defined and
    // uses the wheel thicknesses and points.
    bind_model_nodes();
}

void bind_model_nodes() {
    // Capped at the size of vehicle_rows; models past the tenth are not bound.
    for (int i = 0; i < tech_model_count && i < 10; ++i) bind_row(i);
}

void Vehicles_Reset() {
    _MovingItem::Moving_Reset();
    // This also drops the value -1, so one scene's lack of an explosion node does not carry over
    // to the next.
    ExplosionState = 0;
}

_Vehicle* addressed_truck(int32_t addressee, const uint8_t* message, int length) {
    // The length check covers the four bytes of the id read below.
    if (addressee != _MovingItem::net_id_next() || !message || length < 4) return nullptr;
    int32_t id;
    // Copied bytewise because the message buffer need not be aligned for an int32_t; the id is
    // taken in the machine's own byte order.
    std::memcpy(&id, message, 4);
    for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
        if (v->netID == id) return v;
    return nullptr;
}

int dispatch_net_message(int32_t addressee, const uint8_t* message, int length) {
    _Vehicle* v = addressed_truck(addressee, message, length);
    if (!v) return 0;
    if (vehicle_send().receive) vehicle_send().receive(*v, message, length);
    // A message for a known truck counts as taken even when no receiver is installed and it is
    // dropped.
    return 1;
}

const char* shadow_key_name(int model) {
    static const char* const kKeys[9] = {"ZarechShadowKey", "ValkyrShadowKey", "HaulShadowKey",
                                         "NordikaShadowKey", "BraxShadowKey",  "TorinoShadowKey",
                                         "KingShadowKey",   "VolgarShadowKey", "MistralShadowKey"};
    return model >= 0 && model < 9 ? kKeys[model] : nullptr;
}
