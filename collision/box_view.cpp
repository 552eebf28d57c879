// The box view's hinge record and per-point memory.
#include "collision/box_view.h"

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
