// Tyre tracks.
#include "world/effects/tyre_tracks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/diagnostics.h"
#include "engine/application.h"
#include "scene/face_geometry.h"
#include "scene/module.h"
#include "scene/node_call.h"
#include "scene/node_group.h"
#include "scene/node_room.h"
#include "scene/scene_appl.h"
#include "scene/segment.h"
#include "world/effects/effect_lookup.h"

traceSystem*& trace_system() {
    static traceSystem* system = nullptr;
    return system;
}


namespace {

constexpr float kLift = 0.1f, kMinStep = 0.1f, kOffLine = 0.5f;
const T_Vector kUp(0, 0, 1);

// One mark: a segment that owns its four vertices.
class TraceMark : public vrNodeSegment {
public:
    TraceMark() : vrNodeSegment("trace", {}) { vertices = {corners.data(), corners.size()}; }
    void set(int i, const T_Vector& p, float u, float v) {
        corners[size_t(i)].position = p;
        corners[size_t(i)].u = u;
        corners[size_t(i)].v = v;
    }
    std::array<vrVert, 4> corners;
};

T_Vector unit(const T_Vector& v) {
    T_Vector u = v;
    const double length = u.length();
    return length > 0.0 ? u / float(length) : T_Vector();
}

vrNode* topmost(vrNode* node) {
    while (node && node->parent) node = node->parent;
    return node;
}

// The first sort node on the point's side of a plane node, searching plane nodes within.
vrNode* sort_beyond(vrNode* plane, const T_Vector& p, int depth = 0) {
    if (depth > 64) return nullptr;
    const auto* split = static_cast<vrNodePlane*>(plane);
    // The scene's plane nodes keep the positive side's children in list 0, the other side's in 2.
    const int list = split->plane.distance(p) > 0.0 ? 0 : 2;
    if (list >= plane->listCount()) return nullptr;
    for (vrNode* n = plane->getList(list); n; n = n->nextNode()) {
        if (n->nodeType() == NT_SORT) return n;
        if (n->nodeType() == NT_PLANE)
            if (vrNode* found = sort_beyond(n, p, depth + 1)) return found;
    }
    return nullptr;
}

// Whether a face of the segment lies under the point (within half a metre of it, up or down).
bool face_under(const vrNodeSegment& layer, const T_Vector& p) {
    const vrVert* v = layer.vertices.vertices;
    if (!v) return false;
    for (const vrFace& face : layer.faces) {
        const size_t n = face.indices.size();
        if (n < 3) continue;
        bool inside = false;
        float lo = 1e30f, hi = -1e30f;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const size_t a = face.indices[i], b = face.indices[j];
            if (a >= layer.vertices.count || b >= layer.vertices.count) return false;
            const T_Vector& A = v[a].position;
            const T_Vector& B = v[b].position;
            lo = std::min(lo, A.z), hi = std::max(hi, A.z);
            if ((A.y > p.y) != (B.y > p.y) && p.x < (B.x - A.x) * (p.y - A.y) / (B.y - A.y) + A.x) inside = !inside;
        }
        if (inside && p.z > lo - 0.5f && p.z < hi + 0.5f) return true;
    }
    return false;
}

// The drawn layer the point lies on: a segment of a drawing chunk (a static object in a sort node
// of the room's drawing) with a face under it. A chunk draws its ground, its road and its objects
// (rails, posts, walls) as layers in turn, then what stands on it; the trucks are sorted among the
// chunks.
vrNodeSegment* drawn_layer_under(vrNode* room, const T_Vector& p) {
    vrNodeSegment* found = nullptr;
    auto near = [&](const vrNode* n) {
        const T_Vector d = n->sphere.centre - p;
        return d.x * d.x + d.y * d.y <= n->sphere.radius * n->sphere.radius;
    };
    room->visit([&](vrNode* n) {
        if (found) return 1;
        if (n->nodeType() != NT_STOBJECT || !n->parent || n->parent->nodeType() != NT_SORT || !near(n)) return 0;
        for (vrNode* c = n->getList(0); c && !found; c = c->nextNode())
            if (c->nodeType() == NT_SEGMENT && near(c) && face_under(*static_cast<vrNodeSegment*>(c), p))
                found = static_cast<vrNodeSegment*>(c);
        return found ? 1 : 0;
    });
    return found;
}

vrNode* road_group(vrNode* root) {
    vrNode* found = nullptr;
    root->visit([&](vrNode* n) {
        if (!found && n->nodeType() == NT_STGROUP && n->name() && std::strncmp(n->name(), "road_", 5) == 0) found = n;
        return 0;
    });
    return found;
}

}  // namespace

vrNode* traceSystem::surface_of(vrNode* hit, const T_Vector& p) {
    if (!hit) return nullptr;
    if (hit->nodeType() == NT_PLANE) {
        vrNode* sort = sort_beyond(hit, p);
        return sort ? sort : hit;
    }
    if (hit->nodeType() == NT_CALL) {
        auto* call = static_cast<vrNodeCall*>(hit);
        if (call->proxy && call->clipPlane.distance(p) <= 0.0) return call->proxy->parent;
        return call->parent;
    }
    return hit;
}

namespace {

// A world part leaves: the marks its rooms hold go with them (on the loader thread), so a wheel
// whose growing mark lies there starts a new one instead of stretching a freed one.
void forget_leaving_room_marks(vrNode* room) {
    traceSystem* traces = trace_system();
    if (!traces || room->nodeType() != NT_ROOM) return;
    for (vrNode* m : static_cast<vrNodeRoom*>(room)->marks)
        if (m) traces->forget(m);
}

}  // namespace

void traceSystem::init(int32_t slots, const char* material, vrApplication* scene_) {
    add_room_teardown(forget_leaving_room_marks);
    scene = scene_;
    materialName = material ? material : "";
    materialIndex = effect_material(scene, materialName.c_str());
    if (materialIndex < 0) internal_error("Material for trace not found");
    slotCount = slots > 0 ? slots : 0;
    state.assign(size_t(slotCount), 0);
    frame.assign(size_t(slotCount), 0);
    last.assign(size_t(slotCount), T_Vector());
    start.assign(size_t(slotCount), T_Vector());
    direction.assign(size_t(slotCount), T_Vector());
    mark.assign(size_t(slotCount), nullptr);
    surface.assign(size_t(slotCount), nullptr);
    flags = 0;
}

int32_t traceSystem::current_frame() const {
    return scene && scene->module ? int32_t(scene->module->frameCounter) : 0;
}

void traceSystem::resetAll() { state.assign(size_t(slotCount), 0); }

void traceSystem::resetSlot(int32_t slot) {
    if (slot >= 0 && slot < slotCount) state[size_t(slot)] = 0;
}

void traceSystem::set_off(bool off) {
    if (off) {
        flags |= 1;
        resetAll();
    } else {
        flags &= ~1u;
    }
}

void traceSystem::forget(vrNode* m) {
    for (int32_t i = 0; i < slotCount; ++i)
        if (mark[size_t(i)] == m) {
            mark[size_t(i)] = nullptr;
            if (state[size_t(i)] == 2) state[size_t(i)] = 1;
        }
}

vrNodeSegment* traceSystem::make_mark(const T_Vector& a, const T_Vector& b, double width) const {
    auto* m = new TraceMark();
    const T_Vector s = cross(unit(b - a), kUp) * float(width);
    const float v = float((b - a).length() / width);
    m->set(0, a - s * 0.5f, 0, 0);
    m->set(1, a + s * 0.5f, 1, 0);
    m->set(2, b + s * 0.5f, 1, v);
    m->set(3, b - s * 0.5f, 0, v);
    vrFace face;
    face.flags = kFaceLit;
    face.vertexCount = 4;
    face.indices = {0, 1, 2, 3};
    face.brightness = 1.0f;
    face.tag = 30000;
    face.material = int16_t(materialIndex);
    m->faces.push_back(std::move(face));
    m->refreshGeometry();
    return m;
}

bool traceSystem::attach(vrNodeSegment* m, vrNode* at, const T_Vector& point) {
    vrNode* root = topmost(at);
    if (!root || root->nodeType() != NT_ROOM) return false;
    auto* room = static_cast<vrNodeRoom*>(root);
    vrNode*& ring = room->marks[room->nextMark];
    if (vrNode* old = ring) {
        forget(old);
        old->detach();
        delete old;
    }
    ring = m;
    room->nextMark = (room->nextMark + 1) % vrNodeRoom::kMarkRing;
    // Drawn right after the layer it lies on, before the layers and the things drawn over that
    // layer: the chunk's rails and posts, the trucks sorted nearer, whatever stands on it. The
    // list is drawn from its last node to its first, so the mark goes just before the layer.
    if (vrNodeSegment* layer = drawn_layer_under(root, point)) {
        auto* chunk = static_cast<vrNodeParent*>(layer->parent);
        if (vrNode* before = layer->prevNode())
            chunk->appendChild(0, m, before);
        else
            chunk->insertChild(0, m);
        return true;
    }
    if (at->nodeType() == NT_SORT && at->parent) {
        static_cast<vrNodeParent*>(at->parent)->appendChild(0, m, at);
    } else if (at->nodeType() == NT_ROOM) {
        at->insertChild(0, m);
    } else if (vrNode* road = road_group(root)) {
        road->insertChild(0, m);
    } else {
        root->placeNode(m);
    }
    return true;
}

void traceSystem::addWheelMarks(const T_Vector& contact, vrNode* hit, int32_t slot, double width) {
    if ((flags & 1) || slot < 0 || slot >= slotCount) return;
    const size_t i = size_t(slot);
    const T_Vector P = contact + kUp * kLift;
    vrNode* at = surface_of(hit, P);
    const int32_t now = current_frame();
    if (state[i] == 0 || frame[i] + 1 < now) {
        state[i] = 1;
        start[i] = P;
    } else if (state[i] == 1) {
        // A surface with no room above it, or a width the texture cannot be laid by, makes no mark.
        if ((start[i] - P).length() > kMinStep && width > 0.0 && topmost(at) &&
            topmost(at)->nodeType() == NT_ROOM) {
            direction[i] = unit(P - start[i]);
            vrNodeSegment* m = make_mark(start[i], P, width);
            attach(m, at, P);
            mark[i] = m;
            surface[i] = at;
            last[i] = start[i] = P;
            state[i] = 2;
        }
    } else if (auto* m = static_cast<TraceMark*>(mark[i])) {
        const T_Vector s = unit(cross(direction[i], kUp)) * float(width * 0.5);
        // v runs from the mark's near edge, so that the texture stays continuous as it grows.
        const T_Vector nearEdge = (m->corners[0].position + m->corners[1].position) * 0.5f;
        const float v = width > 0.0 ? float((P - nearEdge).length() / width) : 0.0f;
        m->set(2, P + s, 1, v);
        m->set(3, P - s, 0, v);
        m->refreshGeometry();
        const T_Vector off = (P - start[i]) - direction[i] * dot(P - start[i], direction[i]);
        if (off.length() > kOffLine || dot(P - last[i], direction[i]) < 0.0f || at != surface[i]) {
            state[i] = 1;
            start[i] = P;
        }
        last[i] = P;
    } else {
        state[i] = 1;
        start[i] = P;
    }
    frame[i] = now;
}
