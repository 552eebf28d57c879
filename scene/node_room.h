// Rooms and doors: portal drawing, gathering across doors, queries that cross doors, world-part doors.
#pragma once

#include <memory>

#include "scene/node.h"
#include "scene/roads/room_roads.h"

class OverlayRoom;

class vrNodeRoom : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    vrNodeRoom() : vrNodeParent(nullptr, NT_ROOM, 1) {}
    explicit vrNodeRoom(const char* name) : vrNodeParent(name, NT_ROOM, 1) {}

    int placeNode(vrNode* node) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // The query of a trace: the children that may hold doors, in list order.
    uint32_t traceList(uint32_t flags, vrCollision& record);

    OverlayRoom* overlayRoom = nullptr;  // not owned
    uint32_t gatherFrame = 0;            // frame of the last gather that entered through a door

    // The room's named collision trees (the road and the fixed objects), nodes of its own subtree,
    // found once by the collision layer and kept here so that they go with the room.
    struct CollisionTrees {
        bool found = false;
        vrNode* road = nullptr;
        vrNode* objects = nullptr;
    } collisionTrees;

    // The last tyre marks laid in the room, oldest overwritten first; they are children of the
    // room's subtree and go with it.
    static constexpr int kMarkRing = 50;
    vrNode* marks[kMarkRing] = {};
    int32_t nextMark = 0;

    // The room's road paths, made from its "way" events as it loads; null when it has none.
    std::unique_ptr<RoomRoads> roads;
    // Links each path of the room with the paths of the rooms behind its doors whose ends meet its
    // own, both ways, keeping no link twice.
    void linkRoadPaths();

private:
    bool tracesKnown_ = false;  // the children without doors are marked
};

// Node flag bit of a door whose target is a world part (module name and room name).
constexpr uint32_t NODE_WORLD_PART_DOOR = 0x2;
// Node flag bit that a room sets on a child whose subtree holds no door: a trace (a query without
// the collision bit) meets only doors, so it passes such a child by. Doors come only from the scene
// file, never from nodes placed later.
constexpr uint32_t NODE_NO_DOORS = 0x100;

class vrNodeDoor : public vrNode {
public:
    vrNodeDoor() : vrNode(nullptr, NT_DOOR) {}
    explicit vrNodeDoor(const char* name) : vrNode(name, NT_DOOR) {}

    int placeNode(vrNode* node) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // Corners from the two stored corners A and B, and the unit normal.
    void setCorners(const T_Vector& a, const T_Vector& b);
    bool insideBox(const T_Vector& p) const;

    T_Vector normal;
    T_Vector corners[4];
    uint32_t mirror = 0;
    vrSphere culling;
    vrNode* roomBehind = nullptr;  // not owned; null leads nowhere

protected:
    int readPayload(ByteReader& in, char target[32]);
};

class vrNodeDLDoor : public vrNodeDoor {
public:
    vrNodeDLDoor() = default;
    explicit vrNodeDLDoor(const char* name) : vrNodeDoor(name) {}

    int load(ByteReader& in) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;

    char moduleName[32] = {};
    char roomName[32] = {};
};

// A name "part:room" names a room of another world part: split into its two names (both fit 32 bytes,
// as the name does). False, and nothing written, for a name without a colon.
bool splitWorldPartName(const char name[32], char part[32], char room[32]);

// |v - b| <= |b - a| + 0.001 and |v - a| <= |b - a| + 0.001.
bool isBetween(float v, float a, float b);

// Global word toggled by mirror doors while the room behind them is drawn.
extern int32_t& mirrorParity;
