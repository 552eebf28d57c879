// The cargo hold's operations: fitting a body, loading within the capacities, unloading.
#include "vehicle/cargo_hold.h"

#include <algorithm>

#include "physics/tech_data.h"

// Keeps a single load within the limits of a fitted body. The model's payload limit is set first;
// fitting a body then derives both capacities, and until that is done the volume capacity is zero
// and nothing goes on board. A load request replaces the previous load instead of adding to it.
void CargoHold::init(int model) {
    *this = CargoHold{};
    const Carv_Tech& t = carv_tech[model];
    floor = t.center_of_cargo_bottom;
    payload_limit = t.cargo_and_body_pick_load;
    mass_capacity = payload_limit;
}

void CargoHold::set_body(float mass, float height, float area) {
    if (body_fitted) clear();
    body_fitted = 1;
    loaded_mass = loaded_volume = 0;
    body_mass = mass;
    body_height = height;
    body_area = area;
    mass_capacity = payload_limit - mass;
    volume_capacity = height * area;
}

void CargoHold::clear() {
    if (loaded_mass > 0) unload();
    body_fitted = 0;
    body_mass = body_height = body_area = mass_capacity = volume_capacity = 0;
}

void CargoHold::unload() { loaded_mass = loaded_volume = cargo_damage = 0; }

int CargoHold::fit(float& volume, float& mass) {
    // The negated comparisons also refuse NaN; the old load and both arguments then stay
    // untouched.
    if (!(volume > 0) || !(mass > 0)) return 0;
    int result = 0;
    float s = 1;
    if (!has_room()) {
        // No room at all: nothing goes on board.
        s = 0;
        result = 2;
    } else {
        const float rv = volume_capacity / volume, rm = mass_capacity / mass;
        if (rv < 1 || rm < 1) {
            // The tighter ratio scales both amounts, and a tie counts as mass. With capacities 10
            // and 5000, a request for 20 and 20000 gives ratios 0.5 and 0.25, so 5 and 5000 are
            // loaded.
            if (rv >= rm) s = rm, result = 2;
            else s = rv, result = 1;
        }
    }
    volume *= s;
    mass *= s;
    // Rounding in the scaling could overshoot a capacity, and a body heavier than the payload
    // limit makes the mass capacity negative.
    loaded_volume = std::min(volume, std::max(volume_capacity, 0.0f));
    loaded_mass = std::min(mass, std::max(mass_capacity, 0.0f));
    cargo_damage = 0;
    return result;
}

T_Vector CargoHold::body_centre() const { return floor + T_Vector(0, 0, 0.5f * body_height); }

T_Vector CargoHold::cargo_centre() const {
    const float share = volume_capacity > 0 ? loaded_volume / volume_capacity : 0.0f;
    return floor + T_Vector(0, 0, 0.5f * share * body_height);
}
