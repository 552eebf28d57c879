// The scene nodes of every truck model, bound once per scene by name (one row per model), and the
// module's scene-level entry points: loading the models, the reset when a world goes, and routing
// a received message to the truck it addresses.
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrNode;
class vrSceneAppl;
class _Vehicle;

// One reflector of a lamp on the road: its key, the run of reflector nodes, the lamp's position
// slot of the technical data and the truck corner under it.
struct VehicleReflector {
    vrNode* key = nullptr;
    vrNode* nodes[3] = {};
    int32_t count = 0;
    int32_t position_slot = 0;
    int32_t side = 0;
};

struct VehicleNodeRow {
    vrNode* root = nullptr;
    vrNode* wheel_spaces[4] = {};
    vrNode* cockpit_space = nullptr;
    vrNode* lamp_spaces[4] = {};
    vrNode* stop_keys[2] = {};   // "StopFaraKeyL", "StopFaraKeyR"
    vrNode* back_keys[2] = {};   // "BackFaraKeyL", "BackFaraKeyR"
    vrNode* front_keys[2] = {};  // "FFaraKeyL", "FFaraKeyR"
    vrNode* hit_node = nullptr;
    vrNode* collision_key = nullptr;
    vrNode* wheel_nodes[4] = {};
    vrNode* wheel_damage_keys[4] = {};  // "DamageWheelFL".."DamageWheelBR"
    vrNode* marker_keys[4] = {};
    VehicleReflector reflectors[8];
    vrNode* glow_keys[2] = {};  // "GlowFLKey", "GlowFRKey"
    vrNode* test_key = nullptr;
    void* panel_mask = nullptr;
    T_Matrix wheel_matrices[4];
    T_Matrix cockpit_matrix;
    T_Matrix body_matrix, body_matrix_inv;  // body space to model space, and back
    T_Vector centre;
    vrNode* cab = nullptr;
    vrNode* tacho_space = nullptr;
    vrNode* speed_space = nullptr;
    T_Matrix tacho_matrix, speed_matrix;
    int32_t tacho_present = 0, speed_present = 0;
    bool bound = false;
};

extern VehicleNodeRow vehicle_rows[10];

// The scene that loaded the models (the frame-time operations read its clock). Null before.
vrSceneAppl* vehicle_scene();

// Reads the technical geometry ("TECH%d" for flag 0, else "TECH%dL") and binds every model's nodes;
// `module_root` null searches the whole name registry.
void load_model(vrSceneAppl* scene, int16_t net_base, int flag);
void bind_model_nodes();
// Forgets the moving items, the vehicle list and the explosion.
void Vehicles_Reset();
// The node of a truck model's shadow (its case 1 the shadow model); null past the nine makes.
const char* shadow_key_name(int model);
// The truck on this station that a received truck message (its first word the truck's network id)
// addresses, or null.
_Vehicle* addressed_truck(int32_t addressee, const uint8_t* message, int length);
// Hands a received truck message to the truck it addresses on this station: 1 taken, 0 not.
int dispatch_net_message(int32_t addressee, const uint8_t* message, int length);
