// The box view's hinge record, per-point memory and the rooms its points start a step in.
#include "collision/box_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/contact_queries.h"
#include "physics/sim_time.h"
#include "scene/node.h"
#include "scene/world_part.h"

int BoxView::record_hinge_hit(int32_t tag_low, int32_t tag_high, int32_t, vrNode* hinge_space_node, vrNode* hit_node,
                              const T_Vector& point) {
    if (!is_hinge_tag(tag_low, tag_high)) return 0;
    hinge_hit = 1;
    hinge_space = hinge_space_node;
    hinge_node = hit_node;
    hinge_point = point;
    contact_flags |= BOX_CONTACT_HINGE;
    return 1;
}

void BoxView::clear_point_memory() {
    points_changed();
    point_words.assign(points.size(), 0);
    point_vecs.resize(points.size());
    point_normals.resize(points.size());
}

namespace {
}  // namespace

void BoxView::check_kept() {
    // The trace depends on the room, the position and the point alone while the rooms and their
    // doors stand: within a frame, until world-part doors change. The kept rooms and sharp objects
    // are node pointers: a node a visit deleted may be one of them.
    const uint64_t frame = car_frame_number();
    const uint64_t doors = world_part_door_changes();
    const uint64_t deletions = vr_visit_deletions();
    if (rooms_space_ != space || !identical(rooms_origin_, matrix.row[3]) || rooms_frame_ != frame || rooms_doors_ != doors ||
        rooms_deletions_ != deletions) {
        rooms_.clear();
        sharp_known_ = false;
        sharp_nodes_.clear();
        rooms_space_ = space;
        rooms_origin_ = matrix.row[3];
        rooms_frame_ = frame;
        rooms_doors_ = doors;
        rooms_deletions_ = deletions;
    }
}

std::vector<vrNode*>* BoxView::kept_sharp_nodes(bool& known) {
    if (!keep_rooms_) return nullptr;
    check_kept();
    known = sharp_known_;
    sharp_known_ = true;
    return &sharp_nodes_;
}

vrNode* BoxView::start_room(size_t i, const T_Vector& A) {
    if (!keep_rooms_) return FindTreeCollision(space, matrix.row[3], A);
    check_kept();
    if (rooms_.size() <= i) rooms_.resize(i + 1);
    StartRoom& r = rooms_[i];
    if (!r.known || !identical(r.point, A)) r = StartRoom{true, A, FindTreeCollision(space, matrix.row[3], A), {}, 0};
    return r.room;
}

NeighbourMemo* BoxView::move_memo(size_t i, const T_Vector& end) {
    if (!keep_rooms_ || i >= rooms_.size()) return nullptr;
    StartRoom& r = rooms_[i];
    // A move the start room's own tree answers leaves its slot unfilled: the next end takes that
    // slot again before any kept memo is thrown out.
    NeighbourMemo* unfilled = nullptr;
    for (NeighbourMemo& m : r.memos) {
        if (m.asked && identical(m.end, end)) return &m;
        if (!m.asked && !unfilled) unfilled = &m;
    }
    if (unfilled) return unfilled;
    NeighbourMemo& m = r.memos[r.next];
    r.next = (r.next + 1) % kMoveMemos;
    return &m;
}

const T_Vector* BoxView::start_points(float& reach) {
    static_assert(sizeof(T_Vector) == 3 * sizeof(float));
    const size_t n = points.size();
    const bool same = start_known_ && start_points_.size() == n &&
                      std::memcmp(&start_matrix_, &matrix, sizeof matrix) == 0 &&
                      std::memcmp(&start_radius_, &radius, sizeof radius) == 0 &&
                      std::memcmp(&start_center_, &collision_center, sizeof collision_center) == 0;
    if (!same) {
        start_known_ = true;
        start_matrix_ = matrix;
        start_radius_ = radius;
        start_center_ = collision_center;
        start_points_.resize(n);
        // Distances about the centre are the body frame's (the pose only turns and moves).
        float reach2 = radius * radius;
        for (size_t i = 0; i < n; ++i) {
            start_points_[i] = points[i] * matrix;
            const T_Vector d = points[i] - collision_center;
            reach2 = std::max(reach2, dot(d, d));
        }
        start_reach_ = std::sqrt(reach2);
    }
    reach = start_reach_;
    return start_points_.data();
}
