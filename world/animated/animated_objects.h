// Animated objects: scene objects that a task moves. _TouchObject binds a task to the node that
// shows it; _MotionObject adds a placement (the node's space, or a position of its own), a pose
// and a collision-tested move with a contact response; _AnmObject is a call node of the scene
// that is itself such a moving object.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"
#include "scene/node_call.h"

struct vrCollision;
class vrApplication;
class vrNode;
class vrNodeSpace;
class _TouchObject;

// The object bound to a node, or null. Only objects, static objects, groups, static groups and call
// nodes are bound; the reference goes when the object does.
_TouchObject* touch_object_of(const vrNode* node);

class _TouchObject : public Task {
public:
    _TouchObject(vrApplication* scene, vrNode* node, int32_t priority);
    ~_TouchObject() override;
    _TouchObject(const _TouchObject&) = delete;
    _TouchObject& operator=(const _TouchObject&) = delete;

    // Binds the node (null for a node of another kind).
    virtual void bind(vrNode* node);
    // A contact that concerns this object.
    virtual void touch(vrCollision& /*query*/) {}

    vrNode* node = nullptr;
    vrApplication* application;
};

class _MotionObject : public _TouchObject {
public:
    enum Flag : uint32_t {
        kStopAtContact = 0x1,
        kQuietOther = 0x2,  // the other party of a contact is not told
        kQuietSelf = 0x4,   // this object is not told
    };
    static constexpr int kMaxContacts = 10;

    _MotionObject(vrApplication* scene, vrNode* node, int32_t priority, float radius, int32_t second);

    // Binds the node and takes its placement: the object's or group's space, a call node's space or
    // the position of the road segment it calls; then the room, the matrix and the pose.
    void bind(vrNode* node) override;
    void anm_get_position(T_Matrix& out) const;
    void place(const T_Matrix& m);
    // Moves to m (mode 0: m's position; 1 and 2 without a space: moved by m's position), tested
    // against the room: each contact is answered and tested again; after ten the move is undone.
    // The last query's result bits.
    uint32_t move(const T_Matrix& m, int mode);
    // Pushes the current matrix out along the contact's normal.
    virtual void contact_response(const T_Matrix& previous, T_Matrix& current, const vrCollision& query);

    float radius;
    int32_t second;
    vrNodeSpace* space = nullptr;
    T_Vector* storedPosition = nullptr;
    vrNode* room = nullptr;
    T_Matrix matrix;
    T_Matrix previous;
    double pose[6] = {};
    uint32_t flags = 0;
    float rates[5] = {};    // speed, three angular rates, climb
    float changes[5] = {};  // their rates of change

private:
    void read_placement();
    uint32_t query_room(vrCollision& query);
};

// A call node shown in the scene that moves as a motion object.
class _AnmObject : public vrNodeCall, public _MotionObject {
public:
    enum Mode : int { kByNode = 0, kByObject = 1 };
    // kByNode: calls `node` from a new space holding `m` (in: the placement), under `root`.
    // kByObject: `node` is a call node that the new one replaces (hidden, its world matrix is
    // written to `m`).
    _AnmObject(vrApplication* scene, vrNode* root, vrNode* node, int32_t priority, float radius, int32_t second,
               T_Matrix& m, int mode);
    // A copy of the source call node (left as it is), placed where it stands in its topmost root.
    _AnmObject(vrApplication* scene, vrNodeCall* source, int32_t priority, float radius, int32_t second);
    ~_AnmObject() override;

    int32_t id = -1;

private:
    void finish(vrNode* shape);
};
