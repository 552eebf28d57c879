// The collision query and contact record that node queries carry (vrCollision).
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrNode;

// Filled by the collision code and the nodes' query operations; the fields are the ones
// that node classes and the truck model read or write.
struct vrCollision {
    float radius = 0.0f;
    T_Matrix matrix;          // carries query points into the current node's frame
    T_Vector start;           // segment start
    T_Vector end;             // segment end
    uint32_t result = 0;      // bit 0: contact
    vrNode* hit = nullptr;
    T_Vector contactPoint;
    T_Vector contactNormal;
    void* event = nullptr;
    void* testSurface = nullptr;
    int32_t contactKind = 0;
    vrNode* room = nullptr;
    uint32_t hitOwner = 0;
    uint32_t user = 0;        // owner tag to exclude
    uint32_t surface = 0;
    char moduleName[32] = {};
};
