// The thin contact operations that trucks, moving items, boxes, sharp objects and cameras call:
// a segment or a sphere against a node tree or a room's named trees. Each answers 1 on a contact
// and 0 otherwise unless it says flags; an owner is the asking object's owner tag (0: none),
// whose own geometry does not answer.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "scene/collision_record.h"

class vrNode;
struct NeighbourMemo;

// The node itself in mode 4; on a contact the record in world coordinates.
uint32_t TreeSegmentContact(uint32_t owner, vrNode* node, const T_Vector& start, const T_Vector& end,
                            vrCollision& record);
// The room's road tree in mode 4; the record as the tree left it (no mapping to world coordinates).
// A memo given keeps the room the segment leads into for the next tree asked about it.
uint32_t RoadSegmentContact(uint32_t owner, vrNode* room, const T_Vector& start, const T_Vector& end,
                            vrCollision& record, NeighbourMemo* memo = nullptr);
uint32_t RoadSegmentContactPlain(vrNode* room, const T_Vector& start, const T_Vector& end, vrCollision& record,
                                 NeighbourMemo* memo = nullptr);
// Copies the contact point and normal out in every case (zero vectors when nothing was hit).
uint32_t RoadSegmentContactPoint(vrNode* room, const T_Vector& start, const T_Vector& end, T_Vector& point,
                                 T_Vector& normal);
// A sphere against the room's road tree in mode 6.
uint32_t RoadSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start, const T_Vector& end,
                           vrCollision& record);
// A segment against the room's object tree, in world coordinates; the hit owner is left as the
// caller set it.
uint32_t ObjSegmentContact(vrNode* room, const T_Vector& start, const T_Vector& end, vrCollision& record,
                           NeighbourMemo* memo = nullptr);
// A sphere against the room's object tree, in world coordinates.
uint32_t ObjSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start, const T_Vector& end,
                          vrCollision& record);
// The sort tree, which never answers.
uint32_t SortSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start, const T_Vector& end,
                           vrCollision& record);
// The sort tree, then the object tree.
uint32_t SortOrObjSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start,
                                const T_Vector& end, vrCollision& record);
// A segment against the tree on a fresh record; on a contact point and normal in world coordinates.
uint32_t FindContactInWorld(vrNode* node, const T_Vector& start, const T_Vector& end, T_Vector& point,
                            T_Vector& normal);
// A sphere against the tree in mode 6, the record brought to world coordinates whatever was hit;
// answers the node's flags.
uint32_t SphereContactInWorld(vrNode* node, float radius, const T_Vector& start, const T_Vector& end,
                              vrCollision& record);
