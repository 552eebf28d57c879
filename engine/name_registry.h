// The process-wide registry of named objects, with pending references resolved after a module loads.
#pragma once

#include <string>

#include "engine/element.h"
#include "platform/thread.h"

// What a registered object is, as far as lookups with a name from outside need to know: the one
// registry holds scene nodes beside sounds, waves, masks, images and the rest, and a name another
// station sends must never find one of those where a node is wanted.
enum class NameKind : unsigned char { other, node };

// One registered name, or one pending reference (then target is the pointer that receives the object).
class NameDefinition : public Element {
public:
    NameDefinition(const char* name_, void* object_, void** target_, void* owner_, NameKind kind_ = NameKind::other)
        : name(name_), object(object_), target(target_), owner(owner_), kind(kind_) {}

    std::string name;  // exactly as passed in, leading blanks kept
    void* object;
    void** target;
    void* owner;       // the module that was loading when the entry was made
    NameKind kind;
};

// 64 buckets hashed by the XOR of (byte AND 63). The loader thread registers names too, so every operation
// takes the registry's lock.
class resolve_reference {
public:
    static constexpr int bucket_count = 64;

    struct Search {
        NameDefinition* current = nullptr;
        int bucket = 0;
        int n = -1;
        void* found = nullptr;
        bool anyKind = true;  // false: only entries of `kind` match
        NameKind kind = NameKind::other;
    };

    resolve_reference();
    ~resolve_reference();
    resolve_reference(const resolve_reference&) = delete;
    resolve_reference& operator=(const resolve_reference&) = delete;

    static int hash(const char* name);

    // Ignores a null, empty or all-blank name and the name "nil".
    void add(const char* name, void* object, NameKind kind = NameKind::other);
    // Records that *target is to receive the object of that name; ignores a null or all-blank name.
    // The record belongs to the current owner, as the target lies in what that owner loads.
    void refer(const char* name, void** target);
    // 1 and the object of the first entry of exactly that name; 0 and null when there is none.
    int find(const char* name, void*& out);
    // As find, among the entries of that kind only.
    int find(const char* name, NameKind kind, void*& out);
    // Fills the pending targets; returns the first name that is not registered (and does not begin
    // with "$$"), or null. Unresolved records stay pending.
    const char* resolve();
    void purge();
    // Deletes the owner's entries and its pending references.
    void remove_owner(void* owner);

    // Entries matching the name: exactly when n < 0, by the first n characters when n >= 0 (0: all).
    int first(const char* name, Search& search, int n);
    // As first, among the entries of that kind only (next keeps to it).
    int first(const char* name, Search& search, int n, NameKind kind);
    int next(const char* name, Search& search);

    void set_owner(void* owner);
    void* owner() const { return owner_; }

    // For checks: the chains as they stand.
    NameDefinition* bucket(int i) const { return buckets_[i]; }
    NameDefinition* pending() const { return pending_; }

private:
    int find_unlocked(const char* name, const NameKind* kind, void*& out) const;
    static void chain_in(NameDefinition*& head, NameDefinition* entry);

    NameDefinition* pending_ = nullptr;
    NameDefinition* buckets_[bucket_count] = {};
    void* owner_ = nullptr;
    mutable platform::Lock lock_;
};

// The single registry of the process.
resolve_reference& name_registry();

// A search over the single registry, kept in one process-wide search state.
void* registryFirst(const char* name, int n);
// As registryFirst, among the entries of that kind only; registryNext keeps to the kind.
void* registryFirst(const char* name, int n, NameKind kind);
void* registryNext(const char* name);

// Subtree searches walk scene nodes, which the scene layer knows: it installs the walker, which calls
// visit for every node of the subtree (the node first, then its child lists in order) with the node's name.
using NodeVisit = void (*)(void* node, const char* name, void* context);
using NodeWalker = void (*)(void* root, NodeVisit visit, void* context);
void set_node_walker(NodeWalker walker);

// The last node of the subtree with that name, or, without a root, the registry's scene node of
// that name (entries of other kinds are passed over).
void* findObject(void* root, const char* name);
// As findObject, comparing only the first n characters when n > 0.
void* findObjectByPrefix(void* root, const char* name, int n);

// Typed lookups: the registry's object for an exact name, or null.
void* findSound(const char* name);
void* findWave(const char* name);
void* findMask(const char* name);
void* findTexture(const char* name);
void* findMaterial(const char* name);
void* findCluster(const char* name);
