// Animated objects.
#include "world/animated/animated_objects.h"

#include <cmath>
#include <unordered_map>

#include "engine/application.h"
#include "engine/channel.h"
#include "engine/diagnostics.h"
#include "scene/collision_record.h"
#include "scene/node.h"
#include "scene/node_group.h"
#include "scene/node_object.h"
#include "scene/node_rsegment.h"
#include "scene/test_surface.h"

namespace {

// The nodes' back-references to their objects: the nodes have no field for them, so they are kept
// beside them, and an object going takes its entry with it.
std::unordered_map<const vrNode*, _TouchObject*>& bound_objects() {
    // Allocated once and never freed, so an object destroyed during program exit can still remove
    // its entry.
    static auto* map = new std::unordered_map<const vrNode*, _TouchObject*>();
    return *map;
}

bool bindable(const vrNode* node) {
    switch (node->nodeType()) {
        case NT_OBJECT:
        case NT_STOBJECT:
        case NT_GROUP:
        case NT_STGROUP:
        case NT_CALL: return true;
        default: return false;
    }
}

constexpr uint32_t kSweptSphere = QUERY_COLLIDE | QUERY_SPHERE;
constexpr uint32_t kContact = 0x1, kRoomChanged = 0x2;

T_Matrix moved_by(const T_Matrix& m, const T_Vector& by) {
    T_Matrix out = m;
    out.row[3] = m.row[3] + by;
    return out;
}

}  // namespace

_TouchObject* touch_object_of(const vrNode* node) {
    auto it = bound_objects().find(node);
    return it == bound_objects().end() ? nullptr : it->second;
}

// --- the touch object ---

_TouchObject::_TouchObject(vrApplication* scene, vrNode* node_, int32_t priority_)
    : Task(priority_), application(scene) {
    // Binds at this class's level only. A derived class that needs more passes null here and binds
    // in its own constructor, as _MotionObject does.
    _TouchObject::bind(node_);
    if (scene) scene->tasks.add(this);
}

_TouchObject::~_TouchObject() {
    if (node) {
        auto it = bound_objects().find(node);
        // The entry is erased only if it still names this object, since another object bound later
        // to the same node has replaced it.
        if (it != bound_objects().end() && it->second == this) bound_objects().erase(it);
    }
}

void _TouchObject::bind(vrNode* node_) {
    if (node && touch_object_of(node) == this) bound_objects().erase(node);
    // A node of an unsuitable type is treated as no node at all.
    node = node_ && bindable(node_) ? node_ : nullptr;
    // The last object bound to a node wins: the earlier one keeps its node pointer but is no
    // longer found through touch_object_of.
    if (node) bound_objects()[node] = this;
}

// --- the motion object ---

_MotionObject::_MotionObject(vrApplication* scene, vrNode* node_, int32_t priority_, float radius_, int32_t second_)
    : _TouchObject(scene, nullptr, priority_), radius(radius_), second(second_) {
    if (node_) _MotionObject::bind(node_);
}

// Finds where the node's placement is kept: in a space node's matrix, or as a bare position. At
// most one of the two pointers is set, and the other methods choose their path by them.
void _MotionObject::bind(vrNode* node_) {
    _TouchObject::bind(node_);
    space = nullptr;
    storedPosition = nullptr;
    if (node) {
        switch (node->nodeType()) {
            case NT_OBJECT: space = static_cast<vrNodeObject*>(node)->space; break;
            case NT_GROUP: space = static_cast<vrNodeGroup*>(node)->space; break;
            case NT_CALL: {
                auto* call = static_cast<vrNodeCall*>(node);
                if (call->space) {
                    space = call->space;
                } else if (call->called && call->called->nodeType() == NT_RSEGMENT) {
                    // The position belongs to the called node itself, so moving this object writes
                    // into that node.
                    storedPosition = &static_cast<vrNodeRSegment*>(call->called)->position;
                } else {
                    internal_error("Illegel type of node for _MotionObject");
                }
                break;
            }
            default: break;
        }
    }
    room = node ? node->getRoot() : nullptr;
    // Must follow the choice of space or storedPosition, which it reads through.
    read_placement();
}

void _MotionObject::read_placement() {
    anm_get_position(matrix);
    matrix_to_pose(matrix, pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
    // Start and end of the sweep agree until the first move.
    previous = matrix;
}

void _MotionObject::anm_get_position(T_Matrix& out) const {
    if (space) {
        space->getWorldMatrix(out);
        return;
    }
    T_Matrix::translation(out, storedPosition ? *storedPosition : T_Vector());
}

void _MotionObject::place(const T_Matrix& m) {
    matrix = m;
    if (space) {
        space->setMatrix(m, 0);
        return;
    }
    // Without a space node only the translation reaches the scene; the rotation stays in this
    // object's matrix.
    if (storedPosition) *storedPosition = m.row[3];
    if (node) node->sphere.centre = m.row[3];
}

// Places the object, then sweeps its sphere from the old position to the new one and pushes it off
// whatever it meets until a sweep is free. The result is that of the last sweep, so a contact that
// was resolved does not show in it.
uint32_t _MotionObject::move(const T_Matrix& m, int mode) {
    const T_Matrix remembered = matrix;
    previous = matrix;
    // With a bare position and a nonzero mode, m is an offset: from x = 5, a translation of 1 ends
    // at 6, while mode 0 ends at 1. With a space node m is the full placement in every mode.
    if (space || mode == 0 || !storedPosition) {
        place(m);
    } else {
        place(moved_by(matrix, m.row[3]));
    }
    vrCollision query, first;
    bool touched = false;
    int contacts = 0;
    for (; contacts < kMaxContacts; ++contacts) {
        query = vrCollision();
        if (!(query_room(query) & kContact)) break;
        // Only the first contact of a move is reported, however many responses follow.
        if (!touched) {
            touched = true;
            first = query;
            if (!(flags & kQuietSelf)) touch(first);
        }
        // The object stays where it was placed, in contact, and the contact bit remains in the
        // result.
        if (flags & kStopAtContact) break;
        T_Matrix current = matrix;
        contact_response(previous, current, query);
    }
    if (contacts == kMaxContacts) {
        // Still against something after every response: the move is undone.
        place(remembered);
        previous = remembered;
        // Clearing the result also keeps the room change below from being applied to an undone
        // move. The other object is still told of the touch.
        query.result = 0;
    }
    if (touched && !(flags & kQuietOther)) {
        _TouchObject* other = touch_object_of(first.hit);
        if (other && other != this) {
            // The other object gets the same contact seen from its side, with the normal reversed
            // and this object's node as the one hit.
            vrCollision mirrored = first;
            mirrored.contactNormal = first.contactNormal * -1.0f;
            mirrored.hit = node;
            other->touch(mirrored);
        }
    }
    if ((query.result & kRoomChanged) && !(flags & kStopAtContact) && query.room && query.room != room) {
        if (node) {
            node->detach();
            query.room->placeNode(node);
        }
        room = query.room;
    }
    return query.result;
}

// The object's own node is out of the room while the room is asked, so that it is not met.
uint32_t _MotionObject::query_room(vrCollision& query) {
    if (!room) return 0;
    query.radius = radius;
    query.start = previous.row[3];
    query.end = matrix.row[3];
    // The parent is noted before the detach so that the node can be handed back to it; leaving
    // between the two steps would drop the object from the scene.
    vrNode* home = node && node->parent ? node->parent : nullptr;
    if (home) node->detach();
    query.result = room->query(kSweptSphere, query);
    if (home) home->placeNode(node);
    return query.result;
}

void _MotionObject::contact_response(const T_Matrix& from, T_Matrix& current, const vrCollision& query) {
    const T_Vector n = query.contactNormal;
    // The push along the normal equals the distance moved along it, which cancels that part of the
    // move and lets the object slide. A move of 0.5 straight into a wall is pushed back 0.5; at
    // 0.1 or less the push is a tenth of the radius, 0.2 for radius 2.
    const float d = std::fabs(dot(current.row[3] - from.row[3], n));
    current = moved_by(current, d > 0.1f ? n * d : n * (0.1f * radius));
    place(current);
}

// --- the animated call node ---

_AnmObject::_AnmObject(vrApplication* scene, vrNode* root, vrNode* node_, int32_t priority_, float radius_,
                       int32_t second_, T_Matrix& m, int mode)
    : vrNodeCall(mode == kByObject && node_ ? node_->name() : nullptr),
      _MotionObject(scene, nullptr, priority_, radius_, second_) {
    auto* holder = new vrNodeSpace();
    // Both bases have a member named space, so the qualifier is needed; finish later points the
    // motion object's one at this same holder.
    vrNodeCall::space = holder;
    if (mode == kByObject) {
        if (!node_ || node_->nodeType() != NT_CALL) internal_error("Node is  not call(AO_BY_OBJECT)");
        auto* old = static_cast<vrNodeCall*>(node_);
        called = old->called;
        // In this mode m is an output: it receives the old call's world placement, or the identity
        // if that call has no space. In the other mode it is the input placement.
        m = T_Matrix();
        if (old->space) old->space->getWorldMatrix(m);
        holder->setMatrix(m, 0);
        // The old call is hidden, not removed, and this node is put under the same parent to stand
        // in for it.
        old->flags |= NODE_HIDDEN;
        if (old->parent) old->parent->insertChild(0, this);
    } else {
        called = node_;
        holder->setMatrix(m, 0);
        if (root) {
            if (root->nodeType() == NT_ROOM)
                root->placeNode(this);
            else
                root->insertChild(0, this);
        }
    }
    finish(node_);
}

// Makes a second call of the source's shape at the same world placement. The source stays visible,
// and without a source the object has no shape and no place in the scene.
_AnmObject::_AnmObject(vrApplication* scene, vrNodeCall* source, int32_t priority_, float radius_, int32_t second_)
    : vrNodeCall(source ? source->name() : nullptr), _MotionObject(scene, nullptr, priority_, radius_, second_) {
    auto* holder = new vrNodeSpace();
    vrNodeCall::space = holder;
    T_Matrix m;
    if (source) {
        called = source->called;
        if (source->space) source->space->getWorldMatrix(m);
        holder->setMatrix(m, 0);
        if (vrNode* top = source->getRoot()) top->placeNode(this);
    }
    finish(source ? source->called : nullptr);
}

void _AnmObject::finish(vrNode* shape) {
    if (shape) vrNodeCall::sphere = shape->sphere;
    id = -1;
    // Binding comes last because it reads the holder and looks up the room through the parents, so
    // the node must already be placed.
    _MotionObject::bind(this);
}

_AnmObject::~_AnmObject() {
    // The node leaves the scene while its holder still exists, and the holder goes after that. The
    // touch object's destructor later uses the node only as a key of the map.
    vrNodeCall::detach();
    delete vrNodeCall::space;
    vrNodeCall::space = nullptr;
    Task::detach();
}
