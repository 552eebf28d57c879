// The road network: key-point paths laid along a room's roads, their links at the ends, and the
// queries the computer-driven trucks and the race rules steer and count by.
//
// The paths live here, in the scene layer, and not with the world effects: a room owns its paths and
// links them through its doors as it is set up, and the trucks (a layer below the world effects)
// ask them every frame, so the plain path data and its queries sit with the rooms that hold them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/element.h"
#include "scene/roads/keying.h"

class _Road;
struct RoadList;

constexpr int kRoadLinkSlots = 10;
// Ends closer than this are one junction.
constexpr double kRoadLinkReach = 1.0;

// Flags of the look-ahead.
constexpr uint32_t ROAD_AHEAD_TURN = 1;
constexpr uint32_t ROAD_AHEAD_DROP = 2;
constexpr uint32_t ROAD_AHEAD_FORK = 4;
constexpr uint32_t ROAD_AHEAD_END = 8;

class _Road : public Element, public Keying {
public:
    // count keys at the given points (three floats each); key i's time is i. A path needs two keys to
    // have a section: with fewer it answers every query with its neutral value.
    _Road(int32_t count, const float (*points)[3], uint32_t typeMask, uint32_t roadCode, double parameter);
    ~_Road() override = default;

    // The next path of the network's list, or null.
    _Road* nextInChain() const { return static_cast<_Road*>(next); }
    // Length along the path from key 0 to key j + 1 (j within 0..count-2).
    double cumulative(int32_t j) const { return lengths_[size_t(j)]; }
    // The whole length (0 with fewer than two keys).
    double length() const { return count() >= 2 ? lengths_[size_t(count() - 2)] : 0.0; }

    // Adds a link at the start (or end); false when the other is already there or the ten slots are full.
    bool addStartLink(_Road* other);
    bool addEndLink(_Road* other);
    // Takes the other out of both link lists, keeping the order of the rest.
    void removeLinks(const _Road* other);

    double startOffset = 0.0;
    uint32_t typeMask = 0;
    uint32_t roadCode = 0;
    int32_t parameter = 10;
    uint32_t walkMark = 0;
    int32_t startLinkCount = 0;
    int32_t endLinkCount = 0;
    _Road* startLinks[kRoadLinkSlots] = {};
    _Road* endLinks[kRoadLinkSlots] = {};
    RoadList* list = nullptr;  // the network that holds it, set when added

private:
    std::unique_ptr<double[]> lengths_;
};

// One room's network: its paths in the order they were added, owned. Freeing it frees the paths,
// never the paths of other rooms that they link to.
struct RoadList {
    RoadList() = default;
    RoadList(const RoadList&) = delete;
    RoadList& operator=(const RoadList&) = delete;
    ~RoadList();

    _Road* first = nullptr;
    _Road* last = nullptr;
    int64_t keyCount = 0;  // keys of every path, the bound of a walk along the network
};

// Adds a path at the end of the list, linking it with every listed path whose ends meet its own.
void road_network_add(RoadList& network, _Road* path);
// 2 when other is among the path's start links, 1 among its end links, else 0.
int road_link_kind(const _Road* path, const _Road* other);

// Signed distance (left of the direction of travel positive) from the pose's position to section i;
// the index becomes -1 - i when the nearest point is an end of the section, -1 for a section that
// does not exist (result 0). A section whose two keys are one point is measured as that point.
double road_section_distance(const _Road* path, const T_Matrix& pose, int32_t& section, T_Vector* nearest);
// The nearest section of one path (encoded as above), its signed distance and nearest point.
int32_t road_path_distance(const _Road* path, const T_Matrix& pose, double& distance, T_Vector* nearest);

// The path that chooses the type mask for a search (given the network's first path).
using RoadMaskChooser = uint32_t (*)(_Road* first);
// The nearest path of a network: typed paths sharing a bit with the mask, else untyped ones, else the
// first path; from a path's first (last) key the search goes on along its start (end) links while
// they come nearer. Null for an empty or missing network.
_Road* road_find_nearest(const RoadList* network, const T_Matrix& pose, double& distance, int32_t& section,
                         T_Vector* nearest, uint32_t mask, RoadMaskChooser chooser);

// The road direction at the pose's position on section i, blended into the next section; the zero
// vector for a section that does not exist or has no length.
T_Vector& road_direction_at(const _Road* path, T_Vector& direction, int32_t section, const T_Matrix& pose);
// The horizontal turn at key i + 1 over (distance to that key + 10); 0 outside 0..count-3.
double road_turn_angle(const _Road* path, const T_Matrix& pose, int32_t i);
// The slope of section i over (its length + 10), downhill negative; 0 outside 0..count-3.
double road_slope(const _Road* path, int32_t i);
// Walks the keys ahead while the budget lasts, keeping the largest turn and the steepest drop, and
// reports what it met (ROAD_AHEAD_*); the budget out is what was left at the farther finding.
uint32_t road_look_ahead(const _Road* path, const T_Matrix& pose, int32_t section, double& turn, double& drop,
                         double& budget);
// How far along the path (start offset included) the pose's position lies, measured on section i.
double road_distance_along(const _Road* path, const T_Matrix& pose, int32_t& section);
