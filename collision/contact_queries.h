// Tree walkers over the scene nodes' query operation, the room a move leads into, and contacts
// brought back to world coordinates.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "scene/collision_record.h"

class vrNode;

// Result bits of a query.
constexpr uint32_t HIT_CONTACT = 1;
constexpr uint32_t HIT_ROOM = 2;
constexpr uint32_t HIT_UNLOADED = 4;

// Query modes in use: a trace (only doors and rooms react), a segment contact, a sphere contact.
constexpr uint32_t QUERY_TRACE = 0;
constexpr uint32_t QUERY_SEGMENT = 4;       // QUERY_COLLIDE
constexpr uint32_t QUERY_SWEPT_SPHERE = 6;  // QUERY_COLLIDE | QUERY_SPHERE

// The walkers: each starts the record's transform as the identity, copies the segment, clears the
// hit owner, asks the node in its mode and answers the node's flags (the record's result too). A
// null node answers 0 and leaves the record alone. Those without an asking object leave the
// record's ignored owner as the caller set it; the owner is the call nodes' owner tag.
uint32_t WalkTreeForContact(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record);
uint32_t WalkTreeForContactMode4(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record);
uint32_t WalkTreeForContactMode4Owner(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                                      uint32_t owner);
uint32_t WalkTreeForSphereOwner(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                                uint32_t owner, float radius);
uint32_t WalkTreeForSphere(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                           float radius);
// The same four with the contact brought to world coordinates: the first two answer 1 on a
// contact and 0 otherwise, the sphere walkers the node's flags.
uint32_t WalkTreeForContact1(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record);
uint32_t WalkTreeForContact2(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                             uint32_t owner);
uint32_t WalkTreeForContact3(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                             uint32_t owner, float radius);
uint32_t WalkTreeForContact4(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                             float radius);

// The room that holds the end of a move begun in node: the room behind the last door the trace
// crossed, else node itself.
vrNode* FindTreeCollision(vrNode* node, const T_Vector& start, const T_Vector& end);
// The room behind a door that the segment crosses from room, or null.
vrNode* FindNeighbourRoom(vrNode* room, float radius, const T_Vector& start, const T_Vector& end);

// Brings the contact point and normal from the frame of the node hit to world coordinates (by the
// inverse of the record's transform, which itself stays).
void TransformContactToWorld(vrCollision& record);

// A record as a query of this layer starts it: identity transform, the segment, the radius, no
// owner hit and the given owner ignored.
void fill_query_record(vrCollision& record, const T_Vector& start, const T_Vector& end, float radius,
                       uint32_t ignore_owner);
