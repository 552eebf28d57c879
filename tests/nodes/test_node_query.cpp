// Collision and trace queries through rooms, doors, placed objects, calls, test and event nodes.
#include "engine/render_stats.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "scene/collision_record.h"
#include "scene/node_call.h"
#include "scene/node_group.h"
#include "scene/node_object.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "tests/nodes/node_fixture.h"

using namespace nodes;

namespace {

// An event node that reports a contact for every segment crossing the plane z = 0 downwards.
vrNodeEvent* floorEvent(const char* name) {
    auto* e = new vrNodeEvent(5, name);
    e->surface.plane = T_Plane{0, 0, 1, 0};
    e->parameters.word0 = 1;
    e->parameters.word1 = 4;
    return e;
}

vrCollision segment(const T_Vector& from, const T_Vector& to) {
    vrCollision r;
    r.start = from;
    r.end = to;
    return r;
}

// Room "a" with a door at y = 5 into room "b", which holds a floor event.
struct Rooms {
    vrNodeRoom a{"a"}, b{"b"};
    vrNodeDLDoor* door = new vrNodeDLDoor("door");
    Rooms() {
        door->setCorners(T_Vector(-1, 5, -1), T_Vector(1, 5, 1));
        door->roomBehind = &b;
        std::strcpy(door->moduleName, "east");
        a.insertChild(0, door);
        b.insertChild(0, floorEvent("floor"));
    }
};

}  // namespace

TEST(NodeQuery, SegmentsCrossDoorsIntoTheRoomWhereTheyEnd) {
    Rooms rooms;
    ASSERT_GT(rooms.door->normal.y, 0.0f);
    vrCollision trace = segment(T_Vector(0, 0, 0), T_Vector(0, 10, 0));
    EXPECT_EQ(rooms.a.query(0, trace), 2u);
    EXPECT_EQ(trace.room, &rooms.b);

    vrCollision hit = segment(T_Vector(0, 0, 0.5f), T_Vector(0, 10, -0.5f));
    EXPECT_EQ(rooms.a.query(QUERY_COLLIDE | QUERY_INSIDE, hit), 3u) << "contact behind the door, room changed";
    EXPECT_EQ(hit.room, &rooms.b);
    ASSERT_NE(hit.event, nullptr);
    EXPECT_EQ(static_cast<vrEventRecord*>(hit.event)->word1, 4u);

    vrCollision beside = segment(T_Vector(3, 0, 0), T_Vector(3, 10, 0));
    EXPECT_EQ(rooms.a.query(0, beside), 0u) << "passing beside the door";

    vrCollision backwards = segment(T_Vector(0, 10, 0), T_Vector(0, 0, 0));
    EXPECT_EQ(rooms.a.query(0, backwards), 0u) << "doors are crossed from their front";

    rooms.door->roomBehind = nullptr;
    vrCollision unloaded = segment(T_Vector(0, 0, 0), T_Vector(0, 10, 0));
    std::strcpy(unloaded.moduleName, "stale");
    EXPECT_EQ(rooms.a.query(0, unloaded), 4u);
    EXPECT_STREQ(unloaded.moduleName, "east");

    vrNodeDoor plain("plain");
    plain.setCorners(T_Vector(-1, 5, -1), T_Vector(1, 5, 1));
    vrCollision nowhere = segment(T_Vector(0, 0, 0), T_Vector(0, 10, 0));
    std::strcpy(nowhere.moduleName, "stale");
    EXPECT_EQ(plain.query(0, nowhere), 4u);
    EXPECT_STREQ(nowhere.moduleName, "");
}

TEST(NodeQuery, PlacedObjectsAndTheirCollisionProxies) {
    vrNodeSpace space("sp");
    T_Matrix::translation(space.local, T_Vector(100, 0, 0));
    vrNodeObject object("o");
    object.space = &space;
    object.surface = 77;
    object.insertChild(0, floorEvent("visible"));
    vrNodeStGroup proxy("proxy");
    proxy.insertChild(0, floorEvent("coarse"));
    object.collisionProxy = &proxy;

    // A collision query goes to the proxy only; the object's own segments are not asked.
    vrCollision r = segment(T_Vector(100, 0, 1), T_Vector(100, 0, -1));
    EXPECT_EQ(object.query(QUERY_COLLIDE, r), 1u);
    EXPECT_EQ(r.hit, proxy.getList(0));
    EXPECT_EQ(r.surface, 77u);
    EXPECT_FLOAT_EQ(r.matrix.row[3].x, -100.0f) << "a hit leaves the record in the object's frame";

    vrCollision inside = segment(T_Vector(100, 0, 1), T_Vector(100, 0, -1));
    EXPECT_EQ(object.query(QUERY_COLLIDE | QUERY_INSIDE, inside), 1u);
    EXPECT_EQ(inside.hit, object.getList(0));

    vrCollision miss = segment(T_Vector(100, 0, 1), T_Vector(100, 0, 2));
    EXPECT_EQ(object.query(QUERY_COLLIDE, miss), 0u);
    EXPECT_FLOAT_EQ(miss.matrix.row[3].x, 0.0f) << "a miss leaves the transform as it was";
}

TEST(NodeQuery, CallNodesAnswerCollisionsForTheirOwner) {
    vrNodeSpace space("sp");
    T_Matrix::translation(space.local, T_Vector(0, 0, 5));
    vrNodeStGroup shape("shape");
    shape.insertChild(0, floorEvent("e"));
    vrNodeCall call("truck");
    call.called = &shape;
    call.space = &space;
    call.ownerTag = 42;

    vrCollision trace = segment(T_Vector(0, 0, 6), T_Vector(0, 0, 4));
    EXPECT_EQ(call.query(QUERY_INSIDE, trace), 0u) << "calls take part only in collision queries";

    vrCollision hit = segment(T_Vector(0, 0, 6), T_Vector(0, 0, 4));
    EXPECT_EQ(call.query(QUERY_COLLIDE | QUERY_INSIDE, hit), 1u);
    EXPECT_EQ(hit.hitOwner, 42u);
    EXPECT_NEAR(hit.contactPoint.z, 0.0f, 1e-5);

    vrCollision self = segment(T_Vector(0, 0, 6), T_Vector(0, 0, 4));
    self.user = 42;
    EXPECT_EQ(call.query(QUERY_COLLIDE | QUERY_INSIDE, self), 0u);
    EXPECT_FLOAT_EQ(self.matrix.row[3].z, 0.0f);
    EXPECT_FLOAT_EQ(self.start.z, 6.0f);

    vrNodeCall* proxy = call.makeProxy(call.sphere);
    vrCollision viaProxy = segment(T_Vector(0, 0, 6), T_Vector(0, 0, 4));
    EXPECT_EQ(proxy->query(QUERY_COLLIDE | QUERY_INSIDE, viaProxy), 0u) << "only the source answers";
    delete proxy;
    call.proxy = nullptr;
}

TEST(NodeQuery, TestNodeChoosesListsBySegmentAndContact) {
    // Inside a ball of radius 5 at the origin list 0 applies, outside it list 1.
    vrNodeTest test(1, "t");
    test.surface.radius = 5;
    auto* innerFloor = floorEvent("inner");
    test.insertChild(0, innerFloor);
    auto* outerFloor = new vrNodeEvent(5, "outer");
    outerFloor->surface.plane = T_Plane{0, 0, 1, 10};  // z = -10
    test.insertChild(1, outerFloor);
    const uint32_t mode = QUERY_COLLIDE | QUERY_INSIDE;

    vrCollision within = segment(T_Vector(0, 0, 1), T_Vector(0, 0, -1));
    EXPECT_EQ(test.query(mode, within), 1u);
    EXPECT_EQ(within.hit, innerFloor);
    EXPECT_EQ(within.testSurface, &innerFloor->surface) << "the event that answered names its surface";

    // Leaving the ball: list 0 first, but its contact at z = 0 is inside, so it counts.
    vrCollision leaving = segment(T_Vector(0, 0, 1), T_Vector(0, 0, -20));
    EXPECT_EQ(test.query(mode, leaving), 1u);
    EXPECT_EQ(leaving.hit, innerFloor);

    // Entering from outside: list 1 first; its plane lies beyond the move, list 0 then answers.
    vrCollision entering = segment(T_Vector(0, 0, 20), T_Vector(0, 0, -1));
    EXPECT_EQ(test.query(mode, entering), 1u);
    EXPECT_EQ(entering.hit, innerFloor);

    // A list-0 contact that lies outside the surface is not taken there.
    innerFloor->surface.plane = T_Plane{0, 0, 1, 8};  // z = -8, outside the ball
    vrCollision rejected = segment(T_Vector(0, 0, 1), T_Vector(0, 0, -9));
    EXPECT_EQ(test.query(mode, rejected), 0u);
}

TEST(NodeQuery, EventsAnswerOnlyCollisionQueriesFromInside) {
    std::unique_ptr<vrNodeEvent> e(floorEvent("e"));
    for (uint32_t mode : {0u, QUERY_INSIDE, QUERY_COLLIDE}) {
        vrCollision r = segment(T_Vector(0, 0, 1), T_Vector(0, 0, -1));
        EXPECT_EQ(e->query(mode, r), 0u) << mode;
    }
    vrCollision r = segment(T_Vector(0, 0, 1), T_Vector(0, 0, -1));
    EXPECT_EQ(e->query(QUERY_INSIDE | QUERY_COLLIDE, r), 1u);
    EXPECT_EQ(r.contactKind, 1);
    EXPECT_FLOAT_EQ(r.contactNormal.z, 1.0f);
    e->flags |= NODE_HIDDEN;
    vrCollision hidden = segment(T_Vector(0, 0, 1), T_Vector(0, 0, -1));
    EXPECT_EQ(e->query(QUERY_INSIDE | QUERY_COLLIDE, hidden), 0u);
}

TEST(NodeQuery, ASegmentThroughTwoDoorsEndsInTheDeepestRoom) {
    vrNodeRoom a("a"), b("b"), c("c");
    auto* ab = new vrNodeDoor("ab");
    ab->setCorners(T_Vector(-1, 5, -1), T_Vector(1, 5, 1));
    ab->roomBehind = &b;
    a.insertChild(0, ab);
    auto* bc = new vrNodeDoor("bc");
    bc->setCorners(T_Vector(-1, 10, -1), T_Vector(1, 10, 1));
    bc->roomBehind = &c;
    b.insertChild(0, bc);
    vrCollision r = segment(T_Vector(0, 0, 0), T_Vector(0, 15, 0));
    EXPECT_EQ(a.query(0, r), 2u);
    EXPECT_EQ(r.room, &c);
    vrCollision shorter = segment(T_Vector(0, 0, 0), T_Vector(0, 7, 0));
    EXPECT_EQ(a.query(0, shorter), 2u);
    EXPECT_EQ(shorter.room, &b);
}

TEST(NodeQuery, AnAnswerThatLeadsNowhereNamesTheWorldPartToLoad) {
    // Door "east" leads into the loaded room b; inside b a second door leads nowhere. The answer
    // (room changed, leads nowhere) names a part whenever it leads nowhere: the inner door's part
    // when it is a world-part door, else the loaded door's own.
    struct Case {
        const char* name;
        bool innerIsWorldPart;
        const char* expected;
    } cases[] = {
        {"plain door inside", false, "east"},
        {"world-part door inside", true, "far"},
    };
    for (const Case& c : cases) {
        Rooms rooms;
        vrNodeDoor* inner = c.innerIsWorldPart ? new vrNodeDLDoor("inner") : new vrNodeDoor("inner");
        inner->setCorners(T_Vector(-1, 8, -1), T_Vector(1, 8, 1));
        if (c.innerIsWorldPart) std::strcpy(static_cast<vrNodeDLDoor*>(inner)->moduleName, "far");
        rooms.b.insertChild(0, inner);
        vrCollision r = segment(T_Vector(0, 0, 0), T_Vector(0, 10, 0));
        std::strcpy(r.moduleName, "stale");
        EXPECT_EQ(rooms.a.query(0, r), 6u) << c.name;
        EXPECT_EQ(r.room, &rooms.b) << c.name;
        EXPECT_STREQ(r.moduleName, c.expected) << c.name;
    }
}

namespace {

// A node whose query takes 5 ms of the clock.
struct SlowNode : vrNode {
    SlowNode() : vrNode("slow", NT_SEGMENT) {}
    uint32_t query(uint32_t, vrCollision&) override {
        platform::advance_virtual_clock(5.0);
        return 0;
    }
};

}  // namespace

TEST(NodeQuery, ARoomQueryIsTimedOnceForTheFrameStatistics) {
    // A contact query (a trace passes door-less nodes by) through the door reaches a slow node in the
    // room behind: the outer room times the whole query into the collision accumulator, the nested room
    // does not add it again. Until the timing report asks for it, nothing is timed.
    const platform::Backend saved = platform::backend();
    platform::set_backend(platform::Backend::headless);
    Rooms rooms;
    rooms.b.insertChild(0, new SlowNode);
    rooms.a.insertChild(0, new SlowNode);
    render_stats.collision = 0.0;
    vrCollision r = segment(T_Vector(0, 0, 0), T_Vector(0, 10, 0));
    rooms.a.query(QUERY_COLLIDE, r);
    EXPECT_DOUBLE_EQ(render_stats.collision, 0.0);
    render_stats.timeCollision = true;
    rooms.a.query(QUERY_COLLIDE, r);
    EXPECT_DOUBLE_EQ(render_stats.collision, 10000.0);  // microseconds
    rooms.b.query(QUERY_COLLIDE, r);
    EXPECT_DOUBLE_EQ(render_stats.collision, 15000.0);
    render_stats.collision = 0.0;
    render_stats.timeCollision = false;
    platform::set_backend(saved);
}
