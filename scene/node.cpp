// The node contract: base behaviour of vrNode, child lists of vrNodeParent and the space node's matrices.
#include "scene/node.h"

#include <algorithm>
#include <cstring>

#include "engine/render_stats.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/node_factory.h"
#include "scene/formats/byte_reader.h"

// Keeps node trees together: a container holds sibling lists, and its children point back to it.
// Loading, inserting and appending build the lists; visiting, drawing, gathering and querying walk
// them. Nodes cache whether a gather pass or a query can find something at or below them. A change
// to a list has to go through childrenChanged, which drops these answers up to the root; the next
// mayGather or mayQuery works them out again and marks the container's picked lists as stale.
vrNode::vrNode(const char* name, int32_t type) : type_(type) {
    if (name && *name) {
        size_t n = std::strlen(name);
        name_ = std::make_unique<char[]>(n + 1);
        std::memcpy(name_.get(), name, n + 1);
    }
}

void vrNode::refreshGather() {
    gatherKnown_ = true;
    gathers_ = gathersItself();
}

void vrNode::refreshQuery() {
    queryKnown_ = true;
    queries_ = answersItself();
}

void vrNode::childrenChanged() {
    // The loop goes up to the root because an ancestor's answer includes its descendants'. The
    // picked lists are not touched here: refreshGather and refreshQuery mark them stale when the
    // answer is next asked for.
    for (vrNode* n = this; n; n = n->parent) n->gatherKnown_ = n->queryKnown_ = false;
}

namespace {

// Whether any child in `lists` is one `wanted` picks.
template <class Wanted>
bool any_child(vrNode* const* lists, int count, Wanted wanted) {
    for (int i = 0; i < count; ++i)
        for (vrNode* n = lists[i]; n; n = n->nextNode())
            if (wanted(*n)) return true;
    return false;
}

}  // namespace

void vrNodeParent::refreshGather() {
    gatherKnown_ = true;
    gatherersKnown_ = false;
    // Asking a child may refresh its own subtree in turn; the search stops at the first child that
    // says yes, and is skipped when the container itself gathers.
    gathers_ = gathersItself() || any_child(lists_, listCount_, [](vrNode& n) { return n.mayGather(); });
}

void vrNodeParent::refreshQuery() {
    queryKnown_ = true;
    queryersKnown_ = false;
    queries_ = answersItself() || any_child(lists_, listCount_, [](vrNode& n) { return n.mayQuery(); });
}

int vrNode::insertChild(int, vrNode*) { return 0; }
vrNode* vrNode::appendChild(int, vrNode*, vrNode*) { return nullptr; }
int vrNode::placeNode(vrNode*) { return 0; }
int vrNode::visit(const vrVisitCallback& callback) { return callback(this); }

int vrNode::detach() {
    // Has to run while parent is still set, since the climb to the root starts there.
    if (parent) parent->childrenChanged();
    if (prev) {
        unlink();
        parent = nullptr;
        return 1;
    }
    if (!parent) return 0;
    auto* container = static_cast<vrNodeParent*>(parent);
    // A node without a predecessor is expected to be a list head, so the container's head must
    // move on: detaching A from A, B leaves B as head with a null prev. A node found at no head
    // gives 0.
    for (int i = 0; i < container->listCount_; ++i) {
        if (container->lists_[i] == this) {
            vrNode* successor = nextNode();
            container->lists_[i] = successor;
            if (successor) successor->prev = nullptr;
            next = prev = nullptr;
            parent = nullptr;
            return 1;
        }
    }
    return 0;
}

int vrNode::getPosition(T_Vector& out) {
    out = sphere.centre;
    return 1;
}

int vrNode::load(ByteReader&) { return 1; }

int vrNode::render(uint32_t, vrRenderContext*) {
    // Counted before the hidden test, so hidden nodes that reach this call are included.
    ++render_stats.renderedNodes;
    return hidden() ? 0 : 1;
}

uint32_t vrNode::query(uint32_t, vrCollision&) { return 0; }

int vrNode::gatherPass(uint32_t, const T_Matrix&, const T_Matrix&, vrRenderContext*) {
    return hidden() ? 0 : 1;
}

// -1 tells a plain node from a container that has 0 lists.
int vrNode::listCount() const { return -1; }
vrNode* vrNode::getList(int) const { return nullptr; }
void* vrNode::getAttached() const { return nullptr; }
void vrNode::updateBounds() {}

vrNode* vrNode::getRoot() {
    vrNode* n = this;
    while (n->parent) n = n->parent;
    return n;
}

namespace {
uint64_t visit_deletions = 0;
}  // namespace

uint64_t vr_visit_deletions() { return visit_deletions; }

void deleteNodeList(vrNode*& head) {
    if (!head) return;
    // Deletes the node behind the head until the head is alone, then the head itself: A, B, C go
    // in the order B, C, A. The head stays valid throughout, as the loop reads its next link each
    // time.
    while (vrNode* n = head->nextNode()) {
        n->unlink();
        delete n;
    }
    delete head;
    head = nullptr;
}

vrNodeParent::vrNodeParent(const char* name, int32_t type, int lists) : vrNode(name, type) {
    setListCount(lists);
}

vrNodeParent::~vrNodeParent() {
    for (int i = 0; i < listCount_; ++i) deleteNodeList(lists_[i]);
}

// Heads are set to null without deleting the nodes behind them, so the lists should be empty when
// the count changes.
void vrNodeParent::setListCount(int lists) {
    childrenChanged();
    listCount_ = lists > 0 ? lists : 0;
    listsHeap_.reset();
    lists_ = listInline_;
    if (listCount_ > 1) {
        listsHeap_ = std::make_unique<vrNode*[]>(size_t(listCount_));
        lists_ = listsHeap_.get();
    }
    // With 0 lists the inline slot is still cleared; with 3, the three heap slots are.
    for (int i = 0; i < std::max(listCount_, 1); ++i) lists_[i] = nullptr;
}

// Puts the node at the front and overwrites its links, so it must not be in another list at the
// time.
int vrNodeParent::insertChild(int list, vrNode* node) {
    if (list < 0 || list >= listCount_) return 0;
    childrenChanged();
    node->parent = this;
    node->owner = owner;
    vrNode* first = lists_[list];
    node->prev = nullptr;
    node->next = first;
    if (first) first->prev = node;
    lists_[list] = node;
    return 1;
}

vrNode* vrNodeParent::appendChild(int list, vrNode* node, vrNode* after) {
    if (list < 0 || list >= listCount_) return nullptr;
    // With `after` given, the node takes that sibling's parent and owner, which decide where it
    // ends up; `list` is then only checked for range.
    if (after) {
        node->parent = after->parent;
        node->owner = after->owner;
        node->linkAfter(after);
        if (node->parent) node->parent->childrenChanged();
        return node;
    }
    childrenChanged();
    node->parent = this;
    node->owner = owner;
    vrNode* last = lists_[list];
    if (!last) {
        node->prev = node->next = nullptr;
        lists_[list] = node;
        return node;
    }
    while (last->nextNode()) last = last->nextNode();
    node->linkAfter(last);
    return node;
}

int vrNodeParent::visit(const vrVisitCallback& callback) {
    callback(this);
    for (int i = 0; i < listCount_; ++i) {
        vrNode* n = lists_[i];
        while (n) {
            // Read before the visit because the child may be deleted below. The child's flags are
            // read after its visit, so a callback marks a node with NODE_DELETE_AFTER_VISIT
            // instead of deleting it. The node on which the visit starts is not deleted, even if
            // marked.
            vrNode* successor = n->nextNode();
            n->visit(callback);
            if (n->flags & NODE_DELETE_AFTER_VISIT) {
                n->detach();
                delete n;
                ++visit_deletions;
            }
            n = successor;
        }
    }
    return 0;
}

vrNode* vrNodeParent::getList(int list) const {
    if (list < 0 || list >= listCount_) return nullptr;
    return lists_[list];
}

void vrNodeParent::updateBounds() {
    bool first = true;
    for (int i = 0; i < listCount_; ++i) {
        for (vrNode* n = lists_[i]; n; n = n->nextNode()) {
            n->updateBounds();
            // The first node of list 0 replaces the old sphere and later ones widen it. If list 0
            // is empty, nodes of other lists are merged into the sphere already there; with no
            // children it stays unchanged.
            if (first && i == 0) {
                sphere = n->sphere;
            } else {
                mergeSpheres(sphere, n->sphere);
            }
            first = false;
        }
    }
}

void vrNodeParent::renderList(int list, uint32_t flags, vrRenderContext* context) {
    if (list < 0 || list >= listCount_ || !lists_[list]) return;
    vrNode* n = lists_[list];
    if (flags & RENDER_BACK_TO_FRONT) {
        // Drawn from its last node, found by walking the list: list 0 (a room's many chunks)
        // fetches its nodes ahead of the walk.
        if (list != 0) {
            while (n->nextNode()) n = n->nextNode();
        } else {
            n = walkFetchingAhead(walkHint_, [](vrNode*) {});
        }
        // Ends at the head, whose prev insertChild and detach keep null.
        for (; n; n = n->prevNode()) n->render(flags, context);
    } else {
        for (; n; n = n->nextNode()) n->render(flags, context);
    }
}

void vrNodeParent::gatherList(int list, uint32_t flags, const T_Matrix& placement,
                              const T_Matrix& base, vrRenderContext* context) {
    if (list < 0 || list >= listCount_ || !lists_[list] || !mayGather()) return;
    // Relies on mayGather() having run just above: after a change in the tree it clears
    // gatherersKnown_, so the list is rebuilt before its indices are used.
    if (!gatherersKnown_) listGatherers();
    // By index: a door's room may gather again from within (never listed again meanwhile, as
    // nothing joins or leaves a list during the pass).
    const uint32_t first = gathererStart_[size_t(list)], end = gathererStart_[size_t(list) + 1];
    if (flags & RENDER_BACK_TO_FRONT) {
        // Counts one above the index so that the unsigned value cannot wrap below 0: bounds 0 and
        // 3 visit 2, 1, 0.
        for (uint32_t i = end; i > first; --i) gatherers_[i - 1]->gatherPass(flags, placement, base, context);
    } else {
        for (uint32_t i = first; i < end; ++i) gatherers_[i]->gatherPass(flags, placement, base, context);
    }
}

namespace {

// The children of `lists` that `wanted` picks, list by list in list order: list i's from start[i]
// up to start[i + 1].
template <class Wanted>
void pick_children(vrNode* const* lists, int count, std::vector<vrNode*>& picked,
                   std::vector<uint32_t>& start, Wanted wanted) {
    picked.clear();
    // One entry more than there are lists. If three lists yield 2, 0 and 3 children, start becomes
    // 0, 2, 2, 5, and the empty list has equal bounds.
    start.assign(size_t(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
        start[size_t(i)] = uint32_t(picked.size());
        for (vrNode* n = lists[i]; n; n = n->nextNode())
            if (wanted(*n)) picked.push_back(n);
    }
    start[size_t(count)] = uint32_t(picked.size());
}

}  // namespace

void vrNodeParent::listGatherers() {
    pick_children(lists_, listCount_, gatherers_, gathererStart_, [](vrNode& n) { return n.mayGather(); });
    gatherersKnown_ = true;
}

void vrNodeParent::listQueryers() {
    pick_children(lists_, listCount_, queryers_, queryerStart_, [](vrNode& n) { return n.mayQuery(); });
    queryersKnown_ = true;
}

uint32_t vrNodeParent::queryList(int list, uint32_t flags, vrCollision& record) {
    if (list < 0 || list >= listCount_ || !lists_[list]) return 0;
    // A node that can find nothing answers 0 and leaves the record as it was: only the children
    // that may answer are asked, in list order. By index: a query may lead through a door back
    // into this container.
    mayQuery();
    // The result of mayQuery() is ignored above; it is called because a refresh clears
    // queryersKnown_, which forces a new listing here.
    if (!queryersKnown_) listQueryers();
    const uint32_t first = queryerStart_[size_t(list)], end = queryerStart_[size_t(list) + 1];
    if (!(flags & QUERY_NEAREST)) {
        // The size is tested on each step as well, since a nested query may list the children
        // again while this loop runs.
        for (uint32_t i = first; i < end && i < queryers_.size(); ++i) {
            if (uint32_t r = queryers_[i]->query(flags, record)) return r;
        }
        return 0;
    }
    // Each child must start from the same input, so the record is put back after every query.
    // `best` starts as that input too, so the caller's record comes back unchanged when nothing is
    // found.
    const vrCollision saved = record;
    vrCollision best = record;
    double bestDistance = 1000000.0;
    uint32_t bestResult = 0;
    for (uint32_t i = first; i < end && i < queryers_.size(); ++i) {
        vrNode* n = queryers_[i];
        uint32_t r = n->query(flags, record);
        if (r & 1) {
            T_Matrix inverse;
            matrix_invert(inverse, record.matrix);
            T_Vector p = record.contactPoint;
            vector_transform(p, inverse);
            double distance = vector_length(vector_sub(p, record.start));
            // The first answer with bit 1 counts at any distance; after that only a strictly
            // nearer one wins. Distances 5, 3, 3 keep the second, so ties go to the earlier child.
            if (!(bestResult & 1) || distance < bestDistance) {
                bestDistance = distance;
                best = record;
                bestResult = r;
            }
        }
        // An answer with bit 2 is taken whatever its distance. If it lacks bit 1, a later answer
        // with bit 1 replaces it: 1 then 2 returns 2, while 2 then 1 returns 1.
        if (r & 2) {
            best = record;
            bestResult = r;
        }
        record = saved;
    }
    record = best;
    return bestResult;
}

int vrNodeParent::loadChildren(ByteReader& in, int lists) {
    const int32_t expected = in.i32();
    if (in.failed()) return 0;
    return loadChildLists(in, expected, lists);
}

// Each child is an open mark, its block and a close mark; a separator ends a list. Lists of 2 and
// 1 children have expected = 3 and read as child, child, separator, child. The last list needs no
// separator, but an empty earlier one does.
int vrNodeParent::loadChildLists(ByteReader& in, int32_t expected, int lists) {
    // Every child takes at least its open and close marks: a count that is negative or that the rest
    // of the file cannot hold is refused before anything is read for it.
    if (expected < 0 || size_t(expected) > in.remaining() / 8) return 0;
    if (lists != listCount_) setListCount(lists);
    int i = 0;
    for (; i < listCount_; ++i) {
        // A plane's list 1 takes nothing from the stream, not even a separator.
        if (nodeType() == NT_PLANE && i == 1) continue;
        vrNode* last = nullptr;
        for (;;) {
            // Tested before the next mark is read, so that whatever follows the children stays in
            // the stream.
            if (expected == 0 && i == listCount_ - 1) break;
            uint32_t mark = in.u32();
            if (in.failed()) return 0;
            if (mark == MARK_SEPARATOR) break;
            if (mark != MARK_OPEN) return 0;
            int32_t blockType = -1;
            std::unique_ptr<vrNode> read(vrNode::createFromStream(in, owner, blockType));
            if (!read) return 0;
            // Counted before the hook runs, so children the hook takes over count towards the
            // total as well.
            --expected;
            // A hook that returns true owns the child; one that stops with a fatal error does not.
            if (vrChildListHook hook = childListHook(); hook && hook(this, read.get())) {
                read.release();
                if (in.u32() != MARK_CLOSE || in.failed()) return 0;
                continue;
            }
            vrNode* child = read.release();
            // The child joins the tree before its close mark is checked so that a bad file
            // still frees it with the container.
            if (!last) {
                // Only the first child goes in at the head; the others are linked behind `last`,
                // which keeps file order without walking the list for each one.
                insertChild(i, child);
            } else {
                child->parent = last->parent;
                child->owner = last->owner;
                child->linkAfter(last);
                if (child->parent) child->parent->childrenChanged();
            }
            last = child;
            if (in.u32() != MARK_CLOSE || in.failed()) return 0;
        }
    }
    // A separator that ends the last list too early leaves expected above 0 and fails the load.
    // Children read before a failure stay in the container.
    return (i == listCount_ && expected == 0) ? 1 : 0;
}

vrNodeSpace::vrNodeSpace() : vrNodeParent(nullptr, NT_SPACE, 1) {}
vrNodeSpace::vrNodeSpace(const char* name) : vrNodeParent(name, NT_SPACE, 1) {}

// World matrices are local x parent, so how = 1 applies m before the present local matrix and how
// = 2 applies it after, on the parent's side. Other values change nothing.
void vrNodeSpace::setMatrix(const T_Matrix& m, int how) {
    if (how == 0) {
        local = m;
    } else if (how == 1) {
        local = matrix_product(m, local);
    } else if (how == 2) {
        local = matrix_product(local, m);
    }
}

int vrNodeSpace::getWorldMatrix(T_Matrix& out) {
    // Parents of space nodes are space nodes; a parent of another kind is treated as the root.
    vrNodeSpace* up = (parent && parent->nodeType() == NT_SPACE) ? static_cast<vrNodeSpace*>(parent)
                                                                 : nullptr;
    // Overrides the mode that load read, and stays 2 after a detach; the test for a missing `up`
    // then gives the local matrix alone.
    if (parent) mode = 2;
    switch (mode) {
    case 0: out = local; return 0;
    case 1: out = local; return 1;
    case 2: {
        if (!up) { out = local; return 0; }
        // `out` first receives the parent's world matrix: A in B in root C gives A x B x C. The
        // result is the topmost space's, so 1 only if that one has mode 1.
        int result = up->getWorldMatrix(out);
        out = matrix_product(local, out);
        return result;
    }
    default: return 0;
    }
}

const T_Matrix& vrPlacedInverse::of(const T_Matrix& world) {
    // The returned reference is to the kept inverse, which the next call with a different matrix
    // overwrites.
    if (!known_ || std::memcmp(&world, &world_, sizeof world) != 0) {
        world_ = world;
        T_Matrix::invert(inverse_, world);
        known_ = true;
    }
    return inverse_;
}

int vrNodeSpace::load(ByteReader& in) {
    read_matrix(in, local);
    uint32_t m = in.u32();
    // The word is consumed in any case; values other than 0 and 1 leave mode as it was.
    if (m == 0 || m == 1) mode = int32_t(m);
    return loadChildren(in, 1);
}
