// When a truck's exhaust smokes: in puffs, for a moment after the throttle opens wide and after each
// change of gear under it, while the engine takes up the load. A throttle held open burns clean: a
// truck smoking the whole time it drove left a solid trail of clouds behind it.
#pragma once

#include <cstdint>

struct ExhaustPuff {
    static constexpr float kOpen = 0.5f;     // the throttle above which the engine takes the load
    static constexpr float kSeconds = 0.25f;  // how long a puff lasts: a dozen clouds at 50 frames a second

    // One step of the model with its throttle, gear and step length: true while the exhaust smokes.
    bool step(float throttle, int32_t gearNow, float dt) {
        const bool nowOpen = throttle > kOpen;
        if (nowOpen && (!open || gearNow != gear)) left = kSeconds;
        open = nowOpen;
        gear = gearNow;
        const bool smokes = open && left > 0.0f;
        left = left > dt ? left - dt : 0.0f;
        return smokes;
    }

    float left = 0.0f;
    int32_t gear = -1;
    bool open = false;
};
