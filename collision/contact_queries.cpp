// The tree walkers, the trace into the room that holds a move's end, and contacts mapped to world coordinates.
#include "collision/contact_queries.h"

#include "scene/node.h"
#include "scene/test_surface.h"

namespace {

// Leaves radius, event and user as they stand, so each caller has to settle those before asking.
// The room is not cleared either: after a reused record's query, it counts only if the flags carry
// HIT_ROOM.
uint32_t ask(vrNode* node, uint32_t mode, const T_Vector& start, const T_Vector& end, vrCollision& record) {
    // The contact is later mapped back by the inverse of this matrix, so a transform left from an
    // earlier query would misplace the new contact.
    record.matrix = T_Matrix();
    record.start = start;
    record.end = end;
    record.hitOwner = 0;
    record.result = node->query(mode, record);
    return record.result;
}

// Segment walkers: no radius, no event record yet.
uint32_t segment(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record) {
    record.radius = 0.0f;
    record.event = nullptr;
    return ask(node, QUERY_SEGMENT, start, end, record);
}

uint32_t sphere(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record, float radius) {
    record.radius = radius;
    record.event = nullptr;
    return ask(node, QUERY_SWEPT_SPHERE, start, end, record);
}

// Passes the flags through unchanged. Without HIT_CONTACT the point and normal stay untouched,
// since they may be left over from an earlier query.
uint32_t to_world(uint32_t flags, vrCollision& record) {
    if (flags & HIT_CONTACT) TransformContactToWorld(record);
    return flags;
}

}  // namespace

// Event, result and room keep their old values; a caller that reuses a record sets the event
// itself, as FindNeighbourRoom does.
void fill_query_record(vrCollision& record, const T_Vector& start, const T_Vector& end, float radius,
                       uint32_t ignore_owner) {
    record.matrix = T_Matrix();
    record.start = start;
    record.end = end;
    record.radius = radius;
    record.hitOwner = 0;
    record.user = ignore_owner;
}

uint32_t WalkTreeForContact(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record) {
    if (!node) return 0;
    record.radius = 0.0f;
    return ask(node, QUERY_TRACE, start, end, record);
}

uint32_t WalkTreeForContactMode4(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record) {
    return node ? segment(node, start, end, record) : 0;
}

uint32_t WalkTreeForContactMode4Owner(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                                      uint32_t owner) {
    if (!node) return 0;
    // Set after the null check, so that a null node leaves the record alone, and before the query
    // that uses it.
    record.user = owner;
    return segment(node, start, end, record);
}

uint32_t WalkTreeForSphereOwner(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                                uint32_t owner, float radius) {
    if (!node) return 0;
    record.user = owner;
    return sphere(node, start, end, record, radius);
}

uint32_t WalkTreeForSphere(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                           float radius) {
    return node ? sphere(node, start, end, record, radius) : 0;
}

uint32_t WalkTreeForContact1(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record) {
    // The walk fills the record before to_world reads it. The mask drops the other bits: flags 3
    // (contact and room) answer 1, flags 2 answer 0, while record.result keeps the full flags.
    return to_world(WalkTreeForContactMode4(node, start, end, record), record) & HIT_CONTACT;
}

uint32_t WalkTreeForContact2(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                             uint32_t owner) {
    return to_world(WalkTreeForContactMode4Owner(node, start, end, record, owner), record) & HIT_CONTACT;
}

uint32_t WalkTreeForContact3(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                             uint32_t owner, float radius) {
    // Unmasked, so a contact together with a room answers 3: test the HIT_CONTACT bit rather than
    // compare with 1.
    return to_world(WalkTreeForSphereOwner(node, start, end, record, owner, radius), record);
}

uint32_t WalkTreeForContact4(vrNode* node, const T_Vector& start, const T_Vector& end, vrCollision& record,
                             float radius) {
    return to_world(WalkTreeForSphere(node, start, end, record, radius), record);
}

vrNode* FindTreeCollision(vrNode* node, const T_Vector& start, const T_Vector& end) {
    vrCollision record;
    record.user = 0;
    const uint32_t flags = WalkTreeForContact(node, start, end, record);
    // Falls back to the starting node when no room was reported; a null node gives flags 0 and so
    // comes back as null.
    return (flags & HIT_ROOM) && record.room ? record.room : node;
}

vrNode* FindNeighbourRoom(vrNode* room, float radius, const T_Vector& start, const T_Vector& end) {
    if (!room) return nullptr;
    vrCollision record;
    // Filled here rather than through WalkTreeForContact, which would set the radius to 0.
    fill_query_record(record, start, end, radius, 0);
    record.event = nullptr;
    const uint32_t flags = room->query(QUERY_TRACE, record);
    // Null tells the caller that no door was crossed, where FindTreeCollision would answer the
    // starting node.
    return (flags & HIT_ROOM) ? record.room : nullptr;
}

// Call once per contact: the matrix stays, so a second call would apply the inverse again.
void TransformContactToWorld(vrCollision& record) {
    T_Matrix m;
    T_Matrix::invert(m, record.matrix);
    // If the matrix shifts world points by (-10, 0, 0), a contact at (2, 0, 0) in the node's frame
    // becomes (12, 0, 0). The normal is a direction, so it is only turned, never shifted.
    record.contactPoint.transform(m);
    record.contactNormal.rotate(m);
}
