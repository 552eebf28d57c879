// The box view's hinge record, per-point memory and the rooms its points start a step in.
#include "collision/box_view.h"

#include "collision/contact_queries.h"

int BoxView::record_hinge_hit(int32_t tag_low, int32_t tag_high, int32_t, vrNode* hinge_space_node, vrNode* hit_node,
                              const T_Vector& point) {
    if (tag_low != 2 || tag_high != 1) return 0;
    hinge_hit = 1;
    hinge_space = hinge_space_node;
    hinge_node = hit_node;
    hinge_point = point;
    contact_flags |= BOX_CONTACT_HINGE;
    return 1;
}

void BoxView::clear_point_memory() {
    point_words.assign(points.size(), 0);
    point_vecs.resize(points.size());
    point_normals.resize(points.size());
}

namespace {
bool same(const T_Vector& a, const T_Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
}  // namespace

void BoxView::keep_start_rooms(bool on) {
    keep_rooms_ = on;
    rooms_.clear();
}

vrNode* BoxView::start_room(size_t i, const T_Vector& A) {
    if (!keep_rooms_) return FindTreeCollision(space, matrix.row[3], A);
    // The trace depends on the room, the position and the point alone.
    if (rooms_space_ != space || !same(rooms_origin_, matrix.row[3])) {
        rooms_.clear();
        rooms_space_ = space;
        rooms_origin_ = matrix.row[3];
    }
    if (rooms_.size() <= i) rooms_.resize(i + 1);
    StartRoom& r = rooms_[i];
    if (!r.known || !same(r.point, A)) r = StartRoom{true, A, FindTreeCollision(space, matrix.row[3], A)};
    return r.room;
}
