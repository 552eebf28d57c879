// The per-room named collision trees ("road" and "obj" followed by the room's key) and the
// queries that ask them, retrying in the neighbouring room that the move leads into.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "scene/collision_record.h"

class vrNode;

// The room's road tree or object tree, or null. The name is the prefix followed by the room's
// name less its first four characters; a room name shorter than four characters is fatal.
vrNode* get_road_collision(vrNode* room);
vrNode* get_obj_collision(vrNode* room);

// The room set-up of the collision layer: finds a room's two trees once and keeps them in the
// room. Rooms whose name is too short are left for the query to report.
void collision_room_setup(vrNode* room);

// The room a move leads into from the room it starts in, kept for the next tree asked about the
// same move: the trace changes nothing, so its answer stands while room, radius and ends do.
struct NeighbourMemo {
    bool asked = false;
    vrNode* from = nullptr;
    float radius = 0;
    T_Vector start, end;
    vrNode* room = nullptr;
};

// How many times a move's neighbour room has been traced rather than taken from its memo.
uint64_t neighbour_room_searches();

// The road tree of the room asked in the mode; when it has no tree or answers nothing, the tree of
// the room the segment leads into, with HIT_ROOM and that room in the record. The contact stays in
// the frame of the node that was hit.
uint32_t RoadCollisionQuery(vrNode* room, uint32_t mode, vrCollision& record, NeighbourMemo* memo = nullptr);
// The same with the object trees, the contact brought to world coordinates.
uint32_t ObjCollisionQuery(vrNode* room, uint32_t mode, vrCollision& record, NeighbourMemo* memo = nullptr);
// The sort tree's query: it never answers and changes nothing.
uint32_t EmptyCollisionQuery(vrNode* room, uint32_t mode, vrCollision& record);
