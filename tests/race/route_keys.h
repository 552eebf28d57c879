// The keys of a route's roads in the rooms loaded, each with how far along the route it lies before
// the finish: where the route passes near itself, the passes are told apart by it.
#pragma once

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"

struct RouteKey {
  T_Vector at;
  T_Vector along;  // the road's direction from it
  double toFinish;
  vrNode* room;
};

inline std::vector<RouteKey> route_keys() {
  std::vector<RouteKey> keys;
  for (int r = 0; r < 1000; ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "room_%03d", r);
    auto* room = static_cast<vrNode*>(findObject(nullptr, name));
    const RoadList* roads = room ? room_road_list(room) : nullptr;
    for (const _Road* p = roads ? roads->first : nullptr; p; p = p->nextInChain())
      for (int32_t i = 0; p->typeMask == 0 && i + 1 < p->count(); ++i)
        keys.push_back({p->point(i), p->point(i + 1) - p->point(i),
                        p->startOffset + p->length() - (i > 0 ? p->cumulative(i - 1) : 0.0), room});
  }
  return keys;
}

// The distance between two points in the ground plane.
inline float flat_gap(const T_Vector& a, const T_Vector& b) { return std::hypot(a.x - b.x, a.y - b.y); }
