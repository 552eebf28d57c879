// A node walk that carries a collision record: each visited node is handed with one copy of it.
#pragma once

#include <functional>

#include "scene/collision_record.h"
#include "scene/node.h"

using vrRecordCallback = std::function<void(vrNode* node, vrCollision& record)>;

// Visits the node and its subtree in visit order; every node sees the same copy, so what one node
// writes into it the next ones read, and the caller's record stays as it was.
inline void visit_with_record(vrNode* node, const vrCollision& record, const vrRecordCallback& callback) {
    if (!node) return;
    vrCollision copy = record;
    node->visit([&](vrNode* visited) {
        callback(visited, copy);
        return 0;
    });
}
