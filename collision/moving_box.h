// The moving box: a moving item with a box shape (collision points and planes), a movement kind
// chosen by the viewer's distance, its six nearest boxes, a sleep and wake cycle, and the following
// of a received placement. Every box is in one global list.
#pragma once

#include <cstdint>

#include "collision/box_view.h"
#include "collision/moving_item.h"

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
// col_flags bits.
constexpr int32_t BOX_SWITCH_BY_VIEW = 1, BOX_RIDE_WITH_VIEWER = 4;

// The network's side of a box: the state blocks it registers and the messages it sends. Idle
// (null) until the network layer installs it.
struct MovingBoxNet {
    void (*register_block)(class _MovingBox& box, int16_t id, void* data, int bytes, bool send) = nullptr;
    void (*send_resting)(class _MovingBox& box) = nullptr;  // message type 4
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
    _MovingBox* next_box() const { return box_next_; }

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
    // One frame's move with collision against the scene, keeping the contact flags.
    void move_frame();
    // The move itself; the box collision step replaces the plain item's move here.
    virtual void move();
    void run() override;  // the box's task action (tick)
    virtual void set_attached_to_viewer(int flag) { attached_to_viewer = flag; }
    virtual void on_impact(const T_Vector&) {}
    virtual void refresh_placement();
    virtual void process();

    // What the box contact queries read, filled from this box.
    BoxView& view();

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

protected:
    _MovingBox(const char* name, bool received, const T_Matrix& placement, vrNode* space, float size,
               float collision_coeff, float second_coeff);

private:
    _MovingBox* box_next_ = nullptr;
    _MovingBox* box_prev_ = nullptr;
    BoxView view_;
};
