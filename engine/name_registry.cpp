// The name registry: bucket chains (first entry, then newest to oldest), pending references, searches.
#include "engine/name_registry.h"

#include <cstring>

namespace {

// Names registered by add are hashed into bucket chains, and references recorded by refer wait in
// one pending chain until resolve finds the name and writes the object through the target. Entries
// and references carry the owner set at that moment, so remove_owner can drop a module's share of
// both. Operations on the chains take the registry's lock, and helpers such as find_unlocked and
// delete_entry expect it to be held already. The free functions at the end search the single
// registry, or a scene subtree through the installed walker.
bool registry_alive = false;
NodeWalker node_walker = nullptr;

// An empty string counts as blank too, which is how refer comes to ignore it; a tab does not
// count.
bool all_blanks(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p != ' ') return false;
    return true;
}

NameDefinition* next_entry(NameDefinition* e) { return static_cast<NameDefinition*>(e->next); }

void delete_entry(NameDefinition*& head, NameDefinition* entry)
{
    // Moved before the unlink and delete, because the new head is read from the entry itself.
    if (head == entry) head = next_entry(entry);
    entry->unlink();
    delete entry;
}

}  // namespace

resolve_reference::resolve_reference()
{
    registry_alive = true;
}

resolve_reference::~resolve_reference()
{
    purge();
    registry_alive = false;
}

// The low six bits of the characters are XORed together, so the result stays within 0 to 63 and
// indexes a bucket directly. Letter order does not matter: "ab" gives 33 ^ 34 = 3 and so does
// "ba", and find tells them apart by comparing the names.
int resolve_reference::hash(const char* name)
{
    int h = 0;
    if (name)
        for (const char* p = name; *p; ++p) h ^= *p & 63;
    return h;
}

// A new entry goes into second place and the head stays: adding A, B, C gives A, C, B. Among
// entries of one name, find therefore prefers the head of the chain, then the newest.
void resolve_reference::chain_in(NameDefinition*& head, NameDefinition* entry)
{
    if (!head)
        head = entry;
    else
        entry->linkAfter(head);
}

void resolve_reference::add(const char* name, void* object, NameKind kind)
{
    if (!name || !*name || std::strcmp(name, "nil") == 0 || all_blanks(name)) return;
    platform::LockGuard guard(lock_);
    chain_in(buckets_[hash(name)], new NameDefinition(name, object, nullptr, owner_, kind));
}

void resolve_reference::refer(const char* name, void** target)
{
    if (!name || all_blanks(name)) return;
    platform::LockGuard guard(lock_);
    chain_in(pending_, new NameDefinition(name, nullptr, target, owner_));
}

int resolve_reference::find_unlocked(const char* name, const NameKind* kind, void*& out) const
{
    // Cleared first so that a miss hands back null, which resolve passes on to the target.
    out = nullptr;
    if (!name) return 0;
    for (NameDefinition* e = buckets_[hash(name)]; e; e = next_entry(e)) {
        if (e->name == name && (!kind || e->kind == *kind)) {
            out = e->object;
            return 1;
        }
    }
    return 0;
}

int resolve_reference::find(const char* name, void*& out)
{
    platform::LockGuard guard(lock_);
    return find_unlocked(name, nullptr, out);
}

int resolve_reference::find(const char* name, NameKind kind, void*& out)
{
    platform::LockGuard guard(lock_);
    return find_unlocked(name, &kind, out);
}

// Tries the records behind the head first and the head last, so A, C, B is tried as C, B, A. The
// walk stops at the first missing name without "$$", leaving the records after it untried until
// another call. The returned text belongs to the pending record and is valid only while that
// record exists.
const char* resolve_reference::resolve()
{
    platform::LockGuard guard(lock_);
    if (!pending_) return nullptr;
    auto settle = [this](NameDefinition* record) {
        void* object = nullptr;
        int found = find_unlocked(record->name.c_str(), nullptr, object);
        if (record->target) *record->target = object;
        return found;
    };
    for (NameDefinition* record = next_entry(pending_); record;) {
        // Read before settling, since a record whose name is found gets deleted.
        NameDefinition* after = next_entry(record);
        if (settle(record))
            delete_entry(pending_, record);
        else if (record->name.compare(0, 2, "$$") != 0)
            return record->name.c_str();
        record = after;
    }
    NameDefinition* head = pending_;
    if (settle(head)) {
        delete_entry(pending_, head);
        return nullptr;
    }
    return head->name.compare(0, 2, "$$") == 0 ? nullptr : head->name.c_str();
}

void resolve_reference::purge()
{
    // After the registry's destructor the flag is false, and a late call returns before it touches
    // the lock or the chains.
    if (!registry_alive) return;
    platform::LockGuard guard(lock_);
    // Deletes the second entry until the head stands alone, then the head itself.
    for (NameDefinition*& head : buckets_)
        while (head) delete_entry(head, head->next ? next_entry(head) : head);
    while (pending_) delete_entry(pending_, pending_->next ? next_entry(pending_) : pending_);
}

void resolve_reference::remove_owner(void* owner)
{
    if (!registry_alive) return;
    platform::LockGuard guard(lock_);
    // The head is taken by reference, so that deleting a first entry updates the bucket or
    // pending_ itself.
    auto remove_from = [owner](NameDefinition*& head) {
        for (NameDefinition* e = head; e;) {
            NameDefinition* after = next_entry(e);
            if (e->owner == owner) delete_entry(head, e);
            e = after;
        }
    };
    for (NameDefinition*& head : buckets_) remove_from(head);
    // The owner's pending references point into its own memory: a later resolve must not write there.
    remove_from(pending_);
}

int resolve_reference::first(const char* name, Search& search, int n)
{
    search = Search{nullptr, 0, n, nullptr};
    return next(name, search);
}

int resolve_reference::first(const char* name, Search& search, int n, NameKind kind)
{
    search = Search{nullptr, 0, n, nullptr, false, kind};
    return next(name, search);
}

// Walks the buckets in turn instead of hashing, because a prefix such as "tru" does not give the
// hash of "truck". The search keeps a bare pointer to its last match, so that entry must still
// exist at the following call.
int resolve_reference::next(const char* name, Search& search)
{
    platform::LockGuard guard(lock_);
    if (!name || search.bucket >= bucket_count) return 0;
    for (;;) {
        if (!search.current)
            search.current = buckets_[search.bucket];
        else
            search.current = next_entry(search.current);
        while (!search.current) {
            if (++search.bucket >= bucket_count) {
                // Parked at the end, so that further calls return 0 at once and do not start over.
                search.bucket = bucket_count;
                return 0;
            }
            search.current = buckets_[search.bucket];
        }
        const std::string& entry = search.current->name;
        bool match = search.n < 0 ? entry == name : std::strncmp(entry.c_str(), name, size_t(search.n)) == 0;
        if (match && (search.anyKind || search.current->kind == search.kind)) {
            search.found = search.current->object;
            return 1;
        }
    }
}

void resolve_reference::set_owner(void* owner)
{
    platform::LockGuard guard(lock_);
    owner_ = owner;
}

resolve_reference& name_registry()
{
    static resolve_reference registry;
    return registry;
}

// ---- searches over the single registry ----

namespace {

// registryFirst restarts this state, so a second search begun inside a registryNext loop displaces
// the first.
resolve_reference::Search global_search;

struct SubtreeSearch {
    const char* name;
    int n;
    void* result;
};

// The visit cannot stop the walk, so a later match overwrites an earlier one. Here n = 0 means an
// exact comparison, unlike the registry search, where it matches every name.
void match_node(void* node, const char* name, void* context)
{
    auto* s = static_cast<SubtreeSearch*>(context);
    if (!name) return;
    bool match = s->n > 0 ? std::strncmp(name, s->name, size_t(s->n)) == 0 : std::strcmp(name, s->name) == 0;
    if (match) s->result = node;
}

void* lookup(const char* name)
{
    void* object = nullptr;
    name_registry().find(name, object);
    return object;
}

}  // namespace

void* registryFirst(const char* name, int n)
{
    return name_registry().first(name, global_search, n) ? global_search.found : nullptr;
}

void* registryFirst(const char* name, int n, NameKind kind)
{
    return name_registry().first(name, global_search, n, kind) ? global_search.found : nullptr;
}

void* registryNext(const char* name)
{
    return name_registry().next(name, global_search) ? global_search.found : nullptr;
}

void set_node_walker(NodeWalker walker)
{
    node_walker = walker;
}

void* findObjectByPrefix(void* root, const char* name, int n)
{
    // Without a root the registry answers, and only with a scene node: the callers take what they
    // find for a node, and the registry holds pictures, sounds and materials under names too.
    if (!root) {
        void* node = nullptr;
        name_registry().find(name, NameKind::node, node);
        return node;
    }
    if (!name || !node_walker) return nullptr;
    SubtreeSearch search{name, n, nullptr};
    node_walker(root, match_node, &search);
    return search.result;
}

void* findObject(void* root, const char* name)
{
    return findObjectByPrefix(root, name, 0);
}

// These six run the same lookup whatever the entry's kind, so the caller must know that the name
// belongs to the type it wants.
void* findSound(const char* name) { return lookup(name); }
void* findWave(const char* name) { return lookup(name); }
void* findMask(const char* name) { return lookup(name); }
void* findTexture(const char* name) { return lookup(name); }
void* findMaterial(const char* name) { return lookup(name); }
void* findCluster(const char* name) { return lookup(name); }
