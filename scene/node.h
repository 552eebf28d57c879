// The scene node: vrNode with its nineteen operations, the container vrNodeParent and the transform node vrNodeSpace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/element.h"
#include "engine/math.h"

class ByteReader;
class vrRenderContext;
struct vrCollision;

// Node type codes; the constructors store them and classes compare against them.
enum vrNodeType : int32_t {
    NT_SEGMENT = 1, NT_OBJECT = 2, NT_STOBJECT = 3, NT_GROUP = 4, NT_STGROUP = 5, NT_SPACE = 6,
    NT_PLANE = 7, NT_TEST = 8, NT_EVENT = 9, NT_SORT = 10, NT_RSEGMENT = 11, NT_SPRITE = 12,
    NT_DETAILS = 13, NT_DOOR = 14, NT_ROOM = 15, NT_SOUND = 16, NT_CALL = 17, NT_CASE = 18,
    NT_PYRAMID = 19, NT_MSPRITE = 20, NT_LAMP = 21, NT_SETPOINT = 22, NT_ENV = 23, NT_FUNCTION = 24,
};

// Node flag bits of the base.
constexpr uint32_t NODE_HIDDEN = 0x1;
constexpr uint32_t NODE_DELETE_AFTER_VISIT = 0x4;

// Render and query flag bits that the list walks look at.
constexpr uint32_t RENDER_BACK_TO_FRONT = 0x1;
constexpr uint32_t QUERY_NEAREST = 0x800;

struct vrSphere {
    T_Vector centre;
    float radius = 0.0f;
};

using vrVisitCallback = std::function<int(class vrNode*)>;

class vrNode : public Element {
public:
    vrNode() = default;
    vrNode(const char* name, int32_t type);
    ~vrNode() override = default;
    vrNode(const vrNode&) = delete;
    vrNode& operator=(const vrNode&) = delete;

    virtual int insertChild(int list, vrNode* node);
    virtual vrNode* appendChild(int list, vrNode* node, vrNode* after);
    virtual int placeNode(vrNode* node);
    virtual int visit(const vrVisitCallback& callback);
    virtual int detach();
    virtual int getPosition(T_Vector& out);
    virtual int load(ByteReader& in);
    virtual int render(uint32_t flags, vrRenderContext* context);
    virtual uint32_t query(uint32_t flags, vrCollision& record);
    virtual int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                           vrRenderContext* context);
    virtual int listCount() const;
    virtual vrNode* getList(int list) const;
    virtual void* getAttached() const;
    virtual void updateBounds();

    // The block factory: reads a block's name and type and builds and loads its node. Blocks of
    // type 0 and 1 are handed back through blockType; every other failure gives null.
    static vrNode* createFromStream(ByteReader& in, void* owner, int32_t& blockType);

    vrNode* getRoot();
    const char* name() const { return name_.get(); }
    int32_t nodeType() const { return type_; }
    HAULWAY_ALWAYS_INLINE vrNode* nextNode() const { return static_cast<vrNode*>(next); }
    HAULWAY_ALWAYS_INLINE vrNode* prevNode() const { return static_cast<vrNode*>(prev); }
    bool hidden() const { return (flags & NODE_HIDDEN) != 0; }

    // Whether the gather pass can find anything under this node: a sound, a lamp, a door or a
    // call, itself or among its descendants. The pass skips the rest (most of a route's nodes are
    // meshes), so it does not walk the whole tree every frame. A container's answer is kept until
    // a node joins or leaves one of its lists or any list below it.
    HAULWAY_ALWAYS_INLINE bool mayGather() {
        if (!gatherKnown_) refreshGather();
        return gathers_;
    }
    // Whether a query can find anything under this node: a node whose own query answers (or
    // does something), itself or among its descendants. A query walks past the rest (a route's
    // drawing chunks and their meshes, which every wheel's query of its room walked through
    // each step). Kept as the gather answer is, until a list below changes.
    HAULWAY_ALWAYS_INLINE bool mayQuery() {
        if (!queryKnown_) refreshQuery();
        return queries_;
    }
    // Marks this container and every container above it as having to look again.
    void childrenChanged();

    vrSphere sphere;
    void* owner = nullptr;
    uint32_t flags = 0;
    vrNode* parent = nullptr;

    // Whether the node's own gather step does something (a sound plays, a lamp hands over its
    // light, a door leads on): so for any kind but the meshes and the plain containers, which say not.
    virtual bool gathersItself() const { return true; }
    // Whether the node's own query may answer or act, other than by asking its child lists: so
    // for any kind but the meshes and the containers that only ask their lists, which say not.
    virtual bool answersItself() const { return true; }

protected:
    virtual void refreshGather();
    virtual void refreshQuery();

    bool gatherKnown_ = false;
    bool gathers_ = true;
    bool queryKnown_ = false;
    bool queries_ = true;

private:
    std::unique_ptr<char[]> name_;
    int32_t type_ = 0;
};

class vrNodeParent : public vrNode {
public:
    vrNodeParent() = default;
    vrNodeParent(const char* name, int32_t type, int lists);
    ~vrNodeParent() override;

    int insertChild(int list, vrNode* node) override;
    vrNode* appendChild(int list, vrNode* node, vrNode* after) override;
    int visit(const vrVisitCallback& callback) override;
    int listCount() const override { return listCount_; }
    vrNode* getList(int list) const override;
    void updateBounds() override;

    int loadChildLists(ByteReader& in, int32_t expected, int lists);
    // The child count that opens a payload's children, then the child lists.
    int loadChildren(ByteReader& in, int lists);
    void renderList(int list, uint32_t flags, vrRenderContext* context);
    void gatherList(int list, uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                    vrRenderContext* context);
    uint32_t queryList(int list, uint32_t flags, vrCollision& record);

    // Direct access to a list head for the tree operations of this file.
    vrNode*& head(int list) { return lists_[list]; }
    // Starts fetching the record of the lists' heads into the cache (a drawn node reads it soon).
    void prefetchLists() const { __builtin_prefetch(&listInline_); }

protected:
    void setListCount(int lists);
    // A node's record, both of the cache lines its walk and test read, on its way into the cache.
    static void fetchNode(const vrNode* n) {
        __builtin_prefetch(n);
        __builtin_prefetch(reinterpret_cast<const char*>(n) + 64);
    }
    void refreshGather() override;
    void refreshQuery() override;
    // The list's order changed but not its nodes (a sort): the children the gather pass visits
    // are listed again for this container alone; what the containers above can find stays known.
    void orderChanged() { gatherersKnown_ = queryersKnown_ = false; }
    // Walks list 0 from its head, handing each node to `each`, while the nodes `met` names (those
    // the last walk met) are fetched a few ahead of the walk: a list's nodes lie apart in memory
    // and each is found only by reading the one before it, so their reads overlap. Only a hint: a
    // fetch never faults, even of a node gone since. `met` is then the nodes met, in list order.
    // Returns the last node (null for an empty list).
    template <class Each>
    vrNode* walkFetchingAhead(std::vector<vrNode*>& met, Each&& each) {
        constexpr size_t kAhead = 8;
        const size_t hints = met.size();
        // The head is known without the hint.
        for (size_t i = 1; i < kAhead && i < hints; ++i) fetchNode(met[i]);
        size_t count = 0;
        vrNode* last = nullptr;
        for (vrNode* n = lists_[0]; n; last = n, n = n->nextNode(), ++count) {
            if (count + kAhead < hints) fetchNode(met[count + kAhead]);
            if (count < hints)
                met[count] = n;
            else
                met.push_back(n);
            each(n);
        }
        met.resize(count);
        return last;
    }

private:
    void listGatherers();
    void listQueryers();

    // The lists' heads: a container of one list (most of them) keeps its head in the node itself,
    // read with the node instead of from a block of its own; more lists are held in listsHeap_.
    vrNode** lists_ = listInline_;
    vrNode* listInline_[1] = {nullptr};
    // The nodes of list 0 the last back-to-front drawing walked, in list order: fetched ahead of
    // the next walk (renderList, walkFetchingAhead). Beside the heads, read with them.
    std::vector<vrNode*> walkHint_;
    int32_t listCount_ = 0;
    std::unique_ptr<vrNode*[]> listsHeap_;
    // The children that may gather, list by list in list order (list i from gathererStart_[i] up
    // to gathererStart_[i + 1]): the pass visits these alone instead of walking every mesh of a
    // route's long lists (back to front it walked each list to its end first). Listed again after
    // any change that makes this container's answer unknown.
    std::vector<vrNode*> gatherers_;
    std::vector<uint32_t> gathererStart_;
    bool gatherersKnown_ = false;
    // The same for the children a query may find something under: a wheel's query of its room
    // visits the few that can answer (the trucks among a room's chunks) instead of every chunk.
    std::vector<vrNode*> queryers_;
    std::vector<uint32_t> queryerStart_;
    bool queryersKnown_ = false;
    friend class vrNode;
};

class vrNodeSpace : public vrNodeParent {
public:
    vrNodeSpace();
    explicit vrNodeSpace(const char* name);

    int load(ByteReader& in) override;

    void setMatrix(const T_Matrix& m, int mode);
    void getMatrix(T_Matrix& out) const { out = local; }
    int getWorldMatrix(T_Matrix& out);

    int32_t mode = 0;
    T_Matrix local;
};

// The inverse of a placing space's world matrix, kept while that matrix stands bit for bit: a
// moving object is asked about by every point of its neighbours in a frame, all in one place.
class vrPlacedInverse {
public:
    const T_Matrix& of(const T_Matrix& world);

private:
    T_Matrix world_, inverse_;
    bool known_ = false;
};

// Deletes a node chain (a list head and its followers) as a container's destructor does.
void deleteNodeList(vrNode*& head);
// How many nodes visits have deleted (NODE_DELETE_AFTER_VISIT) since the start: whatever keeps node
// pointers from one visit of the tree to the next compares it to know they may be gone.
uint64_t vr_visit_deletions();
