// Group, static group, plane and function nodes.
#include "scene/node_group.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "display/render_context.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/names.h"
#include "scene/node_call.h"
#include "scene/node_object.h"
#include "scene/test_surface.h"

// Holds the container nodes that arrange a scene and the node that hands drawing to registered
// code. Groups draw their single list after a sphere test, placed by a space node or directly in
// the current frame. A plane node keeps three lists and uses the side of the viewer or of the
// query's start to order them. New nodes sink through placeNode and offerOrInsert into the first
// container that accepts them, and a plane may split a call node between its two sides on the way.
// Depth buffering is a global option that both drawing and placement consult.
bool zbufferSetting() { return (renderOptions & kRenderDepth) != 0; }

// The first child to accept the node ends the search, so list order decides between several
// willing ones. If none accepts, the node joins this list, which is why the answer is always 1.
int offerOrInsert(vrNodeParent& container, int list, vrNode* node) {
    for (vrNode* n = container.getList(list); n; n = n->nextNode()) {
        if (n->placeNode(node)) return 1;
    }
    container.insertChild(list, node);
    return 1;
}

// --- group ---

int vrNodeGroup::getPosition(T_Vector& out) { return placedPosition(*this, space, out); }

int vrNodeGroup::load(ByteReader& in) {
    readSphere(sphere, in);
    char spaceName[32], proxyName[32];
    in.name32(spaceName);
    in.name32(proxyName);
    // A failed read must stop here, before the addresses of this node's fields are handed out with
    // incomplete names.
    if (in.failed()) return 0;
    scene_refer(spaceName, reinterpret_cast<void**>(&space));
    scene_refer(proxyName, reinterpret_cast<void**>(&collisionProxy));
    return loadChildren(in, 1);
}

int vrNodeGroup::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    T_Matrix w;
    // Pushed even without a space, as an identity relative to the current frame, so the pop below
    // needs no condition.
    context->pushMatrix(w, placingMatrix(space, w));
    if (context->enterNode(sphere.centre, sphere.radius)) renderList(0, flags_, context);
    context->popMatrix();
    return 1;
}

int vrNodeGroup::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                            vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    // The incoming placement is not passed on; the children's placement comes from the space and
    // base.
    gatherPlaced(*this, space, flags_, base, context);
    return 1;
}

uint32_t vrNodeGroup::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryPlaced(*this, space, placed_, collisionProxy, surface, flags_, record);
}

// --- static group ---

int vrNodeStGroup::placeNode(vrNode* node) {
    // Refusing makes offerOrInsert try the next sibling, or keep the node in the outer list.
    if (collisionProxy) return 0;
    return offerOrInsert(*this, 0, node);
}

int vrNodeStGroup::load(ByteReader& in) {
    readSphere(sphere, in);
    char proxyName[32];
    in.name32(proxyName);
    if (in.failed()) return 0;
    scene_refer(proxyName, reinterpret_cast<void**>(&collisionProxy));
    return loadChildren(in, 1);
}

int vrNodeStGroup::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    // No matrix is pushed, so the sphere is tested in the frame of the parent. Unlike the placed
    // group, a sphere out of view answers 0.
    if (!context->enterNode(sphere.centre, sphere.radius)) return 0;
    // Groups named "noz..." are drawn over everything while the depth buffer is in use.
    if (name() && std::strncmp(name(), "noz", 3) == 0 && zbufferSetting()) {
        // The option is global, so it has to be set again after the children. A "noz" group nested
        // inside finds it cleared and takes the other branch, so it cannot switch depth back on
        // too early.
        renderOptions &= ~uint32_t(kRenderDepth);
        renderList(0, flags_, context);
        renderOptions |= kRenderDepth;
    } else {
        renderList(0, flags_, context);
    }
    return 1;
}

int vrNodeStGroup::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                              vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    return 1;
}

uint32_t vrNodeStGroup::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryWithProxy(*this, collisionProxy, surface, flags_, record);
}

// --- plane ---

int vrNodePlane::load(ByteReader& in) {
    readSphere(sphere, in);
    read_plane(in, plane);
    if (in.failed()) return 0;
    // List 0 is the front side, list 2 the back, and list 1 is asked first and drawn last.
    return loadChildren(in, 3);
}

int vrNodePlane::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    const int v = context->viewerInFront(plane);
    const int b = int(flags_ & RENDER_BACK_TO_FRONT);
    // Without the back-to-front flag, the viewer's side is drawn first: list 0 when the viewer is
    // in front, list 2 otherwise.
    if (v != b) {
        renderList(0, flags_, context);
        renderList(2, flags_, context);
    } else {
        renderList(2, flags_, context);
        renderList(0, flags_, context);
    }
    renderList(1, flags_, context);
    return 1;
}

int vrNodePlane::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                            vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    // The order is fixed here; the viewer's side has no influence on gathering.
    for (int i = 0; i < 3; ++i) gatherList(i, flags_, placement, base, context);
    return 1;
}

uint32_t vrNodePlane::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    if (uint32_t r = queryList(1, flags_, record)) return r;
    T_Vector s = record.start;
    // A copy is moved into this node's frame, leaving the record's own start untouched for the
    // lists.
    s.transform(record.matrix);
    // The side holding the start is asked first and the first answer ends the query. A start
    // exactly on the plane counts as behind.
    const bool front = plane.distance(s) > 0.0;
    const int first = front ? 0 : 2;
    if (uint32_t r = queryList(first, flags_, record)) return r;
    return queryList(2 - first, flags_, record);
}

int vrNodePlane::placeNode(vrNode* node) {
    T_Vector position;
    node->getPosition(position);
    const float r = node->sphere.radius;
    const double dist = plane.distance(position);
    int side;
    // Compares the whole sphere: with radius 2, distance 5 goes to list 0 and -5 to list 2, while
    // 1 crosses the plane and needs the cases below.
    if (dist - r > 0) {
        side = 0;
    } else if (dist + r < 0) {
        // With a depth buffer, drawing order need not separate the two halves, so a crossing node
        // goes whole into the front list.
        side = 2;
    } else if (zbufferSetting()) {
        side = 0;
    } else {
        // Without a depth buffer the centre decides, and a centre exactly on the plane goes to the
        // back.
        side = dist > 0 ? 0 : 2;
        const int other = 2 - side;
        if (node->nodeType() == NT_CALL) {
            auto* call = static_cast<vrNodeCall*>(node);
            // Proxies are not split again, and a node that already has a proxy is left alone
            // because makeProxy would overwrite the owning pointer.
            if (!call->proxyFlag && !call->proxy && std::fabs(dist) <= r) {
                vrNodeCall* proxy = call->makeProxy(vrSphere{position, r});
                const T_Plane negated{-plane.nx, -plane.ny, -plane.nz, -plane.d};
                // Each half keeps the part on its own list's side. At distance 1 with radius 2,
                // the call goes to list 0 with the plane as it is and the proxy to list 2 with the
                // plane negated.
                proxy->clipPlane = other == 0 ? plane : negated;
                call->clipPlane = side == 0 ? plane : negated;
                // The proxy is offered to the children of the other list too, so it may sink into
                // a deeper container.
                offerOrInsert(*this, other, proxy);
            }
        }
    }
    return offerOrInsert(*this, side, node);
}

// --- function ---

namespace {

// The registry is shared with nodes and resources: a function name that a file gives to something
// else must not be called.
std::mutex functionsLock;
// Built on first use, so registration also works from static initialisers. Entries are not
// removed, so a registered function must outlive every node that refers to it.
std::set<const void*>& functions() {
    static std::set<const void*> s;
    return s;
}

}  // namespace

void registerSceneFunction(const char* name, vrSceneFunction* function) {
    {
        // The address is recorded before the name is published, so a function found by name is
        // already recognised. The lock is released before the name registry is entered.
        std::lock_guard<std::mutex> guard(functionsLock);
        functions().insert(function);
    }
    scene_register(name, function);
}

// Compares the address only and never reads through it, so it accepts a pointer to any kind of
// object.
bool isSceneFunction(const void* object) {
    std::lock_guard<std::mutex> guard(functionsLock);
    return functions().count(object) != 0;
}

int vrNodeFunction::load(ByteReader& in) {
    readSphere(sphere, in);
    char proxyName[32], functionName[32];
    in.name32(proxyName);
    in.name32(functionName);
    words[0] = in.u32();
    words[1] = in.u32();
    const uint32_t count = in.u32();
    // Each value takes four bytes: a count of 1000 with 400 bytes left is refused before the
    // resize.
    if (in.failed() || count > in.remaining() / 4) return 0;
    values.resize(count);
    for (auto& v : values) v = in.u32();
    scene_refer(proxyName, reinterpret_cast<void**>(&collisionProxy));
    scene_refer(functionName, reinterpret_cast<void**>(&function));
    return in.failed() ? 0 : 1;
}

int vrNodeFunction::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    if (!context->enterNode(sphere.centre, sphere.radius)) return 0;
    // The order matters: the call member may be read only after the registry confirms that the
    // pointer really is a scene function.
    if (!function || !isSceneFunction(function) || !function->call) return 0;
    return function->call(flags_, context, this);
}

uint32_t vrNodeFunction::query(uint32_t flags_, vrCollision& record) {
    if (hidden() || (flags_ & QUERY_INSIDE)) return 0;
    // The added flag makes a function node reached through the proxy answer 0, which ends a chain
    // of function nodes referring to each other.
    if (collisionProxy && (flags_ & QUERY_COLLIDE)) return collisionProxy->query(flags_ | QUERY_INSIDE, record);
    return 0;
}
