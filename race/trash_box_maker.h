// The race's trash boxes: loose boxes of the collision layer built from the scene's animated-object
// nodes, the station's own from the node's placement or a received copy at its announced pose; and
// the boxes of world parts, made as a part joins and dropped as it leaves.
#pragma once

#include "race/net/remote_objects.h"

class vrNode;
class vrSceneAppl;

// The calls that build trash boxes as _TrashBox; the race's default.
RaceTrashCalls trash_box_calls();

// Makes this station's share of the trash boxes of the scene's animated-object nodes (node n of the
// walk when n modulo the station count is this station's index); with `room`, only of the nodes
// standing in that room that are not boxes yet. A node of a kind outside the loaded kinds is fatal.
void make_station_trash_boxes(vrSceneAppl* scene, vrNode* room = nullptr);
