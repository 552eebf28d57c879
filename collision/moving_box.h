// The moving box: a moving item with a box shape (collision points and planes), a movement kind
// chosen by the viewer's distance, its six nearest boxes, a sleep and wake cycle, and the following
// of a received placement. Every box is in one global list.
#pragma once

#include <cstdint>

#include "collision/box_view.h"
#include "collision/moving_item.h"
#include "engine/element.h"

struct vrModule;

// A plane of the box shape, in body coordinates.
struct _MBPlane {
    T_Vector normal;
    float distance = 0;
    T_Vector point;  // -distance x normal
    uint8_t on_plane[20] = {};
};

// Movement kinds.
constexpr int32_t MOVE_BOX_AS_BALL = 2;
constexpr int32_t MOVE_BOX_AS_BOX = 3;
// Flags of the collision step: a nested call from another box's contact, detail 2, detail 1, and
// never the resting response; higher bits go to the contact query.
constexpr uint32_t BOX_STEP_NESTED = 1, BOX_STEP_SPHERE = 2, BOX_STEP_PATH = 4, BOX_STEP_ALWAYS_IMPULSE = 8;
// col_flags bits.
constexpr int32_t BOX_SWITCH_BY_VIEW = 1, BOX_RIDE_WITH_VIEWER = 4;

// The network's side of a box: the state blocks it registers, and the sending of its byte records
// (record id and bytes; broadcast, and kept in a recording). Idle (null) until the network layer
// installs it.
struct MovingBoxNet {
    // The box's identifiers as a networked object, before its blocks register: sets its base and
    // block counter when the scene shares objects (an owned box takes a new slot, a received copy
    // the announced one).
    void (*take_ids)(class _MovingBox& box) = nullptr;
    void (*register_block)(class _MovingBox& box, int16_t id, void* data, int bytes, bool send) = nullptr;
    // The box's entries and identifiers given back when it goes.
    void (*release)(class _MovingBox& box) = nullptr;
    void (*send)(int16_t record_id, const std::vector<uint8_t>& bytes) = nullptr;
};
MovingBoxNet& moving_box_net();

// The viewer's inverse camera matrix (camera frame: y is the viewing direction); the viewer keeps it.
extern T_Matrix viewer_inv_camera;

class _MovingBox : public _MovingItem {
public:
    static constexpr int kPoints = 20;
    static constexpr int kNeighbours = 6;

    static _MovingBox* construct_sender(const char* name, const T_Matrix& placement, vrNode* space, float size,
                                        float collision_coeff, float second_coeff);
    static _MovingBox* construct_receiver(const char* name, const T_Matrix& placement, vrNode* space, float size,
                                          float collision_coeff, float second_coeff);
    ~_MovingBox() override;
    // The global list of boxes, in the order they were linked (newest first).
    static _MovingBox* first_box();
    // Whether the box stands in a world part or reaches into it: the part is kept while it does,
    // so that the part's deletion cannot free the box or anything it steps from.
    virtual bool holds_part(const vrModule* part) const;
    _MovingBox* next_box() const { return box_of(box_link_.next); }

    void reset_box_state(float collision_coeff, float second_coeff);

    // Shape set-up.
    int add_col_point(int list, const T_Vector& p);
    int next_col_point(T_Vector& out);
    void set_plane(int plane, const T_Plane& source);
    void mark_points_on_planes();
    void set_collision_flag(int bit);
    void clear_collision_flag(int bit);
    void set_Box_Collision_Detail(int flag);
    void set_detail_mode(int mode);

    // Queries.
    _MovingBox* find_touching_neighbour();
    int point_inside(const T_Vector& p) const;
    void remove_neighbour(const _MovingBox* other);
    void rebuild_neighbours();

    // The movement-kind switch by the viewer's distance, and the pending request applied.
    void switch_movement_kind();
    // The velocity step before the move: gravity, held back so that a landing box does not pass
    // through its surface; lag 0..1 weighs the frame step against the landing time. Leaves
    // step_translation = velocity x dt.
    void integrate(float lag);
    // One frame's move with collision against the scene, keeping the contact flags; flags as the
    // collision step takes them (a truck passes its road corridor).
    void move_frame(uint32_t flags = 0);
    // The move step: free motion in detail 0, else the collision step; then the slowing of a box on
    // level ground, the holding still of one resting flat, and its placement. Answers the collision
    // step's result.
    virtual int move(float dt, uint32_t flags);
    // Wake-ups of a box that another item's contact reached (record as the other saw it): with its
    // own velocity and an impact notice, or with the velocities the caller gives. Both hop a sleeping
    // box up, record the contact and move it at once as a nested step.
    void wake_by_impact(const vrCollision& record, _MovingItem* other, float dt);
    void wake_with_velocity(const vrCollision& record, _MovingItem* other, float dt, const T_Vector& v,
                            const T_Vector& w);
    // The first of the nearest boxes that one of this box's collision points touches, or null.
    _MovingBox* find_touched_support();
    // Puts the box on whatever lies below it (nothing without planes).
    void drop_to_ground();
    // Puts the box on the ground that a segment from `up` above its position to `down` below it
    // meets, settled on that plane; answers whether there was ground.
    bool place_on_ground(float up, float down);

    // The collision step: the frame's motion (step_translation, step_rotation) tried against the
    // scene and other items up to five times with corrected poses and new velocities. 0 when the
    // first trial was clear (or the box is already inside its own step), 1 after a contact.
    int collide(uint32_t flags);
    // The contact query of the box's detail on a trial pose, from the pose at the start of the step.
    int query_contact(const T_Matrix& pose, float& fraction, float& depth, vrCollision& record, uint32_t flags);
    // The translation and rotation vector that lead from the start pose to pose.
    static void rederive_step(const T_Matrix& pose, const T_Matrix& start, const T_Matrix& start_inv,
                              T_Vector& translation, T_Vector& rotation);
    // The other live item a contact record names, or null for the world.
    _MovingItem* hit_item(const vrCollision& record);
    // A contact with another moving item: the two-body impulse, and the other box woken.
    void collide_with_box(const vrCollision& record, int code, float fraction);
    // The frame's trial pose: the rotation of the step about the body origin, the start pose, then
    // the translation.
    T_Matrix step_pose(const T_Vector& rotation, const T_Vector& translation) const;

    // Pose corrections against a contact plane (point P, unit normal N out of the surface).
    void compute_plane_extents();
    int count_points_below_plane(const T_Matrix& pose, const T_Vector& P, const T_Vector& N, int32_t* below) const;
    T_Matrix settle_on_plane(const T_Matrix& pose, const T_Matrix& pose_inv, const T_Vector& N,
                             const T_Vector& P) const;
    T_Matrix lift_above_plane(const T_Matrix& pose, const T_Vector& N, const T_Vector& P, const int32_t* skip) const;

    // Network messages: the wake-up and resting notices of a box owned here, and the contact entry
    // of another box's contact on this one (the response here when this station owns it, else a
    // contact record to the owner).
    void send_touched();
    void send_resting();
    void send_contact(_MovingBox& other, const vrCollision& record, float factor);
    // While this copy follows a received placement, a contact on it goes to its owner.
    void report_contact_to_owner(const vrCollision& record, _MovingItem* other, float dt);
    // A received box record for this box: a contact, or a notice that wakes it. A record that is
    // short, addressed elsewhere or of an unknown type is dropped with a warning.
    void receive_net_message(const uint8_t* bytes, size_t size);
    // The box that a received byte record addresses (its first word the box's network id), or null.
    static _MovingBox* addressed(int16_t record_id, const uint8_t* bytes, size_t size);
    // Offers a received byte record to the boxes: 1 when a box took it, 0 to pass it on.
    static int dispatch_net_message(int16_t record_id, const uint8_t* bytes, size_t size);

    // The hinged object a query recorded in the view, taken into the box; and forgotten again.
    void take_hinge(const BoxView& v);
    void clear_hinge();
    // A hard blow of this box tilts or fells the hinged scene object its last query hit.
    void push_hinged_space();
    void run() override;  // the box's task action (tick)
    virtual void set_attached_to_viewer(int flag) { attached_to_viewer = flag; }
    virtual void on_impact(const T_Vector&) {}
    virtual void refresh_placement();
    virtual void process();

    // What the box contact queries read, filled from this box and its nearest boxes.
    BoxView& view();
    // The part of it that this box shows to another box's query; the per-point memory only for its
    // own (another box's query neither reads nor writes it).
    BoxView& own_view(bool with_point_memory = true);
    // The active collision-point list.
    int active_count() const { return (col_active == 0 || col_active == 1) ? col_count[col_active] : 0; }
    const T_Vector* active_points() const { return col_points[col_active == 1 ? 1 : 0]; }

    int32_t hinge_hit = 0;
    vrNode* hinge_node = nullptr;
    vrNode* hinge_space = nullptr;
    T_Vector hinge_point;
    int32_t netID = 0;
    int32_t box_word = 0;  // 1 after the reset; trucks set 2
    int32_t task_running = 0;
    T_Vector step_translation, step_rotation;
    int32_t col_count[2] = {}, col_cursor[2] = {};
    int32_t col_active = 0;
    T_Vector col_points[2][kPoints];
    int32_t in_collision = 0;
    int32_t box_mode = MOVE_BOX_AS_BOX;
    int32_t try_set_box = 0;
    int32_t resting = 0;
    int32_t col_flags = 13;
    int32_t attached_to_viewer = 0;
    _MBPlane planes_a[kPoints];
    _MBPlane planes[kPoints];
    int32_t plane_count = 0;
    float min_extent = 0;
    float road_half_width = 0, road_height = 0;
    T_Vector road_origin, road_across, road_along;
    int32_t net_placed = 0;
    float reset_time = 0;
    _MovingBox* neighbours[kNeighbours] = {};
    float neighbour_dist2[kNeighbours] = {};
    int32_t point_words[kPoints] = {};
    T_Vector point_vecs[kPoints];
    T_Vector point_normals[kPoints];
    float last_box_contact_time = 0;
    // The box round the box's own collision shape in its node's frame, when it has one that stands
    // for all its scene node answers (see BoxView::shape_box).
    bool shape_box = false;
    T_Vector shape_lo, shape_hi;

protected:
    _MovingBox(const char* name, bool received, const T_Matrix& placement, vrNode* space, float size,
               float collision_coeff, float second_coeff);

private:
    // The box's place in the list of every box: it joins the list at the head when built (so the
    // list runs newest first) and leaves it, moving the head on, when destroyed.
    static SelfListItem** list_head();
    static _MovingBox* box_of(const SelfListItem* link) { return OwnedListItem<_MovingBox>::owner_of(link); }
    OwnedListItem<_MovingBox> box_link_{list_head(), this};
    BoxView view_;
};
