// The road network on small hand-made paths: key lists, linking at the ends, the signed distances and
// their section codes, the nearest-path passes, directions, turns, slopes, the look-ahead and the
// distance along a path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/roads/road.h"

namespace {

using Points = std::vector<T_Vector>;

_Road* path(const Points& points, uint32_t type = 0, uint32_t code = 0) {
    std::vector<float> flat;
    for (const T_Vector& p : points) flat.insert(flat.end(), {p.x, p.y, p.z});
    return new _Road(int32_t(points.size()), reinterpret_cast<const float (*)[3]>(flat.data()), type, code, 12.7);
}

T_Matrix at(float x, float y, float z = 0) {
    T_Matrix m;
    m.row[3] = T_Vector(x, y, z);
    return m;
}

}  // namespace

TEST(KeyList, SettersIgnoreIndexesOutsideTheListAndKeepTimesAsFloats) {
    Keying k;
    k.setCount(2);
    T_Matrix moved = at(5, 6, 7);
    for (int32_t bad : {-1, 2}) {
        k.setKey(bad, moved);
        k.setTime(bad, 9.0);
    }
    EXPECT_EQ(k.point(0).x, 0.0f);
    EXPECT_EQ(k.point(1).x, 0.0f);
    EXPECT_EQ(k.time(0), 0.0f);
    EXPECT_EQ(k.time(1), 0.0f);
    k.setTime(1, 0.1);
    EXPECT_EQ(k.time(1), 0.1f);
    Keying empty;
    EXPECT_EQ(empty.count(), 0);
}

TEST(RoadNetwork, PathKeysTimesLengthsAndParameter) {
    std::unique_ptr<_Road> p(path({{0, 0, 0}, {3, 4, 0}, {3, 4, 2}}, 5, 7));
    ASSERT_EQ(p->count(), 3);
    EXPECT_EQ(p->time(2), 2.0f);
    EXPECT_DOUBLE_EQ(p->cumulative(0), 5.0);
    EXPECT_DOUBLE_EQ(p->cumulative(1), 7.0);
    EXPECT_EQ(p->parameter, 12);
    EXPECT_EQ(p->typeMask, 5u);
    EXPECT_EQ(p->roadCode, 7u);
}

// Which ends meet decides the link lists; the first matching test is the only one made.
TEST(RoadNetwork, EndsCloserThanOneMetreLink) {
    struct Case {
        Points b;
        int aKind, bKind;  // road_link_kind(a, b), road_link_kind(b, a)
    } cases[] = {
        {{{0.99f, 0, 0}, {0.99f, 10, 0}}, 2, 2},     // starts meet
        {{{1.0f, 0, 0}, {1.0f, 10, 0}}, 0, 0},       // 1.0 apart: not linked
        {{{-10, 0, 0}, {0, 0.5f, 0}}, 2, 1},         // B's end at A's start
        {{{20, 10, 0}, {10, 0.2f, 0}}, 1, 1},        // ends meet
        {{{10, 0, 0.9f}, {20, 0, 0}}, 1, 2},         // A's end at B's start
        {{{0, 0, 0}, {10, 0, 0}}, 2, 2},             // both ends meet: only the first test links
    };
    for (const Case& c : cases) {
        RoadList net;
        _Road* a = path({{0, 0, 0}, {10, 0, 0}});
        _Road* b = path(c.b);
        road_network_add(net, a);
        road_network_add(net, b);
        EXPECT_EQ(road_link_kind(a, b), c.aKind) << c.b[0].x << " " << c.b[0].y;
        EXPECT_EQ(road_link_kind(b, a), c.bKind);
        EXPECT_EQ(a->startLinkCount + a->endLinkCount, c.aKind ? 1 : 0);
        EXPECT_EQ(net.first, a);
        EXPECT_EQ(a->nextInChain(), b);
        EXPECT_EQ(net.keyCount, 4);
    }
}

TEST(RoadNetwork, LinkListsKeepTenAndNoneTwice) {
    RoadList net;
    _Road* hub = path({{0, 0, 0}, {10, 0, 0}});
    road_network_add(net, hub);
    for (int i = 0; i < 12; ++i) road_network_add(net, path({{0, 0, 0}, {-10, float(i), 0}}));
    EXPECT_EQ(hub->startLinkCount, kRoadLinkSlots);
    EXPECT_FALSE(hub->addStartLink(hub->startLinks[0]));
    _Road* first = hub->startLinks[0];
    hub->removeLinks(first);
    EXPECT_EQ(hub->startLinkCount, kRoadLinkSlots - 1);
    EXPECT_EQ(road_link_kind(hub, first), 0);
    EXPECT_TRUE(hub->addStartLink(first));
    EXPECT_EQ(hub->startLinks[kRoadLinkSlots - 1], first);
}

TEST(RoadNetwork, SectionDistanceSignAndEndCodes) {
    std::unique_ptr<_Road> p(path({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    struct Case {
        T_Vector point;
        int32_t section, code;
        double distance;
    } cases[] = {
        {{5, 2, 0}, 0, 0, 2.0},       // left of travel: positive
        {{5, -3, 0}, 0, 0, -3.0},     // right: negative
        {{-4, 3, 0}, 0, -1, 5.0},     // before key 0
        {{12, -1, 0}, 0, -1, -std::sqrt(5.0)},  // past the end of section 0
        {{12, -1, 0}, 1, -2, -std::sqrt(5.0)},  // before the start of section 1 (right of it)
        {{1, 1, 0}, 2, -1, 0.0},      // no such section
        {{1, 1, 0}, -3, -1, 0.0},
    };
    for (const Case& c : cases) {
        int32_t s = c.section;
        T_Vector q;
        EXPECT_NEAR(road_section_distance(p.get(), at(c.point.x, c.point.y), s, &q), c.distance, 1e-6)
            << c.point.x << "," << c.point.y << " section " << c.section;
        EXPECT_EQ(s, c.code);
    }
    // The outer corner of the bend lies past section 0 and before section 1 at equal distance:
    // the first section keeps it.
    double d;
    T_Vector q;
    EXPECT_EQ(road_path_distance(p.get(), at(12, -2), d, &q), -1);
    EXPECT_NEAR(std::fabs(d), std::sqrt(8.0), 1e-6);
    EXPECT_EQ(q.x, 10.0f);
    EXPECT_EQ(q.y, 0.0f);
    // A two-key path answers -1 before its start and past its end.
    std::unique_ptr<_Road> two(path({{0, 0, 0}, {10, 0, 0}}));
    EXPECT_EQ(road_path_distance(two.get(), at(-3, 0), d, nullptr), -1);
    EXPECT_EQ(road_path_distance(two.get(), at(13, 0), d, nullptr), -1);
    EXPECT_EQ(road_path_distance(two.get(), at(3, 1), d, nullptr), 0);
}

// Two equal keys make a section without length: it measures as its start point, with no direction.
TEST(RoadNetwork, SectionWithoutLengthGivesNoNumberTrouble) {
    std::unique_ptr<_Road> p(path({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}}));
    int32_t s = 0;
    const double d = road_section_distance(p.get(), at(0, -3), s, nullptr);
    EXPECT_DOUBLE_EQ(d, 3.0);
    EXPECT_EQ(s, -1);
    T_Vector dir;
    road_direction_at(p.get(), dir, 0, at(0, -3));
    EXPECT_EQ(dir.x, 0.0f);
    EXPECT_EQ(dir.y, 0.0f);
    EXPECT_FALSE(std::isnan(dir.z));
    EXPECT_EQ(road_turn_angle(p.get(), at(0, 0), 0), 0.0);
    s = 0;
    EXPECT_EQ(road_distance_along(p.get(), at(5, 0), s), 0.0);
    double d2;
    EXPECT_EQ(road_path_distance(p.get(), at(5, 1), d2, nullptr), 1);
    EXPECT_DOUBLE_EQ(d2, 1.0);
    // A path built with fewer than two keys answers neutrally.
    std::unique_ptr<_Road> one(path({{1, 1, 1}}));
    EXPECT_EQ(road_path_distance(one.get(), at(0, 0), d2, nullptr), 0);
    EXPECT_EQ(d2, 1000000.0);
    s = 0;
    EXPECT_EQ(road_distance_along(one.get(), at(0, 0), s), 0.0);
    EXPECT_EQ(one->length(), 0.0);
}

TEST(RoadNetwork, NearestPathPassesByTypeMask) {
    RoadList net;
    _Road* typedFar = path({{0, 50, 0}, {10, 50, 0}}, 2);
    _Road* typedNear = path({{0, 5, 0}, {10, 5, 0}}, 4);
    road_network_add(net, typedFar);
    road_network_add(net, typedNear);
    double d;
    int32_t s;
    // A mask that matches a typed path takes it, even when another is nearer.
    EXPECT_EQ(road_find_nearest(&net, at(5, 0), d, s, nullptr, 2, nullptr), typedFar);
    EXPECT_NEAR(d, -50.0, 1e-6);
    // Only typed paths and a mask that meets none: the first path, whatever its distance.
    EXPECT_EQ(road_find_nearest(&net, at(5, 0), d, s, nullptr, 1, nullptr), typedFar);
    EXPECT_EQ(road_find_nearest(&net, at(5, 0), d, s, nullptr, 0, nullptr), typedFar);
    // An untyped path comes before the first path.
    _Road* plain = path({{0, 20, 0}, {10, 20, 0}});
    road_network_add(net, plain);
    EXPECT_EQ(road_find_nearest(&net, at(5, 0), d, s, nullptr, 0, nullptr), plain);
    EXPECT_EQ(road_find_nearest(&net, at(5, 0), d, s, nullptr, 4, nullptr), typedNear);
    // The chooser gives the mask.
    EXPECT_EQ(road_find_nearest(&net, at(5, 0), d, s, nullptr, 0, [](_Road*) { return 4u; }), typedNear);
    T_Vector q;
    EXPECT_EQ(road_find_nearest(nullptr, at(1, 2, 3), d, s, &q, 0, nullptr), nullptr);
    EXPECT_EQ(d, 100000.0);
    EXPECT_EQ(q.y, 2.0f);
    RoadList empty;
    EXPECT_EQ(road_find_nearest(&empty, at(1, 2, 3), d, s, &q, 0, nullptr), nullptr);
}

// From a path's first or last key the search goes on into the linked path when it is nearer (the
// next room's road seen from before a door).
TEST(RoadNetwork, NearestPathFollowsLinksAtBothEnds) {
    RoadList here, there;
    _Road* mine = path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    road_network_add(here, mine);
    _Road* ahead = path({{20, 0, 0}, {30, 5, 0}, {40, 5, 0}});
    _Road* behind = path({{-20, 5, 0}, {-10, 5, 0}, {0, 0, 0}});
    road_network_add(there, ahead);
    road_network_add(there, behind);
    mine->addEndLink(ahead);
    mine->addStartLink(behind);
    double d;
    int32_t s;
    EXPECT_EQ(road_find_nearest(&here, at(26, 4), d, s, nullptr, 0, nullptr), ahead);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(road_find_nearest(&here, at(-6, 5), d, s, nullptr, 0, nullptr), behind);
    EXPECT_EQ(s, 1);
    // Inside the path nothing is followed.
    EXPECT_EQ(road_find_nearest(&here, at(19, 1), d, s, nullptr, 0, nullptr), mine);
}

TEST(RoadNetwork, DirectionBlendsIntoTheNextSection) {
    RoadList net;
    _Road* p = path({{0, 0, 0}, {10, 0, 0}});
    _Road* onward = path({{10, 0, 0}, {10, 10, 0}});
    road_network_add(net, p);
    road_network_add(net, onward);
    T_Vector dir;
    road_direction_at(p, dir, 0, at(5, 0));
    EXPECT_NEAR(dir.x, 0.5, 1e-6);
    EXPECT_NEAR(dir.y, 0.5, 1e-6);
    road_direction_at(p, dir, 0, at(-5, 0));
    EXPECT_NEAR(dir.x, 1.0, 1e-6);
    road_direction_at(onward, dir, 0, at(10, 20));  // no end link: its own direction
    EXPECT_NEAR(dir.y, 1.0, 1e-6);
    road_direction_at(p, dir, 1, at(5, 0));
    EXPECT_EQ(dir.x, 0.0f);
    road_direction_at(p, dir, -1, at(5, 0));
    EXPECT_EQ(dir.x, 0.0f);
}

TEST(RoadNetwork, TurnSlopeAndDistanceAlong) {
    std::unique_ptr<_Road> p(path({{0, 0, 0}, {10, 0, 0}, {10, 10, -10}, {10, 20, -10}}));
    const double quarter = 1.5707963267948966;
    EXPECT_NEAR(road_turn_angle(p.get(), at(10, 0), 0), quarter / 10.0, 1e-6);  // left turn, at the key
    EXPECT_EQ(road_turn_angle(p.get(), at(10, 0), 2), 0.0);
    std::unique_ptr<_Road> right(path({{0, 0, 0}, {10, 0, 0}, {10, -10, 0}}));
    EXPECT_LT(road_turn_angle(right.get(), at(0, 0), 0), 0.0);
    EXPECT_NEAR(road_slope(p.get(), 1), -(quarter / 2) / (std::sqrt(200.0) + 10.0), 1e-6);
    EXPECT_EQ(road_slope(p.get(), 2), 0.0);  // the last section is never asked
    int32_t s = -2;  // past the end of section 1: decoded to 1
    EXPECT_NEAR(road_distance_along(p.get(), at(10, 5, -5), s), 10.0 + std::sqrt(50.0), 1e-5);
    EXPECT_EQ(s, 1);
    p->startOffset = 100;
    s = 0;
    EXPECT_NEAR(road_distance_along(p.get(), at(-5, 0), s), 100.0, 1e-9);
}

TEST(RoadNetwork, LookAheadFlags) {
    struct Case {
        const char* what;
        Points keys;
        int extraEnds;  // end links added at the last key
        double budget;
        uint32_t flags;
    } cases[] = {
        {"straight to an open end", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 0, 100, ROAD_AHEAD_END},
        {"budget spent before the end", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, 0, 5, 0},
        // The walk looks at the turn past the key after next, and the slope of the section beyond it.
        {"a turn", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 10, 0}, {50, 10, 0}}, 0, 15, ROAD_AHEAD_TURN},
        {"a drop", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, -5}, {40, 0, -5}, {50, 0, -5}}, 0, 15, ROAD_AHEAD_DROP},
        {"a fork", {{0, 0, 0}, {10, 0, 0}}, 2, 15, ROAD_AHEAD_FORK},
    };
    for (const Case& c : cases) {
        RoadList net;
        _Road* p = path(c.keys);
        road_network_add(net, p);
        const T_Vector end = c.keys.back();
        for (int k = 0; k < c.extraEnds; ++k)
            road_network_add(net, path({end, end + T_Vector(10, float(k) * 5 - 2.5f, 0), end + T_Vector(20, float(k) * 10 - 5, 0)}));
        double turn = 0, drop = 0, budget = c.budget;
        EXPECT_EQ(road_look_ahead(p, at(0, 0), 0, turn, drop, budget) & 0xF, c.flags) << c.what;
    }
    RoadList net;
    _Road* p = path({{0, 0, 0}, {10, 0, 0}});
    road_network_add(net, p);
    double turn = 0, drop = 0, budget = 50;
    EXPECT_EQ(road_look_ahead(p, at(0, 0), 1, turn, drop, budget), 0u);  // no section 1
    EXPECT_EQ(budget, 50.0);
}

// A ring of paths without length never spends the budget: the walk still ends.
TEST(RoadNetwork, LookAheadOverALoopWithoutLengthEnds) {
    RoadList net;
    _Road* a = path({{0, 0, 0}, {0, 0, 0}});
    _Road* b = path({{0, 0, 0}, {0, 0, 0}});
    road_network_add(net, a);
    road_network_add(net, b);
    a->addEndLink(b);
    b->addEndLink(a);
    double turn = 0, drop = 0, budget = 10;
    road_look_ahead(a, at(0, 0), 0, turn, drop, budget);
    EXPECT_EQ(budget, 10.0);
}
