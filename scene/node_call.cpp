// Call nodes: a space-placed reference to other geometry, and the door proxies made for them.
#include "scene/node_call.h"

#include <cstring>

#include "display/render_context.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/names.h"
#include "scene/test_surface.h"

// Lets one piece of geometry appear at the place of an optional space node, which is type-checked
// on use because references are bound by name through untyped pointers. Drawing and gathering push
// the placing matrix, pass on to the called node and pop it again; a query instead carries its
// record into the called node's frame. A node cut by a plane gets a proxy that calls it back, and
// each of the two draws its own side of the plane.
vrNodeSpace* placingSpace(vrNodeSpace* space) {
    return space && static_cast<vrNode*>(space)->nodeType() == NT_SPACE ? space : nullptr;
}

int placingMatrix(vrNodeSpace* space, T_Matrix& out) {
    space = placingSpace(space);
    if (!space) {
        out = T_Matrix();
        return 1;
    }
    return space->getWorldMatrix(out);
}

// Result 0 means the world matrix is absolute, so its inverse replaces the record's matrix; 1
// means it is relative, so points pass through the record's matrix first and the inverse second.
// Other results leave the record alone.
void enterPlacedFrame(vrCollision& record, vrPlacedInverse& inverse, const T_Matrix& world, int result) {
    if (result == 0) record.matrix = inverse.of(world);
    else if (result == 1) record.matrix = record.matrix * inverse.of(world);
}

// If the base refuses to detach, the proxy stays. Otherwise it is detached before being deleted,
// and the cleared pointer lets the node be split again later.
int vrNodeCall::detach() {
    if (!vrNode::detach()) return 0;
    if (proxy) {
        proxy->detach();
        delete proxy;
        proxy = nullptr;
    }
    return 1;
}

int vrNodeCall::getPosition(T_Vector& out) {
    out = sphere.centre;
    if (!placingSpace(space)) return 1;
    T_Matrix w;
    const int r = placingMatrix(space, w);
    out.transform(w);
    return r;
}

int vrNodeCall::load(ByteReader& in) {
    readSphere(sphere, in);
    char spaceName[32], calledName[32];
    in.name32(spaceName);
    in.name32(calledName);
    // Tested after both names, so a truncated block registers neither reference.
    if (in.failed()) return 0;
    scene_refer(spaceName, reinterpret_cast<void**>(&space));
    scene_refer(calledName, reinterpret_cast<void**>(&called));
    return 1;
}

// The proxy gets no space of its own, so the sphere passed in must already be in the frame outside
// this node's space. The proxy pointer is overwritten, so call this only while it is null.
vrNodeCall* vrNodeCall::makeProxy(const vrSphere& where) {
    auto* p = new vrNodeCall();
    p->called = this;
    p->proxyFlag = 1;
    p->sphere = where;
    p->flags = flags & NODE_HIDDEN;
    proxy = p;
    return p;
}

int vrNodeCall::render(uint32_t flags_, vrRenderContext* context) {
    if (!vrNode::render(flags_, context) || !context) return 0;
    T_Matrix w;
    const bool placed = placingSpace(space) != nullptr;
    if (placed) context->pushMatrix(w, placingMatrix(space, w));
    if (context->enterNode(sphere.centre, sphere.radius) && called) {
        enteringView(context);
        // A proxy always clips. The original clips only when drawn directly: its own plane would
        // cut away the very half that the proxy is there to show.
        const bool clip = proxyFlag || (proxy && !(flags_ & RENDER_THROUGH_PROXY));
        if (clip) {
            // The plane into the clip-plane frame: through the inverse transpose of
            // inverse(object-to-world) x object-to-view, then made unit length.
            T_Matrix worldInverse;
            T_Matrix::invert(worldInverse, context->worldStack[context->worldDepth - 1]);
            const T_Matrix m = worldInverse * context->cameraStack[context->cameraDepth - 1];
            T_Plane p = clipPlane;
            p.transform(transposed_inverse(m));
            const float n = float(p.normal().length());
            // Dividing d along with the normal keeps the plane in place: normal (0,0,2) with d 6
            // becomes (0,0,1) with d 3. A zero normal is left undivided.
            if (n > 0) {
                p.nx /= n;
                p.ny /= n;
                p.nz /= n;
                p.d /= n;
            }
            context->pushClipPlane(p);
        }
        vrModule* mine = static_cast<vrModule*>(owner);
        const bool switched = called->owner != owner;
        if (switched) context->useModule(static_cast<vrModule*>(called->owner));
        called->render(flags_ | (proxyFlag ? RENDER_THROUGH_PROXY : 0), context);
        // Whatever is drawn next in this node's module needs that module current again.
        if (switched) context->useModule(mine);
        if (clip) context->popClipPlane();
    }
    if (placed) context->popMatrix();
    return 1;
}

int vrNodeCall::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context) || !called) return 0;
    T_Matrix place = placement;
    const bool placed = placingSpace(space) && context;
    if (placed) {
        T_Matrix w;
        const int r = placingMatrix(space, w);
        context->pushMatrix(w, r);
        // Built from base, not from the placement passed in, which counts only for a node without
        // a space.
        place = w * base;
    }
    const int answer = called->gatherPass(flags_, place, base, context);
    if (placed) context->popMatrix();
    return answer;
}

bool vrNodeCall::queryFrame(T_Matrix& out) {
    if (hidden() || proxyFlag || !called) return false;
    out = T_Matrix();
    if (placingSpace(space)) {
        T_Matrix w;
        const int r = placingMatrix(space, w);
        // From an identity record, replacing and multiplying both give the plain inverse, so
        // results 0 and 1 need no separate cases.
        if (r == 0 || r == 1) out = placed_.of(w);
    }
    return true;
}

uint32_t vrNodeCall::query(uint32_t flags_, vrCollision& record) {
    // Proxies stay silent so that the shared geometry answers once, through the original.
    if (hidden() || proxyFlag || !(flags_ & QUERY_COLLIDE)) return 0;
    const T_Matrix savedMatrix = record.matrix;
    const T_Vector savedStart = record.start, savedEnd = record.end;
    if (!called) return 0;
    if (placingSpace(space)) {
        T_Matrix w;
        const int r = placingMatrix(space, w);
        enterPlacedFrame(record, placed_, w, r);
    }
    const uint32_t answer = called->query(flags_, record);
    if (!answer) {
        record.matrix = savedMatrix;
        return 0;
    }
    // A hit on geometry tagged with the asker's own tag is dropped, and the segment is put back
    // too because the hit may have changed it. Tag 0 marks no owner and never matches.
    if (ownerTag != 0 && ownerTag == record.user) {
        record.matrix = savedMatrix;
        record.start = savedStart;
        record.end = savedEnd;
        return 0;
    }
    // With nested call nodes the outermost writes last, so its tag is the one reported.
    record.hitOwner = ownerTag;
    return answer;
}
