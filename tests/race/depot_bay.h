// A driver's bay in the depot of the race being played: the road typed with the driver's bit that
// leaves the finish room, followed through the doors to its last piece where the bay lies beyond
// the finish room.
#pragma once

#include <cmath>

#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "scene/node.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"

// The last piece of the slot's bay road (its far end is the bay's end), or null.
inline const _Road* depot_bay(int slot) {
  const RoadList* finish = room_road_list(static_cast<vrNode*>(findObject(nullptr, "room_099")));
  const _Road* bay = nullptr;
  for (_Road* p = finish ? finish->first : nullptr; p && !bay; p = p->nextInChain())
    if (p->typeMask == 1u << slot) bay = p;
  for (int pieces = 0; bay && bay->endLinkCount > 0 && pieces < 8; ++pieces) {
    const _Road* next = nullptr;
    for (int32_t k = 0; k < bay->endLinkCount && !next; ++k)
      if (bay->endLinks[k]->typeMask == bay->typeMask) next = bay->endLinks[k];
    if (!next) break;
    bay = next;
  }
  return bay;
}

// How far (m, across the ground) a truck stands from the end of the slot's bay; infinite without one.
inline double from_bay_end(int slot, const _Car_V* car) {
  const _Road* bay = depot_bay(slot);
  if (!bay || !car) return INFINITY;
  const T_Vector d = car->body_matrix.row[3] - bay->point(bay->count() - 1);
  return std::hypot(d.x, d.y);
}
