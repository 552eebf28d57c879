// The rooms' road networks: paths made from "way" events as a room loads, and linked or unlinked
// through the doors as rooms and world parts come and go.
#include "scene/roads/room_roads.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/diagnostics.h"
#include "scene/node_factory.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/scene_appl.h"

namespace {

vrNodeRoom* as_room(vrNode* node) {
    return node && node->nodeType() == NT_ROOM ? static_cast<vrNodeRoom*>(node) : nullptr;
}

RoadList* paths_of(vrNode* node) {
    vrNodeRoom* room = as_room(node);
    return room && room->roads && room->roads->paths.first ? &room->roads->paths : nullptr;
}

double distance_between(const T_Vector& a, const T_Vector& b) {
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Where another path meets this one: 2 at this path's start, 1 at its end, 0 nowhere; the start is tried first.
int meeting_end(const _Road* path, const _Road* other) {
    const T_Vector &s = path->point(0), &e = path->point(path->count() - 1);
    const T_Vector &os = other->point(0), &oe = other->point(other->count() - 1);
    if (distance_between(s, os) < kRoadLinkReach || distance_between(s, oe) < kRoadLinkReach) return 2;
    if (distance_between(e, oe) < kRoadLinkReach || distance_between(e, os) < kRoadLinkReach) return 1;
    return 0;
}

bool has_room(const _Road* path, int end, const _Road* other) {
    if (road_link_kind(path, other)) return true;
    return (end == 2 ? path->startLinkCount : path->endLinkCount) < kRoadLinkSlots;
}

void add(_Road* path, int end, _Road* other) {
    if (end == 2) path->addStartLink(other);
    else path->addEndLink(other);
}

// Links two paths of neighbouring rooms both ways, or not at all: a link that one of them has no
// slot left for is dropped on both sides, so that unlinking one side always finds the other.
void link_through_door(_Road* p, _Road* q) {
    if (p->count() < 1 || q->count() < 1) return;
    const int pe = meeting_end(p, q), qe = meeting_end(q, p);
    if (!pe || !qe || !has_room(p, pe, q) || !has_room(q, qe, p)) return;
    if (road_link_kind(p, q) || road_link_kind(q, p)) return;
    add(p, pe, q);
    add(q, qe, p);
}

void link_room(vrNode* room) {
    if (vrNodeRoom* r = as_room(room)) r->linkRoadPaths();
}

void unlink_room(vrNode* room) { unlink_room_roads(room); }

bool all_finite(const std::vector<T_Vector>& points) {
    for (const T_Vector& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

}  // namespace

void vrNodeRoom::linkRoadPaths() {
    RoadList* mine = paths_of(this);
    if (!mine) return;
    visit([&](vrNode* node) {
        if (node->nodeType() != NT_DOOR) return 0;
        vrNode* behind = static_cast<vrNodeDoor*>(node)->roomBehind;
        RoadList* theirs = behind != this ? paths_of(behind) : nullptr;
        if (!theirs) return 0;
        for (_Road* p = mine->first; p; p = p->nextInChain())
            for (_Road* q = theirs->first; q; q = q->nextInChain()) link_through_door(p, q);
        return 0;
    });
}

RoadList* room_road_list(vrNode* node) { return node ? paths_of(node->getRoot()) : nullptr; }

bool take_way_node(vrNodeParent* container, vrNode* child) {
    if (!child || child->nodeType() != NT_EVENT || !child->name() || std::strncmp(child->name(), "way", 3) != 0)
        return false;
    auto* event = static_cast<vrNodeEvent*>(child);
    if (event->kind() != 7) return false;
    vrNodeRoom* room = as_room(container ? static_cast<vrNode*>(container)->getRoot() : nullptr);
    if (!room) {
        char text[96];
        std::snprintf(text, sizeof text, "Road(%.31s) must be placed in room", child->name());
        internal_error(text);
    }
    if (!room->roads) room->roads = std::make_unique<RoomRoads>();
    room->roads->wayNodes.emplace_back(child);

    const std::vector<T_Vector>& points = event->surface.points;
    const int32_t count = event->surface.count;
    char text[96];
    if (count < 2 || size_t(count) != points.size()) {
        std::snprintf(text, sizeof text, "Road(%.31s) needs two key points or more, it has", child->name());
        warn_log_count(text, count);
        return true;
    }
    if (!all_finite(points)) {
        std::snprintf(text, sizeof text, "Road(%.31s) has a key point that is not a number", child->name());
        warn_log_count(text, count);
        return true;
    }
    std::vector<float> flat(points.size() * 3);
    for (size_t i = 0; i < points.size(); ++i) {
        flat[i * 3] = points[i].x;
        flat[i * 3 + 1] = points[i].y;
        flat[i * 3 + 2] = points[i].z;
    }
    const double parameter = event->parameters.firstFloat(10.0f);
    road_network_add(room->roads->paths,
                     new _Road(count, reinterpret_cast<const float (*)[3]>(flat.data()), event->parameters.word0,
                               event->parameters.word1, std::isfinite(parameter) ? parameter : 10.0));
    return true;
}

void unlink_room_roads(vrNode* room) {
    RoadList* mine = paths_of(room);
    if (!mine) return;
    for (_Road* q = mine->first; q; q = q->nextInChain()) {
        for (_Road* const* links : {q->startLinks, q->endLinks}) {
            const int32_t count = links == q->startLinks ? q->startLinkCount : q->endLinkCount;
            // Copied: removing changes the list being read.
            _Road* others[kRoadLinkSlots];
            std::copy(links, links + count, others);
            for (int32_t k = 0; k < count; ++k)
                if (others[k]->list != mine) {
                    others[k]->removeLinks(q);
                    q->removeLinks(others[k]);
                }
        }
    }
}

void install_road_network() {
    // Once: a hook that a test puts in its place stays until it gives the old one back.
    static const bool hooked = (setChildListHook(take_way_node), true);
    (void)hooked;
    add_room_setup(link_room);
    add_room_teardown(unlink_room);
}
