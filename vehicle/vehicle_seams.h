// What the truck hands to layers that come later: its messages (the messages issue wires the
// sends; until then they are dropped), the world effects (puffs, shadow, exhaust, tyre marks),
// the road network's guidance, and the race's numbered messages. Each seam is a record of calls
// that may be null; a null call does nothing.
#pragma once

#include <cstdint>

#include "engine/math.h"

class _Vehicle;
class vrNode;

struct VehicleSend {
    void (*send_pose)(_Vehicle& truck) = nullptr;           // message type 1
    void (*send_damage_keys)(_Vehicle& truck) = nullptr;    // type 2
    void (*send_impact_events)(_Vehicle& truck) = nullptr;  // type 3
    void (*post_message)(int number) = nullptr;             // a race message (14: no adjustable seat)
    // A received truck message handed to its truck (the messages' receivers).
    void (*receive)(_Vehicle& truck, const uint8_t* message, int length) = nullptr;
};
VehicleSend& vehicle_send();

// The world effects a truck drives. Without them the truck shows no puffs, shadow, exhaust or marks.
struct VehicleEffects {
    // A smoke or vapour puff of the wrecked front (hardware or software class by the renderer).
    void (*front_puff)(_Vehicle& truck, bool smoke, const T_Vector& point, const T_Vector& direction,
                       float size) = nullptr;
    void (*exhaust_smoke)(vrNode* space, const T_Vector& point, const T_Vector& direction, float rate) = nullptr;
    void (*model_smoke)(vrNode* space, const T_Vector& point, float rate) = nullptr;
    void (*model_vapour)(vrNode* space, const T_Vector& point, float rate) = nullptr;
    void (*shadow)(const T_Vector& point, const T_Vector& normal, double heading, double a, double b, int slot) = nullptr;
    void (*wheel_marks)(_Vehicle& truck, int wheel, float value) = nullptr;
    // The truck's shadow model (a make's shadow key node) put into its slot of the shadow set.
    void (*add_shadow)(vrNode* key, int slot) = nullptr;
};
VehicleEffects& vehicle_effects();

// The road network's answer for a truck's position: the nearest path's half-width, direction and
// the point searched; false when the room has no road there.
struct RoadGuidance {
    float half_width = 0;
    T_Vector direction;
    T_Vector origin;
};
struct VehicleRoads {
    bool (*guide)(vrNode* room, const T_Vector& position, RoadGuidance& out) = nullptr;
};
VehicleRoads& vehicle_roads();
// The guidance of the road network that the room holds (the scene's road paths); what a race
// installs as its trucks' guide.
bool road_network_guide(vrNode* room, const T_Vector& position, RoadGuidance& out);

// Module state the viewer's debug keys switch: bit 0 vehicles run, bit 2 lower detail 3 to 2,
// bit 3 freeze each frame where it began.
extern uint8_t VehicleDebugFlags;
// 0 no explosion effect running, 1 one runs, -1 the scene has no "explosion" node.
extern int32_t ExplosionState;
// The wheel-dirt option of the effects settings (0 turns wheel dirt off).
extern int32_t WheelDirtOption;
// The hardware-rendering flag: chooses the puff classes and the shadow slot.
extern int32_t VehicleHardwareRendering;
