// Segment and sphere contacts against node trees and the rooms' road, object and sort trees.
#include "collision/contact_operations.h"

#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "scene/node.h"

// The node is asked directly, with no room lookup. A null node answers 0 before the record is
// touched, so it then still holds whatever the caller left in it. On a miss the record has been
// filled and queried but stays in the coordinates the node left.
uint32_t TreeSegmentContact(uint32_t owner, vrNode* node, const T_Vector& start, const T_Vector& end,
                            vrCollision& record) {
    if (!node) return 0;
    fill_query_record(record, start, end, 0.0f, owner);
    record.result = node->query(QUERY_SEGMENT, record);
    // Other flags may be set without a contact, so only this bit decides; record.result keeps them
    // all.
    if (!(record.result & HIT_CONTACT)) return 0;
    TransformContactToWorld(record);
    return 1;
}

uint32_t RoadSegmentContact(uint32_t owner, vrNode* room, const T_Vector& start, const T_Vector& end,
                            vrCollision& record, NeighbourMemo* memo) {
    fill_query_record(record, start, end, 0.0f, owner);
    record.result = RoadCollisionQuery(room, QUERY_SEGMENT, record, memo);
    // The mask drops the other flags from the answer, but a caller can still read them in
    // record.result.
    return record.result & HIT_CONTACT;
}

uint32_t RoadSegmentContactPlain(vrNode* room, const T_Vector& start, const T_Vector& end, vrCollision& record,
                                 NeighbourMemo* memo) {
    // Owner 0 excludes nobody's geometry from the query.
    return RoadSegmentContact(0, room, start, end, record, memo);
}

uint32_t RoadSegmentContactPoint(vrNode* room, const T_Vector& start, const T_Vector& end, T_Vector& point,
                                 T_Vector& normal) {
    vrCollision record;
    const uint32_t hit = RoadSegmentContact(0, room, start, end, record);
    // Copied without testing hit, so the caller's earlier values are lost even on a miss: the
    // answer, not the vectors, tells whether there was a contact.
    point = record.contactPoint;
    normal = record.contactNormal;
    return hit;
}

uint32_t RoadSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start, const T_Vector& end,
                           vrCollision& record) {
    fill_query_record(record, start, end, radius, owner);
    record.result = RoadCollisionQuery(room, QUERY_SWEPT_SPHERE, record);
    return record.result & HIT_CONTACT;
}

uint32_t ObjSegmentContact(vrNode* room, const T_Vector& start, const T_Vector& end, vrCollision& record,
                           NeighbourMemo* memo) {
    // Taken before the record is filled and put back after, so the query starts with the caller's
    // hit owner whatever the filling writes there. The asking owner itself is passed as 0.
    const uint32_t hit_owner = record.hitOwner;
    fill_query_record(record, start, end, 0.0f, 0);
    record.hitOwner = hit_owner;
    record.result = ObjCollisionQuery(room, QUERY_SEGMENT, record, memo);
    return record.result & HIT_CONTACT;
}

uint32_t ObjSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start, const T_Vector& end,
                          vrCollision& record) {
    fill_query_record(record, start, end, radius, owner);
    record.result = ObjCollisionQuery(room, QUERY_SWEPT_SPHERE, record);
    return record.result & HIT_CONTACT;
}

uint32_t SortSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start, const T_Vector& end,
                           vrCollision& record) {
    fill_query_record(record, start, end, radius, owner);
    // The flags go straight into the answer and are not stored in record.result, unlike in the
    // road and object forms.
    return EmptyCollisionQuery(room, QUERY_SWEPT_SPHERE, record) & HIT_CONTACT;
}

uint32_t SortOrObjSphereContact(uint32_t owner, vrNode* room, float radius, const T_Vector& start,
                                const T_Vector& end, vrCollision& record) {
    // A contact here ends the search with the record as this query left it; otherwise the object
    // query fills the same record again from the same arguments.
    if (SortSphereContact(owner, room, radius, start, end, record)) return 1;
    return ObjSphereContact(owner, room, radius, start, end, record);
}

// Point and normal are written only on a contact; with a null node or a miss the caller's values
// stand, unlike in RoadSegmentContactPoint.
uint32_t FindContactInWorld(vrNode* node, const T_Vector& start, const T_Vector& end, T_Vector& point,
                            T_Vector& normal) {
    if (!node) return 0;
    vrCollision record;
    // The walk takes no owner argument, so the field is set here before the record is handed over.
    record.user = 0;
    if (!(WalkTreeForContactMode4(node, start, end, record) & HIT_CONTACT)) return 0;
    TransformContactToWorld(record);
    point = record.contactPoint;
    normal = record.contactNormal;
    return 1;
}

uint32_t SphereContactInWorld(vrNode* node, float radius, const T_Vector& start, const T_Vector& end,
                              vrCollision& record) {
    if (!node) return 0;
    // The asking owner comes from the record itself, so the caller must set record.user before the
    // call.
    fill_query_record(record, start, end, radius, record.user);
    record.event = nullptr;
    record.result = node->query(QUERY_SWEPT_SPHERE, record);
    TransformContactToWorld(record);
    return record.result;
}
