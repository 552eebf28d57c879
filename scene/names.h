// The scene's use of the global name registry: registering, pending references and owners.
#pragma once

class vrNode;

// Registers an object under a name for the module that is loading (the registry's current owner).
void scene_register(const char* name, void* object);
// As scene_register, marking the object as a scene node for scene_find_node.
void scene_register_node(const char* name, vrNode* node);
// Records a pending reference that fills *target when the references are resolved.
void scene_refer(const char* name, void** target);
// Resolves the pending references; the first name that stays unresolved, or null.
const char* scene_resolve();
void* scene_find(const char* name);
// The first node registered under exactly that name, or null: names of other kinds (sounds,
// images, masks, ...) are passed over. For every name that comes from outside the program.
vrNode* scene_find_node(const char* name);
void scene_set_owner(void* owner);
void* scene_owner();
void scene_remove_owner(void* owner);
// Empties the registry: every name and every pending reference.
void scene_purge();

// The registry's current owner until the scope ends (then there is none): the names and references
// made meanwhile belong to it, and its destructor removes exactly those.
struct SceneOwnerScope {
    explicit SceneOwnerScope(void* owner) { scene_set_owner(owner); }
    ~SceneOwnerScope() { scene_set_owner(nullptr); }
    SceneOwnerScope(const SceneOwnerScope&) = delete;
    SceneOwnerScope& operator=(const SceneOwnerScope&) = delete;
};
// Lets the registry's subtree searches walk scene nodes.
void install_node_walker();
