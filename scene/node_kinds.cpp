// The block types of the scene file and the node classes they build.
#include "scene/node_kinds.h"

#include <cstring>

#include "scene/node_call.h"
#include "scene/node_details.h"
#include "scene/node_factory.h"
#include "scene/node_group.h"
#include "scene/node_lamp.h"
#include "scene/node_object.h"
#include "scene/node_room.h"
#include "scene/node_rsegment.h"
#include "scene/node_sound.h"
#include "scene/node_sprite.h"
#include "scene/node_test.h"
#include "scene/roads/room_roads.h"

namespace {

// Builds the node for a block of the scene file from the block's type number and name.
// registerNodeKinds fills the factory's table with one builder per type number; most classes use a
// plain constructor call, while objects, tests, events and type 5 go through builders that turn
// the number or the name into a shape, a kind or a flag. The flags are set at creation because a
// node's load reads them to decide how its payload is laid out.
template <typename T>
vrNode* make(const char* name, int32_t) {
    return new T(name);
}

// Object blocks come in two forms; the later one (`litType`) carries the lighting word.
template <typename T, int32_t litType>
vrNode* makeObject(const char* name, int32_t type) {
    auto* n = new T(name);
    // Set before load runs: without it readVertices would take the lighting word for the vertex
    // count.
    n->readsLighting = type == litType;
    return n;
}

vrNode* makeTest(const char* name, int32_t type) {
    // Type 10 gives shape 1 and 11 gives 3; the other two registered types, 9 and 22, give 5.
    const uint32_t shape = type == 10 ? 1 : type == 11 ? 3 : 5;
    return new vrNodeTest(shape, name);
}

vrNode* makeEvent(const char* name, int32_t type) {
    uint32_t kind = 0;
    switch (type) {
    case 12: kind = 5; break;
    case 20: kind = 7; break;
    case 23: kind = 6; break;
    // A type added to the registration outside 13..17 needs its own case: 18 would give 5, the
    // kind type 12 already has.
    default: kind = uint32_t(type - 13); break;  // 13..17 give kinds 0..4
    }
    return new vrNodeEvent(kind, name);
}

// Block type 5: the name chooses an environment or a lamp in their text form, else a static group.
vrNode* makeNamed(const char* name, int32_t) {
    // Just the beginning is compared, so "env2" matches too; the name must not be null.
    if (std::strncmp(name, "env", 3) == 0) {
        auto* n = new vrNodeEnv(name);
        n->textForm = true;
        return n;
    }
    if (std::strncmp(name, "lamp", 4) == 0) {
        auto* n = new vrNodeLamp(name);
        n->textForm = true;
        return n;
    }
    return new vrNodeStGroup(name);
}

}  // namespace

void registerNodeKinds() {
    install_road_network();
    registerBlockClass(2, make<vrNodePlane>);
    registerBlockClass(3, make<vrNodeSort>);
    registerBlockClass(4, make<vrNodeGroup>);
    registerBlockClass(5, makeNamed);
    for (int32_t t : {6, 36}) registerBlockClass(t, makeObject<vrNodeObject, 36>);
    for (int32_t t : {7, 37}) registerBlockClass(t, makeObject<vrNodeStObject, 37>);
    for (int32_t t : {9, 10, 11, 22}) registerBlockClass(t, makeTest);
    for (int32_t t : {12, 13, 14, 15, 16, 17, 20, 23}) registerBlockClass(t, makeEvent);
    registerBlockClass(18, make<vrNodeCall>);
    registerBlockClass(19, make<vrNodeRoom>);
    registerBlockClass(21, make<vrNodeCase>);
    registerBlockClass(25, make<vrNodeSound>);
    registerBlockClass(26, make<vrNodePyramid>);
    registerBlockClass(27, make<vrNodeSprite>);
    registerBlockClass(28, make<vrNodeRSegment>);
    registerBlockClass(29, make<vrNodeDetails>);
    registerBlockClass(30, make<vrNodeDLDoor>);
    registerBlockClass(31, make<vrNodeMSprite>);
    registerBlockClass(33, make<vrNodeLamp>);
    registerBlockClass(34, make<vrNodeSetPoint>);
    registerBlockClass(39, make<vrNodeEnv>);
    registerBlockClass(40, make<vrNodeFunction>);
}
