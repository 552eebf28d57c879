// The scene's calls into the global name registry, and the node walker its subtree searches use.
#include "scene/names.h"

#include "engine/name_registry.h"
#include "scene/node.h"

// Passes the scene's names, pending references and lookups on to the one global registry, and
// gives that registry a way to walk scene nodes for its subtree searches.
void scene_register(const char* name, void* object) { name_registry().add(name, object); }

void scene_register_node(const char* name, vrNode* node) { name_registry().add(name, node, NameKind::node); }

void scene_refer(const char* name, void** target) { name_registry().refer(name, target); }

const char* scene_resolve() { return name_registry().resolve(); }

void* scene_find(const char* name) {
    void* object = nullptr;
    name_registry().find(name, object);
    return object;
}

vrNode* scene_find_node(const char* name) {
    void* object = nullptr;
    name_registry().find(name, NameKind::node, object);
    // The cast holds because scene_register_node, which marks entries with this kind, takes a
    // vrNode* and so stores that very pointer type as void*.
    return static_cast<vrNode*>(object);
}

void scene_set_owner(void* owner) { name_registry().set_owner(owner); }

void* scene_owner() { return name_registry().owner(); }

void scene_remove_owner(void* owner) { name_registry().remove_owner(owner); }

void scene_purge() { name_registry().purge(); }

void install_node_walker() {
    set_node_walker([](void* root, NodeVisit visit, void* context) {
        static_cast<vrNode*>(root)->visit([&](vrNode* node) {
            // Nodes built without a name are reported too, with a null name.
            visit(node, node->name(), context);
            return 0;
        });
    });
}
