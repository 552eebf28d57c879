// Finding a room's road and object trees by name, and the tree queries with their neighbour-room retry.
#include "collision/named_trees.h"

#include <cstdio>
#include <cstring>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "scene/node.h"
#include "scene/node_room.h"

namespace {

enum class Tree { road, objects };

// The node of that name in the room's subtree (the first the visit meets), or null.
vrNode* find_in_subtree(vrNode* room, const char* name) {
    vrNode* found = nullptr;
    room->visit([&](vrNode* n) {
        if (!found && n->name() && std::strcmp(n->name(), name) == 0) found = n;
        return 0;
    });
    return found;
}

// The tree's name for a room name of at least four characters.
void tree_name(Tree tree, const char* room_name, char (&out)[52]) {
    char key[32];
    std::snprintf(key, sizeof key, "%s", room_name + 4);
    std::snprintf(out, sizeof out, tree == Tree::road ? "road%s" : "obj%s", key);
}

vrNode* look_up(vrNode* room, Tree tree) {
    const char* name = room->name() ? room->name() : "";
    if (std::strlen(name) < 4) {
        if (tree == Tree::road) FatalErrorf("get_road_collision(): (strlen<4)tree_name=%s", name);
        FatalErrorf("get_obj_collision(): (len<4)tree_name=%s", name);
    }
    char full[52];
    tree_name(tree, name, full);
    return find_in_subtree(room, full);
}

vrNode* tree_of(vrNode* room, Tree tree) {
    if (!room) return nullptr;
    if (room->nodeType() == NT_ROOM) {
        const auto& kept = static_cast<vrNodeRoom*>(room)->collisionTrees;
        if (kept.found) return tree == Tree::road ? kept.road : kept.objects;
    }
    return look_up(room, tree);
}

uint64_t neighbour_searches = 0;

vrNode* neighbour_of(vrNode* room, const vrCollision& asked, NeighbourMemo* memo) {
    if (!room) return nullptr;
    if (memo && memo->asked && memo->from == room && memo->radius == asked.radius && identical(memo->start, asked.start) &&
        identical(memo->end, asked.end))
        return memo->room;
    ++neighbour_searches;
    vrNode* found = FindNeighbourRoom(room, asked.radius, asked.start, asked.end);
    if (memo) *memo = NeighbourMemo{true, room, asked.radius, asked.start, asked.end, found};
    return found;
}

uint32_t tree_query(vrNode* room, Tree tree, uint32_t mode, vrCollision& record, NeighbourMemo* memo) {
    // The neighbour is asked with the move as the caller gave it: a tree that answered nothing
    // may still have carried the record's segment into another frame.
    const vrCollision saved = record;
    uint32_t flags = 0;
    if (vrNode* own = tree_of(room, tree)) {
        flags = own->query(mode, record);
        if (flags) {
            if (tree == Tree::objects) TransformContactToWorld(record);
            return flags;
        }
    }
    vrNode* neighbour = neighbour_of(room, saved, memo);
    if (vrNode* other = tree_of(neighbour, tree)) {
        record = saved;
        flags = other->query(mode, record) | HIT_ROOM;
        record.room = neighbour;
        if (tree == Tree::objects && (flags & HIT_CONTACT)) TransformContactToWorld(record);
    }
    return flags;
}

}  // namespace

uint64_t neighbour_room_searches() { return neighbour_searches; }

vrNode* get_road_collision(vrNode* room) { return tree_of(room, Tree::road); }
vrNode* get_obj_collision(vrNode* room) { return tree_of(room, Tree::objects); }

void collision_room_setup(vrNode* room) {
    if (!room || room->nodeType() != NT_ROOM || !room->name() || std::strlen(room->name()) < 4) return;
    auto& kept = static_cast<vrNodeRoom*>(room)->collisionTrees;
    kept.road = look_up(room, Tree::road);
    kept.objects = look_up(room, Tree::objects);
    kept.found = true;
}

uint32_t RoadCollisionQuery(vrNode* room, uint32_t mode, vrCollision& record, NeighbourMemo* memo) {
    return tree_query(room, Tree::road, mode, record, memo);
}

uint32_t ObjCollisionQuery(vrNode* room, uint32_t mode, vrCollision& record, NeighbourMemo* memo) {
    return tree_query(room, Tree::objects, mode, record, memo);
}

uint32_t EmptyCollisionQuery(vrNode*, uint32_t, vrCollision&) { return 0; }
