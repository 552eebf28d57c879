// Rooms and doors.
#include "scene/node_room.h"

#include <cmath>
#include <cstring>

#include "display/render_context.h"
#include "engine/render_stats.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node_call.h"
#include "scene/node_group.h"
#include "scene/room_view.h"
#include "scene/test_surface.h"

// Carries drawing, gathering and queries from room to room through doors. A room keeps its
// contents, doors included, in list 0; a door has a rectangle, a normal and a pointer to the room
// behind, and passes a walk on when the direction and the rectangle allow it. Query answers are
// bits joined on the way back: 1 for a hit, 2 for a door crossed, 4 for a door that leads nowhere.
// mirrorParity is another name for windingReversed, so toggling it in a mirror door changes that
// variable itself.
int32_t& mirrorParity = windingReversed;

bool isBetween(float v, float a, float b) {
    // Being within one span of both ends means lying between them, whichever is larger. The slack
    // gives a flat side some thickness: with both ends at 5, values from about 4.999 to 5.001
    // pass.
    const float span = std::fabs(b - a) + 0.001f;
    return std::fabs(v - b) <= span && std::fabs(v - a) <= span;
}

namespace {
// Room queries in progress. Doors of a damaged file may lead round in a circle that one segment
// crosses again and again: a query goes no deeper than this many rooms.
thread_local int roomQueryDepth = 0;
constexpr int kMaxRoomDepth = 64;
}  // namespace

// --- room ---

int vrNodeRoom::load(ByteReader& in) {
    return loadChildren(in, 1);
}

int vrNodeRoom::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    if (overlayRoom) {
        if (auto* view = dynamic_cast<roomView*>(context)) view->useOverlayRoom(overlayRoom);
        else context->useOverlay();
    }
    renderList(0, flags_, context);
    return 1;
}

int vrNodeRoom::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    return 1;
}

uint32_t vrNodeRoom::query(uint32_t flags_, vrCollision& record) {
    if (hidden() || roomQueryDepth >= kMaxRoomDepth) return 0;
    double stamp = 0.0;
    // Only the outermost room query on a thread is timed, so rooms reached through doors are not
    // counted twice. The increment stands left of the && because it must run with timing off as
    // well.
    const bool timed = roomQueryDepth++ == 0 && render_stats.timeCollision;
    if (timed) stat_timer_start(stamp);
    const bool trace = !(flags_ & (QUERY_COLLIDE | QUERY_NEAREST));
    const uint32_t r = trace ? traceList(flags_, record) : queryList(0, flags_, record);
    --roomQueryDepth;
    if (timed) stat_timer_stop(stamp, render_stats.collision);
    return r;
}

// A trace asks just the children that may contain a door, and the first nonzero answer ends it.
// The marks are made once: a child added later is unmarked and still asked, but a door put under a
// child already marked would be passed over.
uint32_t vrNodeRoom::traceList(uint32_t flags_, vrCollision& record) {
    if (!tracesKnown_) {
        for (vrNode* n = getList(0); n; n = n->nextNode()) {
            bool doors = false;
            n->visit([&](vrNode* d) {
                doors = doors || d->nodeType() == NT_DOOR;
                return 0;
            });
            if (!doors) n->flags |= NODE_NO_DOORS;
        }
        tracesKnown_ = true;
    }
    for (vrNode* n = getList(0); n; n = n->nextNode()) {
        if (n->flags & NODE_NO_DOORS) continue;
        if (const uint32_t r = n->query(flags_, record)) return r;
    }
    return 0;
}

int vrNodeRoom::placeNode(vrNode* node) {
    // Without the z-buffer the doors are asked first, from last to first, so that a call standing
    // across a door is split there before another node takes it.
    if (!zbufferSetting() && getList(0)) {
        vrNode* last = getList(0);
        while (last->nextNode()) last = last->nextNode();
        for (vrNode* n = last; n; n = n->prevNode()) {
            if (n->nodeType() == NT_DOOR && n->placeNode(node)) return 1;
        }
    }
    for (vrNode* n = getList(0); n; n = n->nextNode()) {
        if (n->placeNode(node)) return 1;
    }
    insertChild(0, node);
    return 1;
}

// --- door ---

void vrNodeDoor::setCorners(const T_Vector& a, const T_Vector& b) {
    corners[0] = a;
    corners[2] = b;
    // Corners 0 and 2 are the given diagonal. With nearly equal heights the door lies flat and the
    // others swap x and y; else it stands upright. From (0,0,0) and (2,0,3) corner 1 is (2,0,0),
    // corner 3 is (0,0,3) and the normal is (0,1,0); the other diagonal, (2,0,0) and (0,0,3),
    // turns the normal round.
    if (std::fabs(a.z - b.z) < 0.1f) {
        corners[1] = T_Vector(b.x, a.y, b.z);
        corners[3] = T_Vector(a.x, b.y, b.z);
    } else {
        corners[1] = T_Vector(b.x, b.y, a.z);
        corners[3] = T_Vector(a.x, a.y, b.z);
    }
    cross(corners[0] - corners[1], corners[2] - corners[1]).normalized(normal);
}

bool vrNodeDoor::insideBox(const T_Vector& p) const {
    return isBetween(p.x, corners[0].x, corners[2].x) && isBetween(p.y, corners[0].y, corners[2].y) &&
           isBetween(p.z, corners[0].z, corners[2].z);
}

int vrNodeDoor::readPayload(ByteReader& in, char target[32]) {
    readSphere(culling, in);
    in.name32(target);
    T_Vector a, b;
    read_vector(in, a);
    read_vector(in, b);
    if (in.failed()) return 0;
    // Stays null until the target name is resolved; the methods below test for that.
    roomBehind = nullptr;
    setCorners(a, b);
    return 1;
}

int vrNodeDoor::load(ByteReader& in) {
    char target[32];
    if (!readPayload(in, target)) return 0;
    scene_refer(target, reinterpret_cast<void**>(&roomBehind));
    return 1;
}

int vrNodeDoor::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context || !roomBehind) return 0;
    if (!context->enterNode(culling.centre, culling.radius)) return 1;
    // A door opens one way, along its normal. Written as a negated comparison, the test also turns
    // away a NaN.
    if (!(dot(normal, corners[0] - context->eyePosition()) > 0)) return 1;
    if (!context->pushPortal(corners, int(mirror))) return 1;
    // The same toggle after the room is drawn undoes this one, and a mirror seen in a mirror
    // brings the parity back to normal.
    mirrorParity ^= int32_t(mirror);
    const bool switched = roomBehind->owner != owner;
    vrModule* before = context->module;
    if (switched) context->useModule(static_cast<vrModule*>(roomBehind->owner));
    roomBehind->render(flags_, context);
    // If the context had no module before, it is left with the one that owns this door.
    if (switched) context->useModule(before ? before : static_cast<vrModule*>(owner));
    context->popPortal();
    mirrorParity ^= int32_t(mirror);
    return 1;
}

int vrNodeDoor::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!roomBehind || hidden() || mirror) return 0;
    T_Matrix inverse;
    T_Matrix::invert(inverse, base);
    // The translation of the inverted base is the eye's position.
    const T_Vector eye = inverse.row[3];
    const T_Vector toDoor = corners[0] - eye;
    if (dot(normal, toDoor) <= 1e-5f || toDoor.length() >= 1000.0) return 1;
    auto* room = roomBehind->nodeType() == NT_ROOM ? static_cast<vrNodeRoom*>(roomBehind) : nullptr;
    const uint32_t frame = context ? uint32_t(context->frameCounter) : 0;
    if (room) {
        if (room->gatherFrame == frame) return 0;
        // Marked before going in, so a ring of doors ends here and a room reached through several
        // doors is gathered once a frame.
        room->gatherFrame = frame;
    }
    roomBehind->gatherPass(flags_, placement, base, context);
    return 1;
}

uint32_t vrNodeDoor::query(uint32_t flags_, vrCollision& record) {
    if (mirror || hidden() || record.start.equals(record.end)) return 0;
    T_Vector s = record.start, t = record.end;
    s.transform(record.matrix);
    t.transform(record.matrix);
    const T_Vector D = t - s;
    const double den = double(D.x) * normal.x + double(D.y) * normal.y + double(D.z) * normal.z;
    // Leaves out segments that run along the door or against its normal, and keeps the divisions
    // below away from zero.
    if (den <= 1e-5) return 0;
    const double offset = double(dot(s, normal)) - double(dot(corners[0], normal));
    // The fraction of the segment at which it meets the door's plane. For a plane at y = 5 with
    // normal +y and a segment from y = 0 to 10, offset is -5, den is 10 and param is 0.5.
    const double param = -offset / den;
    if (param > -1e-5 && param < 1.00001 && insideBox(s + D * float(param))) {
        if (!roomBehind) {
            record.moduleName[0] = 0;
            return 4;
        }
        const uint32_t r = roomBehind->query(flags_, record);
        // If no further door was crossed, this one's room is where the segment ends; otherwise the
        // deeper door has already set the room.
        if (!(r & 2)) record.room = roomBehind;
        return r | 2;
    }
    if (roomBehind && (flags_ & QUERY_SPHERE)) {
        // The sphere touches the plane while its centre is still a radius short of it: with radius
        // 2 in the example above, t2 is 0.3. A negative value is raised to 0, the start of the
        // segment. The centre does not cross here, so neither bit 2 nor the room is set.
        double t2 = -(offset + record.radius) / den;
        if (t2 < 0) t2 = 0;
        if (t2 <= 1 && insideBox(s + D * float(t2) + normal * record.radius))
            return roomBehind->query(flags_, record);
    }
    return 0;
}

int vrNodeDoor::placeNode(vrNode* node) {
    if (!roomBehind || zbufferSetting() || node->nodeType() != NT_CALL) return 0;
    auto* call = static_cast<vrNodeCall*>(node);
    if (call->proxyFlag || call->proxy) return 0;
    T_Vector p;
    call->getPosition(p);
    const float radius = call->sphere.radius;
    const double dist = double(dot(normal, p)) - double(dot(normal, corners[0]));
    // The sphere must reach the plane, and its centre, projected onto the plane, must lie within
    // the door.
    if (std::fabs(dist) <= radius && insideBox(p - normal * float(dist))) {
        vrNodeCall* proxy = call->makeProxy(vrSphere{p, radius});
        // The two planes are opposites, so the proxy and the call keep different sides of the
        // door. The constant is the distance of p from the door, which makes the planes relative
        // to p.
        proxy->clipPlane = T_Plane{normal.x, normal.y, normal.z, float(dist)};
        call->clipPlane = T_Plane{-normal.x, -normal.y, -normal.z, -float(dist)};
        roomBehind->placeNode(proxy);
    }
    // Zero even after a split: the call itself still has to find its place on this side.
    return 0;
}

// --- world-part door ---

bool splitWorldPartName(const char name[32], char part[32], char room[32]) {
    // "part:room" is cut at the first colon; without one the result is false and both outputs are
    // left untouched. The name must be terminated within its 32 bytes for the pieces to fit.
    const char* colon = std::strchr(name, ':');
    if (!colon) return false;
    const size_t n = size_t(colon - name);
    std::memcpy(part, name, n);
    part[n] = 0;
    std::strcpy(room, colon + 1);
    return true;
}

int vrNodeDLDoor::load(ByteReader& in) {
    char target[32];
    if (!readPayload(in, target)) return 0;
    if (splitWorldPartName(target, moduleName, roomName)) {
        // No reference is made for such a door, so roomBehind stays null after loading and a query
        // that crosses it answers 4.
        flags |= NODE_WORLD_PART_DOOR;
        return 1;
    }
    if (name() && std::strncmp(name(), "mirror", 6) == 0) mirror = 1;
    scene_refer(target, reinterpret_cast<void**>(&roomBehind));
    return 1;
}

uint32_t vrNodeDLDoor::query(uint32_t flags_, vrCollision& record) {
    const uint32_t r = vrNodeDoor::query(flags_, record);
    // An answer that leads nowhere names this door's part, unless a world-part door further in
    // (the one that actually leads nowhere) has named its own: that is the part to load.
    if ((r & 4) && (!roomBehind || !record.moduleName[0]))
        std::memcpy(record.moduleName, moduleName, sizeof moduleName);
    return r;
}
