// The cargo hold inside every truck: its cargo body, capacities, the load on board and the cargo's damage.
#pragma once

#include <cstdint>

#include "engine/math.h"

struct CargoHold {
    T_Vector floor;              // the cargo floor's point, body space of the model
    float payload_limit = 0;     // cargo and body together
    float mass_capacity = 0;     // payload limit less the body's mass
    float volume_capacity = 0;   // body height x floor area
    float loaded_mass = 0;
    float loaded_volume = 0;
    float cargo_damage = 0;
    float fragility = 0.01f;
    int32_t body_fitted = 0;
    float body_mass = 0;
    float body_height = 0;
    float body_area = 0;

    void init(int model);
    void set_body(float mass, float height, float area);
    void clear();
    void unload();
    // Fits a request into the capacities, scaling both amounts alike and writing back what was
    // loaded: 0 whole (or nothing asked), 1 cut by volume, 2 cut by mass.
    int fit(float& volume, float& mass);
    // A hold whose body has no height, area or mass capacity holds nothing: it counts as empty.
    bool has_room() const { return volume_capacity > 0 && mass_capacity > 0 && body_height > 0; }
    // Where the cargo's own mass sits: the floor raised by half the share of the height it fills.
    T_Vector cargo_centre() const;
    T_Vector body_centre() const;
};
