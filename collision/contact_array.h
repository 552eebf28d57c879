// The contact array of one box contact query: up to 64 entries, of which at most 63 are used.
#pragma once

#include <cstdint>

#include "engine/math.h"

constexpr int ARRCNT = 64;

struct ContactArr {
    T_Vector point[ARRCNT];
    T_Vector normal[ARRCNT];
    uint32_t owner[ARRCNT];      // owner tag of what was hit; 0 for sharp contacts
    float fraction[ARRCNT];      // share of the tested path before the contact, 0..1
    float depth[ARRCNT];         // how far the path's end lies beyond the contact plane
    int32_t cnt;
    int32_t valid[ARRCNT];       // 0 empty, 1 this box's contact, -1 a supporting box's
    // The relative pose of the supporting boxes' entries: the inverse of this box's turn over the
    // step, the same for every supporting box.
    T_Matrix support_turn;

    ContactArr();
    // Whether a gathering may still add an entry (the last one stays free).
    bool full() const { return cnt >= ARRCNT - 1; }
};
