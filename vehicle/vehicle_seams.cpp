// The truck's seams and module switches, empty until their layers fill them.
#include "vehicle/vehicle_seams.h"

uint8_t VehicleDebugFlags = 1;
int32_t ExplosionState = 0;
int32_t WheelDirtOption = 1;
int32_t VehicleHardwareRendering = 0;

VehicleSend& vehicle_send() {
    static VehicleSend send;
    return send;
}

VehicleEffects& vehicle_effects() {
    static VehicleEffects effects;
    return effects;
}

VehicleRoads& vehicle_roads() {
    static VehicleRoads roads;
    return roads;
}
