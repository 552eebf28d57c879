// The moving item's statics, construction, state records, trial move, move with up to three contact
// passes, and its per-frame step.
#include "collision/moving_item.h"

#include <algorithm>
#include <bitset>
#include <cstdio>

#include "collision/contact_queries.h"
#include "collision/item_collision.h"
#include "engine/diagnostics.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"

using namespace carm;

namespace {
// Priorities in use: a new item takes one above the highest in use (so items made later run earlier),
// and an item that goes gives its own back. A world part dropped and loaded again makes its boxes
// again: without the give-back every reload would use up priorities until the limit stops the game.
// Only when the top is reached are the free ones below it taken again, lowest first.
std::bitset<BEGIN_PRIOR> g_in_use;
int32_t g_top = kMovingPriorityStart;  // the highest priority in use, or the start
uint32_t g_generation = 0;             // counts resets: an item older than the last gives nothing back

int32_t next_priority() {
    if (g_top + 1 < BEGIN_PRIOR) return g_top + 1;
    for (int32_t p = kMovingPriorityStart + 1; p < BEGIN_PRIOR; ++p)
        if (!g_in_use[size_t(p)]) return p;
    return BEGIN_PRIOR;
}

int32_t take_priority() {
    const int32_t p = next_priority();
    if (p < BEGIN_PRIOR) {
        g_in_use.set(size_t(p));
        g_top = std::max(g_top, p);
    }
    return p;
}

void give_back_priority(int32_t p) {
    if (p <= kMovingPriorityStart || p >= BEGIN_PRIOR) return;
    g_in_use.reset(size_t(p));
    while (g_top > kMovingPriorityStart && !g_in_use[size_t(g_top)]) --g_top;
}

int16_t g_net_id_base = 980;
int16_t g_net_id_next = 981;
// Owner tags of the items: a range of their own, beside the scene's object tags.
constexpr uint32_t kOwnerTagBase = 0x4D490000u;
uint32_t g_next_tag = kOwnerTagBase;
std::vector<_MovingItem*>& live_items() {
    // Never destroyed: the trucks of a race still open at exit are deleted by the application's own
    // static destructor, which may run after a static list here would be gone.
    static auto* items = new std::vector<_MovingItem*>;
    return *items;
}
}  // namespace

T_Vector _MovingItem::gravity(0, 0, -9.8f);

void _MovingItem::Moving_Init(int16_t base) {
    if (int(base) + 1 > NET_VEHICLE_MAX) FatalError("Moving_Init:NET_VEHICLE>NET_VEHICLE_MAX");
    g_net_id_base = base;
    g_net_id_next = int16_t(base + 1);
}

void _MovingItem::Moving_Reset() {
    g_in_use.reset();
    g_top = kMovingPriorityStart;
    ++g_generation;
}
int32_t _MovingItem::Moving_Priority() { return next_priority() - 1; }
int16_t _MovingItem::net_id_base() { return g_net_id_base; }
int16_t _MovingItem::net_id_next() { return g_net_id_next; }

_MovingItem* _MovingItem::by_owner(uint32_t tag) {
    if (tag == 0) return nullptr;
    for (_MovingItem* item : live_items())
        if (item->ownerTag == tag) return item;
    return nullptr;
}

_MovingItem* _MovingItem::construct_sender(const char* name, const T_Matrix& placement, vrNode* space, float size) {
    return new _MovingItem(name, false, placement, space, size);
}

_MovingItem* _MovingItem::construct_receiver(const char* name, const T_Matrix& placement, vrNode* space,
                                             float size) {
    // Another station decides how many copies arrive: past the limit they are refused, not fatal.
    if (next_priority() >= BEGIN_PRIOR) {
        warn_log_count("_MovingItem: refused a received item past the priority limit", Moving_Priority());
        return nullptr;
    }
    return new _MovingItem(name, true, placement, space, size);
}

_MovingItem::_MovingItem(const char* name, bool received_copy, const T_Matrix& placement, vrNode* space,
                         float size_)
    : vrNodeCall(name), Task(take_priority()), priority_generation_(g_generation) {
    received = received_copy;
    ownerTag = ++g_next_tag;
    vrNodeCall::space = &placing_;
    init_item(size_, placement, space);
    live_items().push_back(this);  // only once whole: a refused item must not stay listed
}

_MovingItem::~_MovingItem() {
    auto& items = live_items();
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    if (priority_generation_ == g_generation) give_back_priority(priority);
    vrNodeCall::detach();
}

void _MovingItem::init_item(float size_, const T_Matrix& placement, vrNode* space) {
    if (priority >= BEGIN_PRIOR) FatalError("Moving_Priority>=BEGIN_PRIOR");
    collision_coeff = car_settings.collision_coeff;
    second_coeff = 0.5f;
    size = size_;
    collision_center = collision_offset = zero();
    state = 0;
    init_motion(1.0f, T_Vector(size_, size_, size_));
    matrix = placement;
    inv_matrix = inverse(matrix);
    state_matrix = matrix;
    velocity = angular_velocity = zero();
    item_space = space;
    save_previous();
    get_state();
    acceleration = gravity;
}

void _MovingItem::init_motion(float mass_, const T_Vector& inertia_) {
    acceleration = axis_z() * -9.8f;
    velocity = angular_velocity = zero();
    mass = mass_;
    inertia = inertia_;
    node_to_body = body_to_node = identity();
    get_state();
}

void _MovingItem::get_state() {
    ms.mass = mass;
    ms.radius = size;
    ms.extent[0] = ms.extent[1] = ms.extent[2] = size;
    ms.inertia = inertia;
    publish_motion();
}

void _MovingItem::store_state() {
    publish_motion();
    state_speed = speed;
}

void _MovingItem::publish_motion() {
    ms.matrix = matrix;
    ms.inv_matrix = inv_matrix;
    ms.velocity = velocity;
    ms.angular_velocity = angular_velocity;
    ms.space = item_space;
    state_matrix = matrix;
}

uint32_t _MovingItem::test_move(vrCollision& record) {
    fill_query_record(record, row(prev_matrix, 3), row(matrix, 3), size, ownerTag);
    record.event = nullptr;
    const uint32_t flags = prev_space ? prev_space->query(QUERY_SWEPT_SPHERE, record) : 0;
    if (flags & HIT_CONTACT) TransformContactToWorld(record);
    return flags;
}

void _MovingItem::save_previous() {
    prev_matrix = matrix;
    prev_inv_matrix = inv_matrix;
    prev_velocity = velocity;
    prev_angular_velocity = angular_velocity;
    prev_space = item_space;
}

void _MovingItem::integrate_free() {
    const float dt = car_frame_step();
    velocity += acceleration * dt;
    matrix = matrix * translation(velocity * dt);
}

int _MovingItem::move_and_collide() {
    // The item's own geometry is out of the tree during its queries.
    vrNode* home = parent;
    vrNodeCall::detach();
    T_Matrix N;
    vrCollision record;
    int passes = 0;
    uint32_t flags = 0;
    for (;;) {
        flags = test_move(record);
        if (passes == 0) last_contact = record;
        if (!(flags & HIT_CONTACT)) break;
        ++passes;
        if (_MovingItem* other = by_owner(record.hitOwner); other && other != this)
            perform_item_collision(*this, record, *other, N);
        else
            ItemWorldBounce(*this, record, N);
        item_space = FindTreeCollision(prev_space, row(prev_matrix, 3), row(N, 3));
        matrix = N;
        if (passes >= 3) break;
    }
    if (!(flags & HIT_CONTACT)) {
        if (home) home->placeNode(this);
        set_pose(item_space, matrix);
        return passes > 0 ? 1 : 0;
    }
    set_velocity(record.contactNormal * 0.1f);
    if (home) home->placeNode(this);
    set_pose(prev_space, prev_matrix);
    return 1;
}

void _MovingItem::attach_to_space(const T_Matrix& placement, vrNode* space) {
    // The node hangs in the room given (its parent remembers it); the item's own room, which its
    // traces start from, holds its centre of mass and stays. Re-homed by the model's origin, which
    // may lie a metre or more from the centre, an item whose centre had passed a door would be
    // traced from the room behind it every frame, never entering the next one.
    placing_.setMatrix(placement, 0);
    vrNodeCall::detach();
    if (space) space->placeNode(this);
}

vrNode* _MovingItem::room_holding(const T_Vector& point) const {
    return item_space ? FindTreeCollision(item_space, row(matrix, 3), point) : nullptr;
}

void _MovingItem::update_space() {
    const T_Matrix P = node_to_body * matrix;
    vrNode* room = room_holding(row(P, 3));
    attach_to_space(P, room ? room : item_space);
}

void _MovingItem::run() {
    save_previous();
    integrate_free();
    move_and_collide();
    attach_to_space(matrix, item_space);
    get_state();
    post(1);
}

void _MovingItem::set_matrix(vrNode* space, const T_Matrix& placement) {
    item_space = space;
    matrix = placement;
    inv_matrix = inverse(placement);
    ms.space = item_space;
    ms.matrix = matrix;
    ms.inv_matrix = inv_matrix;
}

void _MovingItem::set_pose(vrNode* space, const T_Matrix& placement) {
    set_matrix(space, placement);
    update_space();
}

void _MovingItem::set_velocity(const T_Vector& v) {
    velocity = v;
    ms.velocity = v;
    speed = state_speed = len(v);
}

void _MovingItem::set_angular_velocity(const T_Vector& w) {
    angular_velocity = w;
    ms.angular_velocity = w;
}
