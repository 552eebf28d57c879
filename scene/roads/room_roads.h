// A room's road network as the scene builds it: "way" events read from the scene file become the
// room's road paths, which the room links through its doors to its neighbours' paths.
#pragma once

#include <memory>
#include <vector>

#include "scene/roads/road.h"

class vrNode;
class vrNodeParent;
struct vrModule;

// What a room holds of the roads: its paths, and the "way" events they were made from. The events
// leave the tree but are kept until the room goes: the scene registered their names as they were
// read, and a name must never lead to freed memory.
struct RoomRoads {
    RoadList paths;
    std::vector<std::unique_ptr<vrNode>> wayNodes;
};

// The network of the room a node stands in (its topmost ancestor), or null when that is not a room
// or the room has no paths.
RoadList* room_road_list(vrNode* node);

// The child-list hook of the scene loader: a "way" event of kind 7 becomes a path of its room (a
// node outside a room is a fatal error; a damaged one is refused with a warning), and never joins the tree.
bool take_way_node(vrNodeParent* container, vrNode* child);

// Breaks every link between the room's paths and paths of other rooms, before the room goes away
// with its world part.
void unlink_room_roads(vrNode* room);

// Installs the way-node hook and the room set-up and teardown that link and unlink the paths; once
// installed it stays.
void install_road_network();
