// The truck's small companions: the dirt a slipping wheel throws and the flash of a hard hit, and
// the name of the scene node that each dirt kind throws. Both are objects the other stations and a
// recording see, so the world layer builds them as networked animated objects
// (world/effects/thrown_objects.h); the truck reaches them through the makers below.
#pragma once

#include <cstdint>

#include "engine/math.h"

class _Vehicle;
class vrNode;

// "Throw6" for kind 6, "Throw" for kind 2, empty (no dirt) for any other kind.
void dirt_node_name(char* buffer, int size, int kind);

// A wheel's thrown dirt as its truck drives it: placed and scaled every frame, moved into the room
// that holds it, deleted by the truck when the wheel grips.
class ThrownDirt {
public:
    virtual ~ThrownDirt() = default;
    // The placement = the scale x Rz(-pi/2) x M.
    virtual void place(const T_Matrix& M) = 0;
    virtual void set_rate(float rate) = 0;
    // Moves the node into the room that holds it now.
    virtual void rehome(vrNode* room) = 0;
};

// The makers of the two companions. Without them a truck throws no dirt and a hard hit shows no
// flash (the flash state goes back to 0 at once).
struct ThrownObjectMakers {
    // A wheel's dirt: the named "Throw" node at the start placement in the room; the truck owns it.
    ThrownDirt* (*dirt)(_Vehicle& truck, vrNode* thrown, vrNode* room, const T_Matrix& start) = nullptr;
    // A hard hit's flash of the "explosion" node at the placement, started; its scene owns it.
    // False when none could be made.
    bool (*sparks)(_Vehicle& truck, vrNode* explosion, vrNode* room, const T_Matrix& at) = nullptr;
};
ThrownObjectMakers& thrown_object_makers();
