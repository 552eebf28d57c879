// Box contact queries of details 1 to 3, the supporting boxes' spheres and points, and the choice of one contact.
#include "collision/box_contact_queries.h"

#include <algorithm>
#include <cmath>

#include "collision/contact_operations.h"
#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "collision/sharp_objects.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "scene/node_call.h"
#include "scene/test_surface.h"

using carm::len2;

namespace {

constexpr float kContactEpsilon = 0.001f;

// The free share of a move: the square root of the reached part over the whole, at most 1.
float share(const T_Vector& reached, const T_Vector& whole) { return std::sqrt(std::min(1.0f, len2(reached) / len2(whole))); }

// The squared distance of point c from the segment A..B.
float segment_distance2(const T_Vector& c, const T_Vector& A, const T_Vector& B) {
    const T_Vector d = B - A;
    const float L2 = len2(d);
    const float t = L2 > 0 ? std::clamp(dot(c - A, d) / L2, 0.0f, 1.0f) : 0.0f;
    return len2(A + d * t - c);
}

// How far two boxes may come towards each other in a step, with their radii.
float reach_between(const BoxView& a, const BoxView& b, float dt) {
    const T_Vector dv = b.velocity - a.velocity;
    return (std::fabs(dv.x) + std::fabs(dv.y) + std::fabs(dv.z)) * dt + a.radius + b.radius;
}

// Whether the object tree may answer for a point that ends at B: always, unless the truck's road
// corridor gates it; then only beyond the road's width (and, when asked, under its height limit).
bool object_tree_allowed(const BoxView& box, const T_Vector& B, uint32_t flags) {
    if (!(flags & BOX_QUERY_ROAD_CORRIDOR)) return true;
    const T_Vector d = B - box.road_origin;
    if (std::fabs(dot(d, box.road_across)) < box.road_half_width) return false;
    if (!(flags & BOX_QUERY_ROAD_HEIGHT)) return true;
    T_Vector V = cross(box.road_across, box.road_along);
    if (V.z < 0) V = -V;
    return dot(d, V) <= box.road_height;
}

// What detail 3 remembers of a point that met something: the bit of what, and where.
void remember(BoxView& box, size_t i, uint32_t bit, const vrCollision& rec) {
    if (i >= box.point_words.size()) return;
    box.point_words[i] |= bit;
    box.point_vecs[i] = rec.contactPoint;
    box.point_normals[i] = rec.contactNormal;
}

// Completes the entry at cnt from a point's path A to B and its record, and puts it in use. A path
// shorter than the root of `tiny` starts on the surface: fraction 0.
void keep_entry(ContactArr& a, const vrCollision& rec, const T_Vector& A, const T_Vector& B, float tiny) {
    const int e = a.cnt;
    a.depth[e] = dot(rec.contactPoint - B, rec.contactNormal);
    const T_Vector path = rec.end - A;
    a.fraction[e] = len2(path) < tiny ? 0.0f : share(rec.contactPoint - A, path);
    ++a.cnt;
}

}  // namespace

int path_contact(BoxView& box, const T_Matrix& M, float& fraction, float& depth, vrCollision& record) {
    const T_Vector A = box.matrix.row[3], B = M.row[3];
    if (!TreeSegmentContact(box.owner, box.space, A, B, record)) return 0;
    const T_Vector k = record.contactPoint, n = record.contactNormal;
    depth = dot(k - B, n);
    const float E = len2(k - A), L = len2(B - A);
    if (E < kContactEpsilon * kContactEpsilon || L < kContactEpsilon * kContactEpsilon) {
        fraction = 0;
        return 2;
    }
    fraction *= std::sqrt(std::min(1.0f, E / L));
    return 1;
}

uint32_t support_sphere_contact(BoxView& box, const T_Vector& start, const T_Vector& end, const T_Matrix& M,
                                vrCollision& record) {
    const float dt = car_frame_step();
    for (int k = 0; k < BoxView::kNeighbours && box.neighbours[k]; ++k) {
        BoxView& support = *box.neighbours[k];
        const float reach = reach_between(box, support, dt);
        if (box.neighbour_dist2[k] > reach * reach) continue;
        const uint32_t r = WalkTreeForContact4(support.node, start, end, record, box.extent[1]);
        if (r & HIT_CONTACT) return r;
        if (support.box_mode != BOX_DETAIL_SPHERE) continue;
        vrTestSurface ball;
        ball.shape = SHAPE_BALL;
        ball.centre = support.collision_offset * support.matrix;
        ball.radius = support.extent[2];
        T_Vector a = box.collision_center * box.matrix, b = box.collision_center * M;
        const uint32_t hit = collideNodeGeometry(ball, QUERY_SPHERE, a, b, box.radius);
        if (!hit) continue;
        record.contactPoint = a;
        record.contactNormal = b;
        record.hitOwner = 0;
        return hit;
    }
    return 0;
}

int sphere_contact(BoxView& box, const T_Matrix& M, float& fraction, float& depth, vrCollision& record,
                   uint32_t flags) {
    const T_Vector A = box.collision_offset * box.matrix, B = box.collision_offset * M;
    const T_Vector move = B - A;
    vrNode* room = FindTreeCollision(box.space, box.matrix.row[3], A);
    int kind = 0;
    float r = 0;
    if (RoadSphereContact(box.owner, room, box.extent[0], A, B, record)) {
        // The road tree's contact in world coordinates (unplaced road trees answer there already).
        TransformContactToWorld(record);
        kind = 1;
        r = box.extent[0];
    } else if (support_sphere_contact(box, A, B, M, record) & HIT_CONTACT) {
        kind = 2;
        r = box.extent[1];
    } else if (SortOrObjSphereContact(box.owner, room, box.extent[2], A, B, record)) {
        kind = 3;
        r = box.extent[2];
    }
    T_Vector q;
    if (kind) {
        q = record.contactPoint + record.contactNormal * r;
        depth = dot(q - B, record.contactNormal);
    } else {
        if (flags & BOX_QUERY_NO_SHARP) return 0;
        ContactArr array;
        if (SharpCollision(box, M, array) == 0) return 0;
        // The last valid entry in index order.
        int last = -1;
        for (int i = 0; i < array.cnt; ++i)
            if (array.valid[i]) last = i;
        if (last < 0) return 0;
        kind = 4;
        depth = array.depth[last];
        record.hitOwner = 0;
        record.contactPoint = array.point[last];
        record.contactNormal = array.normal[last];
        q = array.point[last] + array.normal[last] * box.radius;
    }
    const T_Vector reached = q - A;
    const float eps2 = kContactEpsilon * kContactEpsilon;
    if (len2(reached) < eps2 || len2(move) < eps2) fraction = 0;
    else fraction *= share(reached, move);
    return kind;
}

int points_world_contacts(BoxView& box, const T_Matrix& M, ContactArr& a, uint32_t flags) {
    int added = 0;
    for (size_t i = 0; i < box.points.size(); ++i) {
        const T_Vector A = box.points[i] * box.matrix, B = box.points[i] * M;
        vrNode* room = box.start_room(i, A);
        vrCollision rec;
        NeighbourMemo fresh;
        NeighbourMemo* memo = box.move_memo(i, B);
        if (!memo) memo = &fresh;
        uint32_t res = RoadSegmentContactPlain(room, A, B, rec, memo);
        if (res) TransformContactToWorld(rec);
        if (!res && object_tree_allowed(box, B, flags)) res = ObjSegmentContact(room, A, B, rec, memo);
        // A full array ends the gathering quietly.
        if (a.full()) break;
        const int e = a.cnt;
        a.valid[e] = (res & HIT_CONTACT) ? 1 : 0;
        a.fraction[e] = 1.0f;
        if (!a.valid[e]) continue;
        a.point[e] = rec.contactPoint;
        a.normal[e] = rec.contactNormal;
        a.owner[e] = rec.hitOwner;
        remember(box, i, POINT_MET_WORLD, rec);
        keep_entry(a, rec, A, B, 1e-9f);
        ++added;
    }
    return added;
}

namespace {

// Whether the path a..b comes within `margin` of the box lo..hi (all in one frame).
bool path_near_box(const T_Vector& a, const T_Vector& b, const T_Vector& lo, const T_Vector& hi, float margin) {
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        const float l = lo[k] - margin, u = hi[k] + margin, s = a[k], d = b[k] - s;
        if (d == 0) {
            if (s < l || s > u) return false;
            continue;
        }
        float enter = (l - s) / d, leave = (u - s) / d;
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1) return false;
    }
    return true;
}

// How far outside its shape's box a segment query may still meet a box: the face tests' own
// tolerances and the rounding between the box's inverse pose and its node's placed frame.
constexpr float kShapeMargin = 0.02f;

// X's collision points, moving from A[i] to B[i], against Y's geometry; f is the value a hit
// writes into its entry's `valid` and the sign of its normal (-1 or 1).
// reach: Y's point_reach.
int placed_against_box(BoxView& X, const T_Vector* A, const T_Vector* B, ContactArr& a, BoxView& Y, float reach,
                       int f) {
    int added = 0;
    // Y's geometry lies within its bounding radius and its points about its centre: a path that
    // passes further off meets nothing, and is not asked.
    const T_Vector centre = Y.collision_center * Y.matrix;
    reach += 0.01f;
    // Most paths are turned down by the cube round that ball before its own test: one that lies
    // wholly beyond a face of the cube (with room for rounding) is beyond the ball too.
    const float side = reach * 1.001f + 1e-4f;
    const T_Vector cube_lo = centre - T_Vector(side, side, side), cube_hi = centre + T_Vector(side, side, side);
    // Y's own shape in the frame its node places it in now (a box stepping in an outer blow is
    // placed where its step began, not at its present pose), asked when a path first comes near.
    T_Matrix to_node;
    int shape_known = Y.shape_box && Y.placed_node ? -1 : 0;
    for (size_t i = 0; i < X.points.size(); ++i) {
        if (std::min(A[i].x, B[i].x) > cube_hi.x || std::max(A[i].x, B[i].x) < cube_lo.x ||
            std::min(A[i].y, B[i].y) > cube_hi.y || std::max(A[i].y, B[i].y) < cube_lo.y ||
            std::min(A[i].z, B[i].z) > cube_hi.z || std::max(A[i].z, B[i].z) < cube_lo.z)
            continue;
        if (segment_distance2(centre, A[i], B[i]) > reach * reach) continue;
        if (shape_known < 0) shape_known = Y.placed_node->queryFrame(to_node) ? 1 : 0;
        if (shape_known && !path_near_box(A[i] * to_node, B[i] * to_node, Y.shape_lo, Y.shape_hi, kShapeMargin))
            continue;
        vrCollision rec;
        rec.user = 0;
        const uint32_t res = WalkTreeForContact1(Y.node, A[i], B[i], rec);
        if (a.full()) break;
        const int e = a.cnt;
        a.valid[e] = res ? f : 0;
        a.fraction[e] = 1.0f;
        if (!res) continue;
        a.point[e] = rec.contactPoint;
        a.normal[e] = rec.contactNormal * float(f);
        if (f > 0) {
            a.owner[e] = rec.hitOwner;
            remember(X, i, POINT_MET_BOX, rec);
        } else {
            a.owner[e] = X.owner;
        }
        keep_entry(a, rec, A[i], B[i], 1e-7f);
        ++added;
    }
    return added;
}

// The points placed by a pose: out[i] = points[i] * M.
void place_points(const std::vector<T_Vector>& points, const T_Matrix& M, std::vector<T_Vector>& out) {
    out.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) out[i] = points[i] * M;
}

}  // namespace

int support_contacts(BoxView& box, const T_Matrix& M, ContactArr& a) {
    const float dt = car_frame_step();
    int added = 0;
    bool relative = false;
    T_Matrix Ti;
    const T_Vector* own_start = nullptr;
    float own_reach = 0;
    // This box's points over its move, the same against every neighbour; a neighbour's points
    // seen moving the other way.
    thread_local std::vector<T_Vector> own_end, other_end;
    for (int k = 0; k < BoxView::kNeighbours && box.neighbours[k]; ++k) {
        BoxView& other = *box.neighbours[k];
        const float reach = reach_between(box, other, dt);
        if (box.neighbour_dist2[k] > reach * reach) break;
        if (!relative) {
            // The step's motion of this box, and the inverse of its turn: the supporting box's
            // points seen moving the other way.
            const T_Matrix T = box.inv_matrix * M;
            T_Matrix turn = T;
            turn.row[3] = T_Vector();
            T_Matrix::invert(Ti, turn);
            own_start = box.start_points(own_reach);
            place_points(box.points, M, own_end);
            relative = true;
        }
        float other_reach;
        const T_Vector* other_start = other.start_points(other_reach);
        place_points(other.points, other.matrix * Ti, other_end);
        added += placed_against_box(other, other_start, other_end.data(), a, box, own_reach, -1);
        a.support_turn = Ti;
        added += placed_against_box(box, own_start, own_end.data(), a, other, other_reach, 1);
    }
    return added;
}

int points_contact(BoxView& box, const T_Matrix& M, float& fraction, float& depth, vrCollision& record,
                   uint32_t flags) {
    ContactArr a;
    const int hits_world = points_world_contacts(box, M, a, flags);
    const int hits_support = support_contacts(box, M, a);
    const int hits_sharp = SharpCollision(box, M, a);
    if (!hits_world && !hits_support && !hits_sharp) return 0;

    // The nearest entry; the earlier on a tie.
    float bound = 100.0f;
    int chosen = 0;
    for (int i = 0; i < a.cnt; ++i)
        if (a.valid[i] && a.fraction[i] < bound) {
            bound = a.fraction[i];
            chosen = i;
        }
    fraction *= a.fraction[chosen];
    const T_Vector P0 = a.point[chosen], N0 = a.normal[chosen];
    if (hits_support) {
        record.contactPoint = P0;
        record.contactNormal = N0;
    } else {
        // A mean about the chosen entry, the nearer entries weighing more.
        T_Vector dp, dn;
        float W = 0;
        for (int i = a.cnt - 1; i >= 0; --i) {
            if (!a.valid[i]) continue;
            const float w = 1.01f - a.fraction[i];
            dp += (a.point[i] - P0) * w;
            dn += (a.normal[i] - N0) * w;
            W += w;
        }
        record.contactPoint = W != 0 ? P0 + dp / W : P0;
        const T_Vector N = W != 0 ? N0 + dn / W : N0;
        T_Vector unit;
        N.normalized(unit);
        // Normals that cancel (a box between two walls) have no mean: the chosen entry's stands.
        record.contactNormal = len2(unit) > 0 ? unit : N0;
    }
    record.hitOwner = a.owner[chosen];
    if (a.valid[chosen] == -1) record.matrix = a.support_turn;
    depth = a.depth[chosen];
    if (a.valid[chosen] == -1) return a.fraction[chosen] < kContactEpsilon ? -2 : -1;
    return hits_world != 0 || hits_sharp > 0 ? 2 : 1;
}
