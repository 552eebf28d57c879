// The road network: building and linking the paths, and the distance, direction and look-ahead queries.
#include "scene/roads/road.h"

#include <algorithm>
#include <cmath>

namespace {

// The queries measure in double precision on the paths' float key points.
struct V {
    double x = 0, y = 0, z = 0;
    V() = default;
    V(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit V(const T_Vector& v) : x(v.x), y(v.y), z(v.z) {}
    V operator+(const V& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const { return std::sqrt(dot(*this)); }
    // The unit vector, or zero for a vector without length.
    V unit() const {
        const double l = length();
        return l > 0 ? *this * (1.0 / l) : V();
    }
    T_Vector vec() const { return T_Vector(float(x), float(y), float(z)); }
};

double gap(const T_Vector& a, const T_Vector& b) { return (V(a) - V(b)).length(); }

// A path with typeMask 0 is untyped and fits every mask.
bool shares(const _Road* path, uint32_t mask) { return path->typeMask == 0 || (path->typeMask & mask) != 0; }

// The link a search follows from an end: the first untyped or matching one, else the last.
_Road* link_to_follow(_Road* const* links, int32_t count, uint32_t mask) {
    for (int32_t k = 0; k < count; ++k)
        if (shares(links[k], mask)) return links[k];
    // With no fitting link the walk still goes on, along the last one; null means the end has no
    // links at all.
    return count > 0 ? links[count - 1] : nullptr;
}

// Refuses a null path, a full table and a path already linked, so each table holds distinct,
// non-null entries packed at the front.
bool add_link(_Road* (&links)[kRoadLinkSlots], int32_t& count, _Road* other) {
    if (!other || count >= kRoadLinkSlots) return false;
    for (int32_t k = 0; k < count; ++k)
        if (links[k] == other) return false;
    links[count++] = other;
    return true;
}

// Closes the gap while keeping the order of the other links, which matters because searches take
// the first fitting one; freed slots are set to null.
void remove_link(_Road* (&links)[kRoadLinkSlots], int32_t& count, const _Road* other) {
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k)
        if (links[k] != other) links[kept++] = links[k];
    for (int32_t k = kept; k < count; ++k) links[k] = nullptr;
    count = kept;
}

// Links a listed path A with a new path B at the first pair of ends that meet.
void link_paths(_Road* a, _Road* b) {
    const int32_t na = a->count(), nb = b->count();
    if (na < 1 || nb < 1) return;
    const T_Vector &as = a->point(0), &ae = a->point(na - 1), &bs = b->point(0), &be = b->point(nb - 1);
    // The first pair that meets wins, so two paths that touch at both ends, as in a loop, are
    // linked only once. Each branch records the link on both paths, in the table of the end that
    // touches.
    if (gap(as, bs) < kRoadLinkReach) {
        a->addStartLink(b);
        b->addStartLink(a);
    } else if (gap(as, be) < kRoadLinkReach) {
        a->addStartLink(b);
        b->addEndLink(a);
    } else if (gap(ae, be) < kRoadLinkReach) {
        a->addEndLink(b);
        b->addEndLink(a);
    } else if (gap(ae, bs) < kRoadLinkReach) {
        a->addEndLink(b);
        b->addStartLink(a);
    }
}

}  // namespace

// A null point array gives an empty path. The parameter is clamped before the cast because
// converting a double outside the int32 range is undefined.
_Road::_Road(int32_t count, const float (*points)[3], uint32_t typeMask_, uint32_t roadCode_, double parameter_)
    : typeMask(typeMask_), roadCode(roadCode_), parameter(int32_t(std::clamp(parameter_, -2.0e9, 2.0e9))) {
    if (!points) count = 0;
    setCount(count);
    for (int32_t i = 0; i < this->count(); ++i) {
        T_Matrix key;
        key.row[3] = T_Vector(points[i][0], points[i][1], points[i][2]);
        setKey(i, key);
        setTime(i, double(i));
    }
    if (this->count() >= 2) {
        // Entry i - 1 is the length along the path from key 0 to key i: keys at 0, 3 and 7 on a
        // line give 3 and 7.
        lengths_ = std::make_unique<double[]>(size_t(this->count() - 1));
        double sum = 0.0;
        for (int32_t i = 1; i < this->count(); ++i) {
            sum += gap(point(i), point(i - 1));
            lengths_[size_t(i - 1)] = sum;
        }
    }
}

bool _Road::addStartLink(_Road* other) { return add_link(startLinks, startLinkCount, other); }
bool _Road::addEndLink(_Road* other) { return add_link(endLinks, endLinkCount, other); }

// Clears only this path's side; the other path keeps its own links back to this one.
void _Road::removeLinks(const _Road* other) {
    remove_link(startLinks, startLinkCount, other);
    remove_link(endLinks, endLinkCount, other);
}

// The list owns its paths, so they must come from new. The next pointer is read before the delete,
// which destroys it.
RoadList::~RoadList() {
    for (_Road* path = first; path;) {
        _Road* following = path->nextInChain();
        delete path;
        path = following;
    }
}

// Hands the path over to the network, which deletes it in the end. The key total kept here also
// bounds the walk in road_look_ahead.
void road_network_add(RoadList& network, _Road* path) {
    if (!path) return;
    path->list = &network;
    network.keyCount += path->count();
    if (!network.first) {
        network.first = network.last = path;
        return;
    }
    // Linking runs before the path joins the chain, so it is never compared with itself.
    for (_Road* a = network.first; a; a = a->nextInChain()) link_paths(a, path);
    path->linkAfter(network.last);
    network.last = path;
}

// Returns 2 for a link at the start of path, 1 for one at its end, 0 for none; a path linked at
// both ends reports 2.
int road_link_kind(const _Road* path, const _Road* other) {
    for (int32_t k = 0; k < path->startLinkCount; ++k)
        if (path->startLinks[k] == other) return 2;
    for (int32_t k = 0; k < path->endLinkCount; ++k)
        if (path->endLinks[k] == other) return 1;
    return 0;
}

// Projects the pose onto section i. If the foot falls outside the section, the nearer end key is
// used and section becomes -1 - i, so 2 turns into -3 and the same formula turns it back.
double road_section_distance(const _Road* path, const T_Matrix& pose, int32_t& section, T_Vector* nearest) {
    const int32_t i = section;
    // Here nearest is left unwritten, and -1 is also what section 0 gives when its foot is
    // outside.
    if (i < 0 || i >= path->count() - 1) {
        section = -1;
        return 0.0;
    }
    const V a(path->point(i)), b(path->point(i + 1)), p(pose.row[3]);
    const V ab = b - a, ap = p - a;
    const double len = ab.length();
    V at;
    if (!(len > 0.0)) {
        // Two equal keys: the section is its start point and has no direction to measure a side by.
        at = a;
        section = -1 - i;
    } else {
        // The length along the section to the foot of the perpendicular: from (0,0,0) to (10,0,0),
        // a pose at (4,3,0) gives 4, and one at (12,3,0) gives 12, past the end.
        const double s = ap.dot(ab * (1.0 / len));
        if (s < 0.0) {
            at = a;
            section = -1 - i;
        } else if (s > len) {
            at = b;
            section = -1 - i;
        } else {
            at = a + ab * (s / len);
        }
    }
    double distance = (p - at).length();
    // The size is the full 3D distance, but the side is judged in the x-y plane alone. For a
    // section along +x, a pose at y = 3 gives 3 and one at y = -3 gives -3.
    if (ab.x * ap.y - ab.y * ap.x < 0.0) distance = -distance;
    if (nearest) *nearest = at.vec();
    return distance;
}

int32_t road_path_distance(const _Road* path, const T_Matrix& pose, double& distance, T_Vector* nearest) {
    // A path with fewer than two keys has no section to measure, so it reports this distance,
    // index 0 and the pose itself as the nearest point.
    double best = 1000000.0;
    int32_t index = 0;
    T_Vector at = pose.row[3];
    for (int32_t i = 0; i + 1 < path->count(); ++i) {
        int32_t section = i;
        T_Vector q;
        const double d = road_section_distance(path, pose, section, &q);
        // Sizes are compared without the sign that marks the side. On a tie, as at a corner key
        // shared by two sections, the earlier section stays.
        if (std::fabs(d) < std::fabs(best)) {
            best = d;
            index = section;
            at = q;
        }
    }
    distance = best;
    if (nearest) *nearest = at;
    return index;
}

_Road* road_find_nearest(const RoadList* network, const T_Matrix& pose, double& distance, int32_t& section,
                         T_Vector* nearest, uint32_t mask, RoadMaskChooser chooser) {
    distance = 100000.0;
    section = 0;
    if (nearest) *nearest = pose.row[3];
    if (!network || !network->first) return nullptr;
    // The chooser's answer replaces the caller's mask, for the search as well as for the links
    // followed later.
    if (chooser) mask = chooser(network->first);

    _Road* found = nullptr;
    // With whatever set, the path is taken even if it is farther than the starting limit of
    // 100000.
    auto measure = [&](_Road* path, bool whatever) {
        double d;
        T_Vector q;
        const int32_t s = road_path_distance(path, pose, d, &q);
        if (whatever || std::fabs(d) < std::fabs(distance)) {
            found = path;
            distance = d;
            section = s;
            if (nearest) *nearest = q;
        }
    };
    // Three passes, each run only if the one before found nothing: paths matching the mask, then
    // untyped ones, then the first path at any distance. After them found is never null.
    for (_Road* p = network->first; p; p = p->nextInChain())
        if (p->typeMask & mask) measure(p, false);
    if (!found)
        for (_Road* p = network->first; p; p = p->nextInChain())
            if (p->typeMask == 0) measure(p, false);
    if (!found) measure(network->first, true);

    // Past an end of the path found, the road goes on along its links (into the next room through a
    // door); each step must come strictly nearer, so the walk ends.
    const V p(pose.row[3]);
    for (;;) {
        const int32_t n = found->count();
        if (n < 2 || section >= 0) break;
        // A two-key path has one section, so -1 can mean either end; comparing the distances to
        // its two keys tells which. On longer paths the last section has its own value: with 5
        // keys it is section 3, reported as -4, or -(n - 1).
        const bool nearerFirst = (p - V(found->point(0))).length() <= (p - V(found->point(1))).length();
        const bool nearerLast = (p - V(found->point(n - 1))).length() < (p - V(found->point(n - 2))).length();
        _Road* next = nullptr;
        if (section == -1 && (n > 2 || nearerFirst))
            next = link_to_follow(found->startLinks, found->startLinkCount, mask);
        else if (section == -(n - 1) && nearerLast)
            next = link_to_follow(found->endLinks, found->endLinkCount, mask);
        if (!next) break;
        double d;
        // Measured without nearest, so that a refused step leaves the caller's point on the path
        // found; it is filled below once the step is accepted.
        const int32_t s = road_path_distance(next, pose, d, nullptr);
        if (!(std::fabs(d) < std::fabs(distance))) break;
        found = next;
        distance = d;
        section = s;
        if (nearest) road_path_distance(next, pose, d, nearest);
    }
    return found;
}

// Blends the direction of section i into that of the next one by how far the pose has come: 3
// along a section of 10 gives 0.7 of this and 0.3 of the next. The result isn't normalised, so it
// is shorter than 1 in a bend, and it is zero for a bad index or an empty section.
T_Vector& road_direction_at(const _Road* path, T_Vector& direction, int32_t i, const T_Matrix& pose) {
    direction = T_Vector();
    if (i < 0 || i + 2 > path->count()) return direction;
    const V d1 = V(path->point(i + 1)) - V(path->point(i));
    const double l1 = d1.length();
    if (!(l1 > 0.0)) return direction;
    const V u1 = d1 * (1.0 / l1);
    V u2;
    if (i + 2 < path->count()) {
        u2 = (V(path->point(i + 2)) - V(path->point(i + 1))).unit();
    } else {
        // On the last section the next direction comes from the first end link with exactly the
        // same typeMask; without one, or if it has under two keys, the section's own direction is
        // returned.
        const _Road* onward = nullptr;
        for (int32_t k = 0; k < path->endLinkCount && !onward; ++k)
            if (path->endLinks[k]->typeMask == path->typeMask) onward = path->endLinks[k];
        if (!onward || onward->count() < 2) {
            direction = u1.vec();
            return direction;
        }
        u2 = (V(onward->point(1)) - V(onward->point(0))).unit();
    }
    const double f = std::clamp((V(pose.row[3]) - V(path->point(i))).dot(u1) / l1, 0.0, 1.0);
    direction = (u1 * (1.0 - f) + u2 * f).vec();
    return direction;
}

// The horizontal angle between sections i and i + 1, positive when y lies to the left of x and the
// road bends left, divided by the distance to their shared key plus 10. A right angle 10 away
// gives 1.571 / 20, about 0.079, so near bends weigh more.
double road_turn_angle(const _Road* path, const T_Matrix& pose, int32_t i) {
    if (i < 0 || i > path->count() - 3) return 0.0;
    V d1 = V(path->point(i + 1)) - V(path->point(i)), d2 = V(path->point(i + 2)) - V(path->point(i + 1));
    d1.z = d2.z = 0.0;
    d1 = d1.unit();
    d2 = d2.unit();
    // A section without horizontal length turns nowhere.
    if (d1.dot(d1) == 0.0 || d2.dot(d2) == 0.0) return 0.0;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    double angle = std::acos(std::clamp(d1.dot(d2), -1.0, 1.0));
    if (d1.x * d2.y - d1.y * d2.x < 0.0) angle = -angle;
    return angle / ((V(pose.row[3]) - V(path->point(i + 1))).length() + 10.0);
}

// The climb angle over the section's length plus 10, negative downhill: falling 5 over a length of
// 10 gives -0.524 / 20, about -0.026.
double road_slope(const _Road* path, int32_t i) {
    if (i < 0 || i > path->count() - 3) return 0.0;
    const V d = V(path->point(i + 1)) - V(path->point(i));
    return std::asin(std::clamp(d.unit().z, -1.0, 1.0)) / (d.length() + 10.0);
}

// Walks key by key from the pose until the budget, a length, is spent. The incoming turn and drop
// are thresholds: only stronger values replace them and raise their flags. A bad index leaves all
// three unchanged.
uint32_t road_look_ahead(const _Road* path, const T_Matrix& pose, int32_t i, double& turn, double& drop,
                         double& budget) {
    if (i < 0 || i > path->count() - 2) return 0;
    uint32_t flags = 0;
    int32_t k = i + 1;
    V prev(pose.row[3]);
    double atTurn = budget, atDrop = budget;
    // A loop of paths without length never uses up the budget: the walk takes at most as many
    // steps as the networks it enters hold keys.
    constexpr int kSeenLists = 8;
    const RoadList* seen[kSeenLists] = {path->list};
    int seenCount = 1;
    int64_t steps = path->list ? path->list->keyCount : path->count();
    const _Road* current = path;
    T_Matrix at;
    while (budget > 0.0 && steps-- > 0) {
        const V key(current->point(k));
        budget -= (key - prev).length();
        prev = key;
        if (++k >= current->count()) {
            if (current->endLinkCount == 0) {
                flags |= ROAD_AHEAD_END;
                break;
            }
            if (current->endLinkCount > 1) flags |= ROAD_AHEAD_FORK;
            const _Road* onward = current->endLinks[0];
            // An untyped link is preferred as the way on; otherwise the first link is followed.
            for (int32_t n = 0; n < current->endLinkCount; ++n)
                if (current->endLinks[n]->typeMask == 0) {
                    onward = current->endLinks[n];
                    break;
                }
            if (onward->count() < 2) {
                flags |= ROAD_AHEAD_END;
                break;
            }
            // Each newly entered network adds its keys to the step limit once; counting it again
            // on return would let a loop extend its own limit.
            if (onward->list != current->list && seenCount < kSeenLists &&
                std::find(seen, seen + seenCount, onward->list) == seen + seenCount) {
                seen[seenCount++] = onward->list;
                steps += onward->list ? onward->list->keyCount : onward->count();
            }
            current = onward;
            k = 0;
        }
        at.row[3] = key.vec();
        const double t = road_turn_angle(current, at, k);
        if (std::fabs(t) > std::fabs(turn)) {
            turn = t;
            flags |= ROAD_AHEAD_TURN;
            atTurn = budget;
        }
        const double s = road_slope(current, k);
        // Only descents count: s is negative downhill, so a climb never passes this test, and drop
        // keeps the negative value.
        if (-s > std::fabs(drop)) {
            drop = s;
            flags |= ROAD_AHEAD_DROP;
            atDrop = budget;
        }
    }
    // What was left at the strongest turn or drop, whichever came later: from 100, a turn met
    // after 30 and a drop after 50 leave 70 and 50, so 50 is returned. If neither was found, the
    // budget comes back as it was given.
    budget = std::min(atTurn, atDrop);
    return flags;
}

// Accepts the negative sections of the distance queries and rewrites them for the caller as plain
// indexes. With startOffset 100 and keys at 0, 3 and 7, a pose 2 past key 1 in section 1 gives 100
// + 3 + 2 = 105.
double road_distance_along(const _Road* path, const T_Matrix& pose, int32_t& section) {
    if (section < 0) section = -1 - section;
    const int32_t i = section;
    double result = path->startOffset;
    // A section past the last, which includes any section of a path with under two keys, yields
    // the start offset alone.
    if (i > path->count() - 2) return result;
    if (i > 0) result += path->cumulative(i - 1);
    const V a(path->point(i)), b(path->point(i + 1));
    const double len = (b - a).length();
    // The clamp keeps a pose outside the section at its nearer end, so the result never leaves the
    // section's own stretch.
    if (len > 0.0) result += std::clamp((V(pose.row[3]) - a).dot((b - a) * (1.0 / len)), 0.0, len);
    return result;
}
