// The moving item: the base of every object that moves under its own physics and collides (boxes,
// trash boxes, trucks). A scene node that places a called model, a networked object, and a task
// that runs once per tick.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/task.h"
#include "scene/collision_record.h"
#include "scene/node.h"
#include "scene/node_call.h"

// The published motion state that the collision code reads.
struct MovingState {
    float mass = 0;
    float radius = 0;
    float extent[3] = {};  // half extents along the body axes
    T_Vector inertia;
    T_Vector velocity;
    T_Vector angular_velocity;
    T_Matrix matrix;
    T_Matrix inv_matrix;
    vrNode* space = nullptr;
};

// The networked base: its counter of registered state blocks and the received-copy flag. The
// network layer registers the blocks and sends the records through this seam; until it exists
// nothing is registered and no item is another station's copy.
struct MovingNetBase {
    int32_t block_count = 0;
    int32_t net_base = -1;  // the object's first identifier; -1 when it has none
    int32_t net_slave = 0;
    bool received = false;  // built as a copy of another station's item
    // A copy played from a recording stands where the recording puts it, frame for frame.
    bool as_recorded = false;
};

// Task priorities: the first item after a reset runs at 101, later ones higher (earlier in a
// tick), all below the frame clock. An item gives its priority back when it goes.
constexpr int32_t kMovingPriorityStart = 100;
constexpr int32_t BEGIN_PRIOR = 400;
constexpr int32_t NET_VEHICLE_MAX = 990;
constexpr float contact_epsilon = 0.001f;

class _MovingItem : public vrNodeCall, public Task, public MovingNetBase {
public:
    // The two constructors differ only in the networked base: an owned item, or a received copy.
    // A received copy past the priority limit is refused (null, with a warning) instead of ending the game.
    static _MovingItem* construct_sender(const char* name, const T_Matrix& placement, vrNode* space, float size);
    static _MovingItem* construct_receiver(const char* name, const T_Matrix& placement, vrNode* space, float size);
    ~_MovingItem() override;

    // Module statics.
    static void Moving_Init(int16_t base);
    static void Moving_Reset();
    // One less than the priority the next item takes (BEGIN_PRIOR - 1 when none is left).
    static int32_t Moving_Priority();
    static int16_t net_id_base();
    static int16_t net_id_next();
    static T_Vector gravity;
    // The live item that owns this owner tag, or null (a world object, or an item gone).
    static _MovingItem* by_owner(uint32_t tag);

    // Set-up.
    void init_item(float size, const T_Matrix& placement, vrNode* space);
    void init_motion(float mass, const T_Vector& inertia);
    void get_state();
    void store_state();

    // The item's operations, in the order the moving objects add them.
    virtual uint32_t test_move(vrCollision& record);
    virtual void save_previous();
    virtual void integrate_free();
    virtual int move_and_collide();
    virtual void attach_to_space(const T_Matrix& placement, vrNode* space);
    virtual void update_space();
    void run() override;  // the per-frame step (the task's action)
    virtual void set_matrix(vrNode* space, const T_Matrix& placement);
    virtual void set_pose(vrNode* space, const T_Matrix& placement);
    virtual void set_velocity(const T_Vector& v);
    virtual void set_angular_velocity(const T_Vector& w);
    // The room that holds a point near the item, found from the item's own room along the way from
    // its centre (a point past a door lies in the next room); null while the item stands in none.
    vrNode* room_holding(const T_Vector& point) const;

    int32_t state = 0;  // collision type: 0 plain item, 2 box
    float mass = 1.0f;
    float size = 0;
    T_Vector inertia;
    T_Vector velocity, angular_velocity, prev_velocity, prev_angular_velocity;
    T_Matrix matrix, prev_matrix, inv_matrix, prev_inv_matrix;
    T_Matrix node_to_body, body_to_node;
    T_Vector acceleration;
    // The room that holds the item now and at the start of the frame (the node's own placing space
    // node is vrNodeCall::space).
    vrNode* item_space = nullptr;
    vrNode* prev_space = nullptr;
    float speed = 0;
    int32_t contact_flags = 0, had_contact = 0, net_contact_flags = 0;
    vrCollision last_contact;
    T_Vector prev_contact_normal;
    float collision_coeff = 0.5f, second_coeff = 0.5f;
    T_Matrix state_matrix, contact_inv_matrix;
    MovingState ms;
    T_Vector collision_center, collision_offset;
    float state_speed = 0;
    int32_t step_report = 0;

protected:
    _MovingItem(const char* name, bool received, const T_Matrix& placement, vrNode* space, float size);

private:
    // The pose and motion into the state record, and the pose for contact responses.
    void publish_motion();
    uint32_t priority_generation_;  // the priorities' reset count when this item took its own
    vrNodeSpace placing_;  // holds the node's placement
};
