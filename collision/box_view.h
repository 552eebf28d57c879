// What the box contact queries read of a moving box and write back into it: its motion state and
// poses, its room and scene node, collision points and their per-point memory, the boxes it rests
// on, the road corridor a truck keeps, and the record of a hinged object it struck.
#pragma once

#include <cstdint>
#include <vector>

#include "collision/named_trees.h"
#include "engine/math.h"

class vrNode;
class vrNodeCall;

// A box's collision detail: its centre's path, one swept sphere, or all its collision points.
constexpr int32_t BOX_DETAIL_PATH = 1;
constexpr int32_t BOX_DETAIL_SPHERE = 2;
constexpr int32_t BOX_DETAIL_POINTS = 3;

// Query flags of the box step.
constexpr uint32_t BOX_QUERY_ROAD_CORRIDOR = 16;  // gate the object tree by the road corridor
constexpr uint32_t BOX_QUERY_ROAD_HEIGHT = 32;    // and by the corridor's height limit
constexpr uint32_t BOX_QUERY_NO_SHARP = 64;       // the sphere query stops before the sharp objects

// A sharp object's first extra value marks hinged geometry when its low half is 2 and its high half 1.
constexpr int32_t hinge_tag_low(uint32_t tag) { return int16_t(tag & 0xFFFF); }
constexpr int32_t hinge_tag_high(uint32_t tag) { return int32_t(tag >> 16); }
constexpr bool is_hinge_tag(int32_t low, int32_t high) { return low == 2 && high == 1; }
constexpr bool is_hinge_tag(uint32_t tag) { return is_hinge_tag(hinge_tag_low(tag), hinge_tag_high(tag)); }
// A hinged object whose up axis has a z below this lies down.
constexpr float kHingedUpright = 0.5f;

// Bits of a box's contact flags and of its per-point words.
constexpr uint32_t BOX_CONTACT_HINGE = 4;
constexpr uint32_t POINT_MET_WORLD = 1;
constexpr uint32_t POINT_MET_BOX = 2;

struct BoxView {
    static constexpr int kNeighbours = 6;

    // The motion state record.
    float radius = 0;        // bounding radius
    float extent[3] = {};    // the margins of contact kinds 1, 2 and 3
    T_Vector velocity;
    float state_speed = 0;   // the speed the sharp search reaches by

    // The pose at the start of the move and its inverse; the room that holds the box; the box's own
    // scene node (asked as a tree by other boxes and by the sharp points) and its owner tag (how a
    // query's hit owner names it, and the owner its own queries ignore).
    T_Matrix matrix, inv_matrix;
    vrNode* space = nullptr;
    vrNode* node = nullptr;
    uint32_t owner = 0;
    int32_t box_mode = BOX_DETAIL_PATH;

    // Body coordinates: the centre of the detail-2 sphere and of the bounding ball, and the centre
    // whose path the support spheres run along.
    T_Vector collision_offset;
    T_Vector collision_center;
    // The active collision points (body coordinates; point i has the 1-based index i + 1) and what
    // detail 3 remembers of each: the bits of what it met, and where.
    std::vector<T_Vector> points;
    std::vector<uint32_t> point_words;
    std::vector<T_Vector> point_vecs, point_normals;
    // The body-frame box the collision points span, when there are any: what a sharp point meets
    // at detail 3 when the box's scene node answers no query (the game's models keep their
    // collision faces behind keys no tree query opens).
    bool hull_box = false;
    T_Vector hull_lo, hull_hi;
    // The box round all that the box's scene node answers to a segment query, in the frame the
    // node places it in, when the box knows its own shape: a path that stays clear of it meets
    // nothing there, and another box's points are not walked through the node for it.
    bool shape_box = false;
    T_Vector shape_lo, shape_hi;
    vrNodeCall* placed_node = nullptr;

    // The nearest other boxes, which it may rest on, and their squared distances; the list ends at
    // the first empty slot.
    BoxView* neighbours[kNeighbours] = {};
    float neighbour_dist2[kNeighbours] = {};

    // The road corridor of a truck, filled from the road network each frame.
    T_Vector road_origin, road_along, road_across;
    float road_half_width = 0;
    float road_height = 0;

    uint32_t contact_flags = 0;

    // The hinged object hit by the last query.
    int32_t hinge_hit = 0;
    vrNode* hinge_space = nullptr;
    vrNode* hinge_node = nullptr;
    T_Vector hinge_point;

    // Records a hit on hinged geometry: only a tag whose low half is 2 and high half 1 marks one.
    // Answers 1 when recorded.
    int record_hinge_hit(int32_t tag_low, int32_t tag_high, int32_t value, vrNode* hinge_space_node, vrNode* hit_node,
                         const T_Vector& point);

    // Sizes the per-point memory to the collision points and clears the words; a change of the
    // points is told so (or through points_changed).
    void clear_point_memory();
    void points_changed() { start_known_ = false; }

    // The room that holds point i at the start pose (A): the trace from the box's position begun in
    // its room. Within a step the rooms are traced once for all its passes, and again only when a
    // later step in the same frame starts from elsewhere (a box woken by several blows in a frame
    // often stays where it was) or world-part doors have changed.
    vrNode* start_room(size_t i, const T_Vector& A);
    // The room that point i's move to `end` leads into, as its tree queries asked: kept with its
    // start room (the traces stand alike) for the last few ends, null outside a step. A box woken
    // again in a frame, or stepping again from the same pose, repeats earlier passes' moves. Ask
    // after start_room(i, ...).
    NeighbourMemo* move_memo(size_t i, const T_Vector& end);
    // Opens and closes a step whose queries may keep the start rooms.
    void keep_start_rooms(bool on) { keep_rooms_ = on; }

    // The sharp objects a search of the box's room meets, before their visibility and reach are
    // asked, in the search's order: kept with the start rooms (within a frame a room gains or loses
    // objects only with world parts, whose doors change then), null outside a step. `known` tells
    // whether the list has been gathered since it was last made empty.
    std::vector<vrNode*>* kept_sharp_nodes(bool& known);

    // The collision points placed at the start pose (points[i] * matrix), and how far the box's
    // geometry and points reach from its collision centre: the larger of its radius and its
    // farthest point. Neighbours ask for both many times a frame: they stand while the pose, the
    // radius and the centre stand bit for bit and no change of the points was told.
    const T_Vector* start_points(float& reach);

private:
    bool start_known_ = false;
    T_Matrix start_matrix_;
    float start_radius_ = 0, start_reach_ = 0;
    T_Vector start_center_;
    std::vector<T_Vector> start_points_;

    static constexpr int kMoveMemos = 4;
    struct StartRoom {
        bool known = false;
        T_Vector point;
        vrNode* room = nullptr;
        NeighbourMemo memos[kMoveMemos];
        int next = 0;  // the memo a new end takes
    };
    // Empties the kept rooms and sharp objects when the room, the box's position, the frame, the
    // world-part doors or the nodes visits deleted differ from theirs.
    void check_kept();
    bool keep_rooms_ = false;
    bool sharp_known_ = false;
    std::vector<vrNode*> sharp_nodes_;
    vrNode* rooms_space_ = nullptr;
    T_Vector rooms_origin_;
    uint64_t rooms_frame_ = 0;
    uint64_t rooms_doors_ = 0;
    uint64_t rooms_deletions_ = 0;
    std::vector<StartRoom> rooms_;
};
