// The shadow set (ShadowSystem): a fixed number of slots under one base space node, each a call
// node drawing a flat shadow model at the place of its own space node; an object's drawing asks
// for its slot's shadow at its position, tilted along the light and turned by its heading.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"

class vrNode;
class vrNodeCall;
class vrNodeSpace;

class ShadowSystem {
public:
    ShadowSystem(vrNode* base, double a, double b, int32_t slots);
    ~ShadowSystem();
    ShadowSystem(const ShadowSystem&) = delete;
    ShadowSystem& operator=(const ShadowSystem&) = delete;

    // A call node of the model in the slot (a negative slot takes the next one) under the parent's
    // list 0; the slot, or -1 when it lies beyond the set (nothing is made).
    int32_t add(int32_t slot, vrNode* parent, vrNode* model);
    // Places slot s (-1 the base node, -2 the base node and every filled slot); nothing for a
    // light along the ground or a slot that is outside the set or empty.
    void render(const T_Vector& position, const T_Vector& light, double heading, int32_t slot);
    // Shows or hides every slot's shadow.
    void show(int on);

    // The placing matrix for a position, light direction and heading (false: a horizontal light).
    static bool placement(const T_Vector& position, const T_Vector& light, double heading, T_Matrix& out);

    vrNode* base;
    double values[2];
    int32_t slotCount;
    int32_t used = 0;
    std::vector<vrNodeSpace*> spaces;
    std::vector<vrNodeCall*> calls;
};

// The race's shadow set, null when the route has none.
ShadowSystem*& shadow_system();
