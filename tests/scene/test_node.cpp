// The node contract: child lists, detach, visits, render and query walks, bounds and space matrices.
#include <string>
#include <vector>

#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/node.h"
#include "scene/node_object.h"
#include "scene/node_sound.h"
#include "scene/segment.h"
#include "tests/scene/scene_test.h"

namespace {

// A leaf that records the order in which it is drawn and answers queries as told.
class ProbeNode : public vrNode {
public:
    // The defaults make a probe that never answers a query; a test passes a nonzero answer and a
    // distance to make one that does.
    ProbeNode(const char* name, std::string* log, uint32_t answer = 0, float distance = 0.0f)
        : vrNode(name, NT_SOUND), log_(log), answer_(answer), distance_(distance) {}
    // The name is logged only when the base render returns nonzero, so a node the base declines to
    // draw leaves no trace in the log.
    int render(uint32_t flags, vrRenderContext* context) override {
        if (!vrNode::render(flags, context)) return 0;
        *log_ += name();
        return 1;
    }
    // The record is written only for a nonzero answer, so a probe that answers 0 leaves an earlier
    // contact in it intact. The distance becomes the x coordinate of the contact point.
    uint32_t query(uint32_t, vrCollision& record) override {
        if (answer_) {
            record.contactPoint = T_Vector(distance_, 0, 0);
            record.hit = this;
        }
        return answer_;
    }

private:
    // Borrowed, not owned: each test declares its string before the nodes so that it outlives
    // them.
    std::string* log_;
    uint32_t answer_;
    float distance_;
};

// Follows the sibling links from the given node to the end, so a null start gives an empty string.
// One-letter names let the result be read directly as the list order.
std::string names_of(vrNode* first) {
    std::string s;
    for (vrNode* n = first; n; n = n->nextNode()) s += n->name();
    return s;
}

}  // namespace

TEST(NodeTree, InsertPutsFirstAndAppendPutsLast) {
    std::string log;
    // The last argument is the number of child lists: with 1, index 0 is the only valid one.
    vrNodeParent inserted("p", NT_GROUP, 1), appended("q", NT_GROUP, 1);
    // Set before any child is added, because the check below expects a child to take its parent's
    // owner on insertion.
    inserted.owner = &log;
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(inserted.insertChild(0, new ProbeNode(n, &log)), 1);
        EXPECT_NE(appended.appendChild(0, new ProbeNode(n, &log), nullptr), nullptr);
    }
    EXPECT_EQ(names_of(inserted.getList(0)), "321");
    EXPECT_EQ(names_of(appended.getList(0)), "123");
    EXPECT_EQ(inserted.getList(0)->owner, &log);
    EXPECT_EQ(inserted.getList(0)->parent, &inserted);

    // Index 1 is out of range for a parent with one list. A refused node is not taken over, so it
    // still belongs to the test and must be deleted here.
    auto* refused = new ProbeNode("x", &log);
    EXPECT_EQ(inserted.insertChild(1, refused), 0);
    EXPECT_EQ(inserted.appendChild(1, refused, nullptr), nullptr);
    EXPECT_EQ(inserted.getList(1), nullptr);
    delete refused;

    // Appending after a given node links it there, whatever list that node is in.
    vrNode* middle = appended.getList(0)->nextNode();
    appended.appendChild(0, new ProbeNode("4", &log), middle);
    EXPECT_EQ(names_of(appended.getList(0)), "1243");
}

TEST(NodeTree, DetachFirstMiddleAndRoot) {
    std::string log;
    vrNodeParent p("p", NT_GROUP, 2);
    // Inserting at the front reverses the order, so adding 3, 2, 1 gives a list that reads 123.
    for (const char* n : {"3", "2", "1"}) p.insertChild(1, new ProbeNode(n, &log));
    vrNode* first = p.getList(1);
    // Detaching the head must move the list's start to the next node and clear that node's back
    // link. The detached node then belongs to the caller, hence the delete.
    EXPECT_EQ(first->detach(), 1);
    EXPECT_EQ(names_of(p.getList(1)), "23");
    EXPECT_EQ(p.getList(1)->prev, nullptr);
    EXPECT_EQ(first->parent, nullptr);
    delete first;

    // Restores 123 so that the second node has a neighbour on both sides when it is detached.
    p.insertChild(1, new ProbeNode("1", &log));
    vrNode* middle = p.getList(1)->nextNode();
    EXPECT_EQ(middle->detach(), 1);
    EXPECT_EQ(names_of(p.getList(1)), "13");
    delete middle;

    // A node without a parent has nothing to be detached from, so detach reports 0, and it is its
    // own root.
    ProbeNode root("r", &log);
    EXPECT_EQ(root.detach(), 0);
    EXPECT_EQ(root.getRoot(), &root);
    EXPECT_EQ(p.getList(1)->getRoot(), &p);
}

TEST(NodeTree, VisitIsPreOrderAndDeletesMarkedNodes) {
    std::string log;
    vrNodeParent top("t", NT_GROUP, 2);
    auto* inner = new vrNodeParent("i", NT_GROUP, 1);
    inner->appendChild(0, new ProbeNode("a", &log), nullptr);
    top.appendChild(0, inner, nullptr);
    auto* doomed = new ProbeNode("d", &log);
    // The mark does not hide the node from the visitor: d is still seen once, then it is gone from
    // list 0, and the walk goes on to b in list 1.
    doomed->flags |= NODE_DELETE_AFTER_VISIT;
    top.appendChild(0, doomed, nullptr);
    top.appendChild(1, new ProbeNode("b", &log), nullptr);
    std::string order;
    top.visit([&](vrNode* n) {
        order += n->name();
        return 0;
    });
    EXPECT_EQ(order, "tiadb");
    EXPECT_EQ(names_of(top.getList(0)), "i");
}

TEST(NodeTree, RenderListOrderAndHiddenNodes) {
    std::string log;
    vrNodeParent p("p", NT_GROUP, 1);
    for (const char* n : {"1", "2", "3"}) p.appendChild(0, new ProbeNode(n, &log), nullptr);
    // The four effective steps log 123, then 321 backwards, then 23 once the first node is hidden;
    // list indices 5 and -1 add nothing.
    p.renderList(0, 0, nullptr);
    p.renderList(0, RENDER_BACK_TO_FRONT, nullptr);
    p.getList(0)->flags |= NODE_HIDDEN;
    p.renderList(0, 0, nullptr);
    p.renderList(5, 0, nullptr);
    p.renderList(-1, 0, nullptr);
    EXPECT_EQ(log, "123321" "23");
}

TEST(NodeTree, NearestContactQuery) {
    std::string log;
    vrNodeParent p("p", NT_GROUP, 1);
    p.appendChild(0, new ProbeNode("none", &log, 0), nullptr);
    p.appendChild(0, new ProbeNode("far", &log, 1, 5.0f), nullptr);
    auto* nearNode = new ProbeNode("near", &log, 1, 3.0f);
    p.appendChild(0, nearNode, nullptr);
    p.appendChild(0, new ProbeNode("farther", &log, 1, 9.0f), nullptr);

    vrCollision record;
    // The contact at 5 is taken first, 3 replaces it, and 9 is too far to replace 3. The probe
    // that answers 0 is passed over.
    EXPECT_EQ(p.queryList(0, QUERY_NEAREST, record), 1u);
    EXPECT_EQ(record.hit, nearNode);

    vrCollision first;
    // Without the nearest flag the first node that answers ends the search, even though a closer
    // one follows.
    EXPECT_EQ(p.queryList(0, 0, first), 1u);
    EXPECT_STREQ(first.hit->name(), "far");

    auto* overriding = new ProbeNode("override", &log, 3, 50.0f);
    p.appendChild(0, overriding, nullptr);
    p.appendChild(0, new ProbeNode("closest", &log, 1, 0.5f), nullptr);
    vrCollision again;
    // The result is the winning node's own answer, 1, not a combination with the 3 seen earlier.
    EXPECT_EQ(p.queryList(0, QUERY_NEAREST, again), 1u);  // a closer plain contact after the override
    EXPECT_STREQ(again.hit->name(), "closest");
    EXPECT_EQ(p.queryList(3, QUERY_NEAREST, again), 0u);
}

// Meshes and the containers that only ask their lists cannot answer a query: the walk passes them
// by, and looks again once a node joins or leaves a list below.
TEST(NodeTree, QueriesPassByWhatCannotAnswerUntilItsListsChange) {
    std::string log;
    vrNodeParent room("room", NT_GROUP, 1);
    auto* sort = new vrNodeSort("sort");
    auto* chunk = new vrNodeStObject("chunk");
    chunk->appendChild(0, new vrNodeSegment("mesh"), nullptr);
    sort->appendChild(0, chunk, nullptr);
    room.appendChild(0, sort, nullptr);
    auto* farther = new ProbeNode("farther", &log, 1, 9.0f);
    room.appendChild(0, farther, nullptr);
    // Asking before the lists change matters: the later checks then show that an answer already
    // given is revised.
    EXPECT_FALSE(sort->mayQuery());
    EXPECT_FALSE(chunk->mayQuery());
    EXPECT_TRUE(room.mayQuery());

    auto* nearer = new ProbeNode("nearer", &log, 1, 2.0f);
    // The node joins two levels below the room, so the change has to reach the sort node above the
    // chunk as well.
    chunk->appendChild(0, nearer, nullptr);
    EXPECT_TRUE(sort->mayQuery()) << "a node that answers joined below";
    vrCollision record;
    EXPECT_EQ(room.queryList(0, QUERY_NEAREST, record), 1u);
    EXPECT_EQ(record.hit, nearer);

    // An assertion rather than an expectation, so that the delete is not reached while the node is
    // still linked in the list.
    ASSERT_EQ(nearer->detach(), 1);
    delete nearer;
    EXPECT_FALSE(sort->mayQuery());
    vrCollision again;
    EXPECT_EQ(room.queryList(0, QUERY_NEAREST, again), 1u);
    EXPECT_EQ(again.hit, farther);

    // A static object with a stand-in for collisions answers through it.
    vrNodeSegment proxy("proxy");
    auto* stood = new vrNodeStObject("stood");
    // Set before the append, since a node joining the list is what makes the containers above look
    // again.
    stood->collisionProxy = &proxy;
    sort->appendChild(0, stood, nullptr);
    EXPECT_TRUE(sort->mayQuery());
}

TEST(NodeTree, ContainerBoundsFromList0AndMerges) {
    std::string log;
    vrNodeParent p("p", NT_GROUP, 2);
    auto* a = new ProbeNode("a", &log);
    a->sphere.centre = T_Vector(0, 0, 0);
    a->sphere.radius = 1;
    auto* b = new ProbeNode("b", &log);
    b->sphere.centre = T_Vector(4, 0, 0);
    b->sphere.radius = 1;
    p.appendChild(0, a, nullptr);
    p.appendChild(1, b, nullptr);
    // The spheres span x from -1 to 5, giving centre 2 and radius 3. The second one sits in list
    // 1, so the bounds take in more than list 0.
    p.updateBounds();
    EXPECT_FLOAT_EQ(p.sphere.centre.x, 2.0f);
    EXPECT_FLOAT_EQ(p.sphere.radius, 3.0f);
}

TEST(NodeTree, MergeSpheres) {
    vrSphere a{T_Vector(0, 0, 0), 1}, same{T_Vector(0, 0, 0), 2};
    mergeSpheres(a, same);
    EXPECT_FLOAT_EQ(a.radius, 0.0f);  // equal centres: the direction is zero

    vrSphere big{T_Vector(0, 0, 0), 10}, inside{T_Vector(1, 0, 0), 1};
    mergeSpheres(big, inside);
    // From A's far side to B's far side: not a containing sphere.
    EXPECT_FLOAT_EQ(big.centre.x, -4.0f);
    // The far sides lie at -10 and 2, so the midpoint is -4 and half the span is 6.
    EXPECT_FLOAT_EQ(big.radius, 6.0f);
}

TEST(SpaceNode, WorldMatrixChainsAndForcesRelativeMode) {
    vrNodeSpace parent("p"), *child = new vrNodeSpace("c");
    T_Matrix::translation(parent.local, T_Vector(10, 0, 0));
    parent.mode = 1;
    T_Matrix rz;
    T_Matrix::rotation_z(rz, 1.5707963f);
    child->local = rz;
    // Written after the rotation is copied in, because that assignment replaces the whole matrix,
    // translation row included.
    child->local.row[3] = T_Vector(1, 0, 0);
    parent.appendChild(0, child, nullptr);
    T_Matrix world;
    EXPECT_EQ(child->getWorldMatrix(world), 1);
    // The call also changes the child: its mode is 2 afterwards, though the test never set it.
    EXPECT_EQ(child->mode, 2);
    // Vectors multiply from the left, so the child's matrix applies first: (1,0,0) turns to
    // (0,1,0), the child's offset makes it (1,1,0), and the parent's makes it (11,1,0).
    const T_Vector p = T_Vector(1, 0, 0) * world;
    EXPECT_NEAR(p.x, 11.0f, 1e-5);
    EXPECT_NEAR(p.y, 1.0f, 1e-5);

    vrNodeSpace lone("l");
    lone.mode = 7;
    T_Matrix untouched;
    untouched.row[3] = T_Vector(5, 5, 5);
    // With no parent and mode 7 the call returns 0 and leaves the output alone; the fives are
    // there to reveal any write.
    EXPECT_EQ(lone.getWorldMatrix(untouched), 0);
    EXPECT_FLOAT_EQ(untouched.row[3].x, 5.0f);

    T_Matrix t;
    T_Matrix::translation(t, T_Vector(0, 1, 0));
    lone.setMatrix(t, 0);
    lone.setMatrix(rz, 2);  // local x M: the translation turns too
    // The quarter turn carries the offset (0,1,0) to (-1,0,0).
    EXPECT_NEAR(lone.local.row[3].x, -1.0f, 1e-5);
    lone.setMatrix(t, 1);   // M x local
    // Here the new offset (0,1,0) passes through the existing rotation, becoming (-1,0,0), and
    // adds to the -1 already there.
    EXPECT_NEAR(lone.local.row[3].x, -2.0f, 1e-5);
    // An unknown mode leaves the local matrix as it was.
    lone.setMatrix(t, 9);
    EXPECT_NEAR(lone.local.row[3].x, -2.0f, 1e-5);
}
