// Finding sharp objects near a box, reading their records, and testing their points against the box's motion.
#include "collision/sharp_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/contact_operations.h"
#include "collision/contact_queries.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "scene/node.h"
#include "scene/node_call.h"
#include "scene/node_group.h"
#include "scene/node_test.h"

namespace {

// The search's one static area.
struct SharpSearch {
    vrNode* nodes[kMaxSharpNodes] = {};
    int count = 0;
    T_Vector centre;
    float radius = 0;
} search;

float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The values an event record really holds: as many as both its count and its stored values reach.
size_t held_values(const vrEventRecord& r) { return std::min<size_t>(r.count, r.values.size()); }

// The world matrix that places a sharp object's points: its parent group's space, when it has one.
bool placing(vrNode* node, T_Matrix& world, vrNode*& space) {
    space = nullptr;
    vrNode* parent = node->parent;
    if (!parent || parent->nodeType() != NT_GROUP) return false;
    vrNodeSpace* s = placingSpace(static_cast<vrNodeGroup*>(parent)->space);
    if (!s) return false;
    s->getWorldMatrix(world);
    space = s;
    return true;
}

T_Vector placed(const T_Vector& p, bool has_space, const T_Matrix& world) { return has_space ? p * world : p; }

// Where the path p-q (body frame) of a ball of radius h first enters the box lo-hi: the point on
// the box's face and the face's outward normal. A path that starts inside meets nothing.
bool enters_hull(const T_Vector& p, const T_Vector& q, float h, const T_Vector& lo, const T_Vector& hi, T_Vector& k,
                 T_Vector& n) {
    const float a[3] = {p.x, p.y, p.z}, b[3] = {q.x, q.y, q.z};
    const float l[3] = {lo.x - h, lo.y - h, lo.z - h}, u[3] = {hi.x + h, hi.y + h, hi.z + h};
    float t0 = 0, t1 = 1;
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (d == 0) {
            if (a[i] < l[i] || a[i] > u[i]) return false;
            continue;
        }
        float enter = (l[i] - a[i]) / d, leave = (u[i] - a[i]) / d, s = -1;
        if (enter > leave) {
            std::swap(enter, leave);
            s = 1;
        }
        if (enter > t0) {
            t0 = enter;
            axis = i;
            side = s;
        }
        t1 = std::min(t1, leave);
        if (t0 > t1) return false;
    }
    if (axis < 0) return false;
    float c[3] = {a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0, a[2] + (b[2] - a[2]) * t0};
    float m[3] = {0, 0, 0};
    m[axis] = side;
    c[axis] -= side * h;
    k = T_Vector(c[0], c[1], c[2]);
    n = T_Vector(m[0], m[1], m[2]);
    return true;
}

// The contact of a sharp point's path with the box: its own geometry at detail 3 (or, when that
// answers nothing, the box its collision points span), else its bounding ball. k and n: the
// contact point and normal.
bool touches_box(const T_Vector& p, const T_Vector& q, float h, bool sphere, BoxView& box, T_Vector& k, T_Vector& n) {
    if (box.box_mode == BOX_DETAIL_POINTS) {
        vrCollision rec;
        rec.user = 0;
        const uint32_t hit = sphere ? SphereContactInWorld(box.node, h, p, q, rec) & HIT_CONTACT
                                    : WalkTreeForContact1(box.node, p, q, rec);
        if (hit) {
            k = rec.contactPoint;
            n = rec.contactNormal;
            return true;
        }
        if (!box.hull_box || !enters_hull(p * box.inv_matrix, q * box.inv_matrix, sphere ? h : 0, box.hull_lo,
                                          box.hull_hi, k, n))
            return false;
        k = k * box.matrix;
        n = carm::turn(box.matrix, n);
        return true;
    }
    vrTestSurface ball;
    ball.shape = SHAPE_BALL;
    ball.centre = box.collision_offset * box.matrix;
    ball.radius = box.extent[2];
    k = p;
    n = q;
    return collideNodeGeometry(ball, sphere ? QUERY_SPHERE : 0, k, n, h) != 0;
}

int try_sharp(const T_Vector& p, const T_Vector& q, float h, bool sphere, ContactArr& a, BoxView& box) {
    T_Vector k, n;
    const bool hit = touches_box(p, q, h, sphere, box, k, n);
    // A full array takes no more: the gathering stops quietly (the last entry stays free).
    if (a.full()) return 0;
    const int e = a.cnt;
    a.valid[e] = hit ? 1 : 0;
    a.fraction[e] = 1.0f;
    if (!hit) return 0;
    a.fraction[e] = 0;
    a.point[e] = k;
    a.normal[e] = -n;
    a.owner[e] = 0;
    const T_Vector ref = sphere ? k + n * h : k;
    a.depth[e] = dot(ref - q, n);
    const float L = dot(q - p, q - p);
    const float E = dot(ref - p, ref - p);
    if (E <= L && L >= 0.00001f) a.fraction[e] = std::sqrt(std::min(1.0f, E / L));
    ++a.cnt;
    return 1;
}

// What makes a node a sharp object whatever its state: an event named "sharp..." of points with
// its reach as its first value (without it, it is not collected).
bool is_sharp_object(vrNode* node) {
    if (node->nodeType() != NT_EVENT) return false;
    if (!node->name() || std::strncmp(node->name(), "sharp", 5) != 0) return false;
    auto* e = static_cast<vrNodeEvent*>(node);
    if (e->kind() != SHAPE_FENCE || e->surface.points.empty() || held_values(e->parameters) < 1) return false;
    // A node marked to go, or one inside a marked group, is deleted by the very visit that finds it:
    // it must not be handed back.
    for (const vrNode* n = node; n; n = n->parent)
        if (n->flags & NODE_DELETE_AFTER_VISIT) return false;
    return true;
}

// A sharp object that is shown and whose first point is within the search's radius and its reach
// joins the search's list.
void take_if_near(vrNode* node) {
    if (node->hidden()) return;
    auto* e = static_cast<vrNodeEvent*>(node);
    const float reach = as_float(e->parameters.values[0]);
    T_Matrix world;
    vrNode* space;
    const bool has_space = placing(node, world, space);
    const T_Vector first = placed(e->surface.points[0], has_space, world);
    if (!((first - search.centre).length() <= double(search.radius) + reach)) return;
    search.nodes[search.count++] = node;
}

// The sharp objects near a box in a step: its room is searched once for them while the box keeps
// its start rooms, and their state and reach asked again each time.
vrNode** find_near_box(BoxView& box, const T_Vector& centre, float radius, int& count) {
    bool known = false;
    std::vector<vrNode*>* kept = box.kept_sharp_nodes(known);
    if (!kept) return FindSharpNodes(box.space, centre, radius, count);
    if (!known && box.space) {
        box.space->visit([kept](vrNode* node) {
            if (is_sharp_object(node)) kept->push_back(node);
            return 0;
        });
    }
    search.count = 0;
    search.centre = centre;
    search.radius = radius;
    for (vrNode* node : *kept) {
        if (search.count >= kMaxSharpNodes) break;
        take_if_near(node);
    }
    count = search.count;
    return search.nodes;
}

}  // namespace

int SharpNodeVisit(vrNode* node) {
    if (search.count < kMaxSharpNodes && is_sharp_object(node)) take_if_near(node);
    return 0;
}

vrNode** FindSharpNodes(vrNode* root, const T_Vector& centre, float radius, int& count) {
    search.count = 0;
    search.centre = centre;
    search.radius = radius;
    if (root) root->visit(SharpNodeVisit);
    count = search.count;
    return search.nodes;
}

int GetSharpNodeData(vrNode* node, const T_Vector*& points, uint32_t& first_word, double& sphere_radius,
                     const uint32_t*& extra_values, int& extra_count, vrNode*& space) {
    if (!node || node->nodeType() != NT_EVENT) return -1;
    auto* e = static_cast<vrNodeEvent*>(node);
    if (e->kind() != SHAPE_FENCE) return -1;
    points = e->surface.points.data();
    first_word = e->parameters.word0;
    sphere_radius = e->parameters.word1 / 100.0;
    const size_t held = held_values(e->parameters);
    extra_count = held > 1 ? int(held - 1) : 0;
    extra_values = extra_count ? &e->parameters.values[1] : nullptr;
    T_Matrix world;
    placing(node, world, space);
    return int(e->surface.points.size());
}

int TrySharpPoint(const T_Vector& p, const T_Vector& q, ContactArr& array, BoxView& box) {
    return try_sharp(p, q, 0.0f, false, array, box);
}

int TrySharpSphere(const T_Vector& p, const T_Vector& q, float h, ContactArr& array, BoxView& box) {
    return try_sharp(p, q, h, true, array, box);
}

int SharpCollision(BoxView& box, const T_Matrix& M, ContactArr& array) {
    const float R = car_frame_step() * box.state_speed + box.radius + 2.0f;
    int found = 0;
    vrNode** nodes = find_near_box(box, M.row[3], R, found);
    if (found == 0) return 0;
    // The step's motion, and its inverse: a sharp point's path relative to the box before the step.
    const T_Matrix T = box.inv_matrix * M;
    T_Matrix U;
    T_Matrix::invert(U, T);
    const T_Vector X = box.matrix.row[3];
    int total = 0, hinges = 0;
    // The list is static: a copy, since the hinge record and the box's own queries may search again.
    vrNode* sharp[kMaxSharpNodes];
    std::memcpy(sharp, nodes, sizeof(vrNode*) * size_t(found));
    for (int s = 0; s < found && !array.full(); ++s) {
        const T_Vector* points;
        uint32_t first_word;
        double h;
        const uint32_t* extra;
        int extra_count;
        vrNode* space;
        const int n = GetSharpNodeData(sharp[s], points, first_word, h, extra, extra_count, space);
        T_Matrix world;
        if (space) static_cast<vrNodeSpace*>(space)->getWorldMatrix(world);
        // A hinged object lying down is met no more, however it came to lie: knocked over here
        // (its geometry is hidden then too) or placed so by another station's record.
        if (extra_count > 0 && space && is_hinge_tag(extra[0]) && world.row[2].z < kHingedUpright)
            continue;
        for (int i = 0; i < n && !array.full(); ++i) {
            const T_Vector p = placed(points[i], space != nullptr, world);
            if (dot(p - X, p - X) + float(h * h) > R * R) continue;
            const T_Vector q = p * U;
            const int hit = first_word == 0 ? TrySharpPoint(p, q, array, box)
                                            : TrySharpSphere(p, q, float(h), array, box);
            if (!hit) continue;
            if (extra_count > 0 && space) {
                const uint32_t tag = extra[0];
                hinges += box.record_hinge_hit(hinge_tag_low(tag), hinge_tag_high(tag), 1, space, sharp[s],
                                               array.point[array.cnt - 1]);
            } else {
                box.contact_flags |= BOX_CONTACT_HINGE;
            }
            total += hit;
        }
    }
    return hinges ? -total : total;
}
