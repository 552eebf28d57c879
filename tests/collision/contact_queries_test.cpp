// Walkers, the trace into the room that holds a move's end, named trees with their neighbour
// retry, and the contact operations, on small scenes of rooms, doors and trees.
#include "collision/contact_operations.h"
#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "scene_fixture.h"

using namespace collision_test;

namespace {

// room_001 (y < 10) with its road and object trees and a door at y = 10 into room_002 (y 10..20),
// which has a road tree only and a door at y = 20 into room_003, which has no trees at all.
struct TwoRooms {
    // The first four characters of a room's name are skipped and the rest is the key: "room_001"
    // gives "_001", so its trees must be called "road_001" and "obj_001" for the named queries to
    // find them.
    vrNodeRoom a{"room_001"}, b{"room_002"}, c{"room_003"};
    // The second number comes back as word1 of the contact's event record. It is 1 here and 5 on
    // road_b, so a test can tell which road answered.
    vrNodeEvent* road_a = face_event(1, 1, {}, {level(-50, -50, 50, 10, 0)}, "asphalt");
    vrNodeEvent* road_b = face_event(1, 5, {}, {level(-50, 10, 50, 20, 1)}, "concrete");
    // The crate's face lies at height 1, above the road at height 0. A vertical segment at (3, 3)
    // crosses both, and the height of the contact shows which tree it came from.
    vrNodeEvent* crate = face_event(0, 0, {}, {level(2, 2, 4, 4, 1)}, "crate");
    TwoRooms() {
        // The road tree must stay ahead of the object tree: a search of the whole room answers
        // from the first tree that is hit, and the test of FindContactInWorld counts on the road.
        add(a, {tree("road_001", {road_a}), tree("obj_001", {crate}), door_at(10, 50, &b)});
        add(b, {tree("road_002", {road_b}), door_at(20, 50, &c)});
    }
};

}  // namespace

// Runs each walker of the table on a spy node that keeps the mode and the record it was given, so
// the checks concern what the node saw during the walk and not what is left in the record
// afterwards.
TEST(Walkers, SetUpTheRecordAndAskTheNodeInTheirMode) {
    struct Walker {
        const char* name;
        std::function<uint32_t(vrNode*, vrCollision&)> walk;
        uint32_t mode;
        float radius;
        bool clears_event;
        uint32_t ignored;  // the ignored owner the node saw (7: left as the caller set it)
    };
    const T_Vector s(1, 2, 3), e(4, 5, 6);
    // The mode follows the shape: 0 for the trace, 4 for a bare segment, 6 for the walkers that
    // take a radius. Those given an owner, 9 here, put it into user before the node is asked; the
    // others leave the caller's value.
    const Walker walkers[] = {
        {"trace", [&](vrNode* n, vrCollision& r) { return WalkTreeForContact(n, s, e, r); }, 0, 0, false, 7},
        {"mode 4", [&](vrNode* n, vrCollision& r) { return WalkTreeForContactMode4(n, s, e, r); }, 4, 0, true, 7},
        {"mode 4 owner", [&](vrNode* n, vrCollision& r) { return WalkTreeForContactMode4Owner(n, s, e, r, 9); }, 4, 0,
         true, 9},
        {"sphere owner", [&](vrNode* n, vrCollision& r) { return WalkTreeForSphereOwner(n, s, e, r, 9, 0.5f); }, 6,
         0.5f, true, 9},
        {"sphere", [&](vrNode* n, vrCollision& r) { return WalkTreeForSphere(n, s, e, r, 0.5f); }, 6, 0.5f, true, 7},
        {"1", [&](vrNode* n, vrCollision& r) { return WalkTreeForContact1(n, s, e, r); }, 4, 0, true, 7},
        {"2", [&](vrNode* n, vrCollision& r) { return WalkTreeForContact2(n, s, e, r, 9); }, 4, 0, true, 9},
        {"3", [&](vrNode* n, vrCollision& r) { return WalkTreeForContact3(n, s, e, r, 9, 0.5f); }, 6, 0.5f, true, 9},
        {"4", [&](vrNode* n, vrCollision& r) { return WalkTreeForContact4(n, s, e, r, 0.5f); }, 6, 0.5f, true, 7},
    };
    int event_marker = 0;
    for (const Walker& w : walkers) {
        // The spy answers with the room bit and no contact bit, so a walker that masks its answer
        // down to the contact returns 0 while the others pass HIT_ROOM through.
        SpyNode spy(HIT_ROOM);
        vrCollision r;
        // The record starts with values that differ from what a walker has to write, such as
        // radius 3 against 0 or 0.5 and hitOwner 11 against 0. A field the walker forgets to set
        // therefore shows up as stale.
        r.radius = 3;
        T_Matrix::translation(r.matrix, T_Vector(5, 5, 5));
        r.hitOwner = 11;
        r.user = 7;
        r.event = &event_marker;
        const uint32_t answer = w.walk(&spy, r);
        EXPECT_EQ(spy.seen_mode, w.mode) << w.name;
        EXPECT_FLOAT_EQ(spy.seen.radius, w.radius) << w.name;
        EXPECT_FLOAT_EQ(spy.seen.matrix.row[3].x, 0) << w.name << ": the walk starts in world coordinates";
        expect_near(spy.seen.start, s, 0, w.name);
        expect_near(spy.seen.end, e, 0, w.name);
        EXPECT_EQ(spy.seen.hitOwner, 0u) << w.name;
        EXPECT_EQ(spy.seen.user, w.ignored) << w.name;
        // Comparing two truth values checks both directions: the trace must hand the caller's
        // event on, and the other walkers must have cleared it.
        EXPECT_EQ(spy.seen.event == nullptr, w.clears_event) << w.name;
        // The contact walkers 1 and 2 answer only the contact bit.
        const bool contact_only = std::string(w.name) == "1" || std::string(w.name) == "2";
        EXPECT_EQ(answer, contact_only ? 0u : HIT_ROOM) << w.name;

        // A fresh record is needed because the walk above has already overwritten the radius in r.
        vrCollision untouched;
        untouched.radius = 3;
        EXPECT_EQ(w.walk(nullptr, untouched), 0u) << w.name;
        EXPECT_FLOAT_EQ(untouched.radius, 3) << w.name << ": a null node leaves the record alone";
    }
}

TEST(Walkers, TheContactWalkersBringTheContactToWorldCoordinates) {
    vrNodeSpace space("place");
    // The object is turned a quarter about z and moved 100 along x. The world point (100.5, 0.2)
    // is (0.5, 0.2) from its origin and (0.2, -0.5) once turned back, which lies within the face
    // from -1 to 1.
    T_Matrix::rotation_z(space.local, 1.5707963f);
    space.local.row[3] = T_Vector(100, 0, 0);
    vrNodeObject object("crate");
    object.space = &space;
    auto* proxy = new vrNodeStGroup("crate_c");
    add(*proxy, {face_event(0, 0, {}, {level(-1, -1, 1, 1, 0)})});
    object.insertChild(0, proxy);
    object.collisionProxy = proxy;

    vrCollision r;
    EXPECT_EQ(WalkTreeForContact1(&object, T_Vector(100.5f, 0.2f, 1), T_Vector(100.5f, 0.2f, -1), r), 1u);
    expect_near(r.contactPoint, T_Vector(100.5f, 0.2f, 0));
    expect_near(r.contactNormal, T_Vector(0, 0, 1));
    // The matrix in the record leads from world to object coordinates: the shift of (-100, 0),
    // turned back by a quarter, becomes (0, 100). Mapping the contact to the world must not
    // replace it.
    EXPECT_NEAR(r.matrix.row[3].x, 0, 1e-4) << "the transform stays the node's";
    EXPECT_NEAR(r.matrix.row[3].y, 100, 1e-4);

    // A sideways wall of the object, met by a sphere: the normal turns with the object.
    vrCollision raw;
    // This walker leaves the contact in the object's coordinates, so the mapping can be tried as a
    // step of its own. The copy is mapped first, which keeps raw unmapped for the second check.
    EXPECT_EQ(WalkTreeForContactMode4(&object, T_Vector(100.5f, 0.2f, 1), T_Vector(100.5f, 0.2f, -1), raw), 1u);
    vrCollision mapped = raw;
    TransformContactToWorld(mapped);
    expect_near(mapped.contactPoint, T_Vector(100.5f, 0.2f, 0));
    T_Matrix back;
    T_Matrix::invert(back, raw.matrix);
    T_Vector n(1, 0, 0);
    n.rotate(back);
    // An upward normal is the same before and after a turn about z and would not show whether the
    // normal is turned at all; a sideways one does, going from +x to +y.
    raw.contactNormal = T_Vector(1, 0, 0);
    TransformContactToWorld(raw);
    expect_near(raw.contactNormal, n);
    expect_near(raw.contactNormal, T_Vector(0, 1, 0));
}

// The doors stand at y = 10 and y = 20, so the moves ending at y = 5, 15 and 25 cross none, one
// and two of them.
TEST(RoomTrace, FindsTheRoomThatHoldsTheEndOfAMove) {
    TwoRooms w;
    EXPECT_EQ(FindTreeCollision(&w.a, T_Vector(0, 0, 5), T_Vector(0, 5, 5)), &w.a) << "within one room";
    EXPECT_EQ(FindTreeCollision(&w.a, T_Vector(0, 0, 5), T_Vector(0, 15, 5)), &w.b);
    EXPECT_EQ(FindTreeCollision(&w.a, T_Vector(0, 0, 5), T_Vector(0, 25, 5)), &w.c) << "behind the second door";
    EXPECT_EQ(FindTreeCollision(nullptr, T_Vector(0, 0, 5), T_Vector(0, 25, 5)), nullptr);
    EXPECT_EQ(FindNeighbourRoom(&w.a, 0, T_Vector(0, 0, 5), T_Vector(0, 15, 5)), &w.b);
    // Unlike FindTreeCollision, which gives back the starting room for a move that stays inside,
    // the neighbour search answers null when no door is crossed.
    EXPECT_EQ(FindNeighbourRoom(&w.a, 0, T_Vector(0, 0, 5), T_Vector(0, 5, 5)), nullptr);

    // Doors to world parts that are not loaded: the trace reports the part, the move stays.
    vrNodeRoom start("room_010");
    auto* to_part = new vrNodeDLDoor("to_part");
    to_part->setCorners(T_Vector(-50, 10, -50), T_Vector(50, 10, 50));
    std::strcpy(to_part->moduleName, "circuit\\far");
    start.insertChild(0, to_part);
    vrCollision r;
    // The old name makes both outcomes visible: here it must be overwritten by the door's part,
    // and further down it must be emptied by a door that names none.
    std::strcpy(r.moduleName, "stale");
    EXPECT_EQ(WalkTreeForContact(&start, T_Vector(0, 0, 5), T_Vector(0, 15, 5), r), HIT_UNLOADED);
    EXPECT_STREQ(r.moduleName, "circuit\\far");
    EXPECT_EQ(FindTreeCollision(&start, T_Vector(0, 0, 5), T_Vector(0, 15, 5)), &start);

    vrNodeRoom lone("room_011");
    lone.insertChild(0, door_at(10, 50, nullptr));
    vrCollision nowhere;
    std::strcpy(nowhere.moduleName, "stale");
    EXPECT_EQ(WalkTreeForContact(&lone, T_Vector(0, 0, 5), T_Vector(0, 15, 5), nowhere), HIT_UNLOADED);
    EXPECT_STREQ(nowhere.moduleName, "") << "a door without any room names no part";
}

TEST(RoomTrace, MeetsOnlyTheChildrenThatHoldDoors) {
    // A door nested in a group is still crossed; a child without doors is not asked by a trace.
    vrNodeRoom a("room_020"), b("room_021");
    auto* spy = new SpyNode(0);
    auto* group = new vrNodeStGroup("holder");
    group->insertChild(0, door_at(10, 50, &b));
    add(a, {spy, group});
    EXPECT_EQ(FindTreeCollision(&a, T_Vector(0, 0, 5), T_Vector(0, 15, 5)), &b);
    EXPECT_EQ(spy->calls, 0);
    // The skip rests on a mark in the child's own flags. A child without that mark has to be
    // asked, or a door placed in the room later could be missed.
    EXPECT_TRUE(spy->flags & NODE_NO_DOORS);
    vrCollision r;
    WalkTreeForContactMode4(&a, T_Vector(0, 0, 5), T_Vector(0, 15, 5), r);
    EXPECT_EQ(spy->calls, 1) << "a collision query asks every child";
    auto* late = new SpyNode(0);
    a.insertChild(0, late);
    FindTreeCollision(&a, T_Vector(0, 0, 5), T_Vector(0, 15, 5));
    EXPECT_EQ(late->calls, 1) << "a child placed later is asked";
}

using NamedTrees = FatalCatcher;

TEST_F(NamedTrees, AreFoundByTheRoomsKey) {
    TwoRooms w;
    ASSERT_NE(get_road_collision(&w.a), nullptr);
    EXPECT_STREQ(get_road_collision(&w.a)->name(), "road_001");
    EXPECT_STREQ(get_obj_collision(&w.a)->name(), "obj_001");
    EXPECT_EQ(get_obj_collision(&w.b), nullptr);
    EXPECT_EQ(get_road_collision(nullptr), nullptr);

    // A room of exactly four characters has an empty key.
    vrNodeRoom room("room");
    add(room, {tree("road", {}), tree("obj", {})});
    EXPECT_STREQ(get_road_collision(&room)->name(), "road");
    EXPECT_STREQ(get_obj_collision(&room)->name(), "obj");

    // Three characters are fewer than the four to be skipped, so no key can be cut from the name
    // and the queries raise a fatal error.
    vrNodeRoom short_name("rom");
    EXPECT_THAT(fatal_of([&] { get_road_collision(&short_name); }),
                ::testing::HasSubstr("get_road_collision(): (strlen<4)tree_name=rom"));
    EXPECT_THAT(fatal_of([&] { get_obj_collision(&short_name); }),
                ::testing::HasSubstr("get_obj_collision(): (len<4)tree_name=rom"));
    collision_room_setup(&short_name);
    EXPECT_FALSE(short_name.collisionTrees.found) << "the set-up leaves a short name for the query to report";

    // The set-up finds the trees once and keeps them with the room.
    collision_room_setup(&w.a);
    ASSERT_TRUE(w.a.collisionTrees.found);
    EXPECT_EQ(w.a.collisionTrees.road, get_road_collision(&w.a));
    EXPECT_EQ(w.a.collisionTrees.objects, get_obj_collision(&w.a));
    // The object tree still hangs in the room, yet the query now answers null: after the set-up
    // the kept pointers decide, so a tree hung in the room later is not seen through them.
    w.a.collisionTrees.objects = nullptr;
    EXPECT_EQ(get_obj_collision(&w.a), nullptr) << "a room that was set up is not searched again";
}

// The room a move leads into is kept for the next tree asked about that move, and for no other.
TEST_F(NamedTrees, ANeighbourMemoAnswersOnlyForItsOwnMove) {
    TwoRooms w;
    vrNodeRoom bare("room_052");
    bare.insertChild(0, door_at(10, 50, &w.b));
    // The first move drops straight down at y = 5 and never reaches the door. The second passes y
    // = 10 at height 3.3 and meets the neighbour's road, at height 1, at y = 11.4.
    const T_Vector in0(0, 5, 5), in1(0, 5, -5), over0(0, 9, 5), over1(0, 15, -5);
    NeighbourMemo memo;
    vrCollision inside, across, again, back;
    EXPECT_EQ(RoadSegmentContactPlain(&bare, in0, in1, inside, &memo), 0u);
    // The memo keeps a search that found nothing too: asked tells "no neighbour" apart from "not
    // traced yet", which a null room alone could not.
    EXPECT_TRUE(memo.asked);
    EXPECT_EQ(memo.room, nullptr);
    EXPECT_NE(RoadSegmentContactPlain(&bare, over0, over1, across, &memo), 0u) << "another move is traced afresh";
    EXPECT_EQ(memo.room, &w.b);
    EXPECT_NE(RoadSegmentContactPlain(&bare, over0, over1, again, &memo), 0u);
    // An answer for a repeated move must still fill in the room of the new record, just as the
    // first one did.
    EXPECT_EQ(again.room, &w.b);
    EXPECT_EQ(RoadSegmentContactPlain(&bare, in0, in1, back, &memo), 0u) << "the kept room is not another move's";
    vrNodeRoom other("room_053");
    EXPECT_EQ(RoadSegmentContactPlain(&other, over0, over1, back, &memo), 0u) << "nor another room's";
}

TEST_F(NamedTrees, AskTheNeighbourRoomWhenTheirOwnTreeHasNothing) {
    TwoRooms w;
    vrCollision r;
    fill_query_record(r, T_Vector(0, 5, 5), T_Vector(0, 5, -5), 0, 0);
    // The contact bit alone means that the room's own tree answered; a contact found next door
    // also carries HIT_ROOM and the neighbour in room, as below.
    EXPECT_EQ(RoadCollisionQuery(&w.a, QUERY_SEGMENT, r), HIT_CONTACT);
    EXPECT_EQ(static_cast<vrEventRecord*>(r.event)->word1, 1u);

    // Room 3 has no road tree and nothing beyond it: no answer.
    vrCollision lost;
    fill_query_record(lost, T_Vector(0, 25, 5), T_Vector(0, 25, -5), 0, 0);
    EXPECT_EQ(RoadCollisionQuery(&w.c, QUERY_SEGMENT, lost), 0u);

    // A room without a road tree whose segment passes into a room that has one.
    vrNodeRoom bare("room_050");
    bare.insertChild(0, door_at(10, 50, &w.b));
    vrCollision across;
    fill_query_record(across, T_Vector(0, 9, 5), T_Vector(0, 15, -5), 0, 0);
    EXPECT_EQ(RoadCollisionQuery(&bare, QUERY_SEGMENT, across), HIT_CONTACT | HIT_ROOM);
    EXPECT_EQ(across.room, &w.b);
    EXPECT_EQ(static_cast<vrEventRecord*>(across.event)->word1, 5u);
    EXPECT_NEAR(across.contactPoint.z, 1, 1e-4);

    // The neighbour is asked with the move the caller gave, even when the own tree moved it.
    vrNodeRoom mapped("room_051");
    SpyNode scribbler(0);
    scribbler.scribble = true;
    // The name matches the key of "room_051", so this tree is asked before the neighbour. The spy
    // stands in as its collision proxy and changes the ends of the move while finding nothing.
    auto* own = new vrNodeStGroup("road_051");
    own->collisionProxy = &scribbler;
    add(mapped, {own, door_at(10, 50, &w.b)});
    vrCollision moved;
    fill_query_record(moved, T_Vector(0, 9, 5), T_Vector(0, 15, -5), 0, 0);
    EXPECT_EQ(RoadCollisionQuery(&mapped, QUERY_SEGMENT, moved), HIT_CONTACT | HIT_ROOM);
    // The single call proves that the own tree was really asked, without which the check of the
    // start below would say nothing about restoring the move.
    EXPECT_EQ(scribbler.calls, 1);
    expect_near(moved.start, T_Vector(0, 9, 5));

    // The object trees answer in world coordinates, the sort tree never.
    vrCollision crate;
    EXPECT_EQ(ObjSegmentContact(&w.a, T_Vector(3, 3, 5), T_Vector(3, 3, -5), crate), 1u);
    EXPECT_NEAR(crate.contactPoint.z, 1, 1e-4);
    vrCollision sorted;
    // The spy would report a contact to whoever asked it, so the 0 below shows that the sort
    // tree's query does not pass on a node's answer.
    SpyNode spy(HIT_CONTACT);
    EXPECT_EQ(EmptyCollisionQuery(&spy, QUERY_SWEPT_SPHERE, sorted), 0u);
    EXPECT_EQ(SortSphereContact(0, &w.a, 0.5f, T_Vector(3, 3, 5), T_Vector(3, 3, -5), sorted), 0u);
    // The sort tree gives nothing, so the object tree decides: the contact lies on the crate at
    // height 1, and the radius of 0.5 is not added to it.
    EXPECT_EQ(SortOrObjSphereContact(0, &w.a, 0.5f, T_Vector(3, 3, 5), T_Vector(3, 3, -5), sorted), 1u);
    EXPECT_NEAR(sorted.contactPoint.z, 1, 1e-4);
}

TEST(ContactOperations, SegmentsAndSpheresAgainstTreesAndRooms) {
    TwoRooms w;
    // The nines make it visible that a miss writes zeros and does not just leave the caller's
    // values.
    T_Vector point(9, 9, 9), normal(9, 9, 9);
    EXPECT_EQ(RoadSegmentContactPoint(&w.a, T_Vector(0, 0, 5), T_Vector(0, 0, -5), point, normal), 1u);
    expect_near(point, T_Vector(0, 0, 0));
    expect_near(normal, T_Vector(0, 0, 1));
    EXPECT_EQ(RoadSegmentContactPoint(&w.a, T_Vector(0, 0, 5), T_Vector(0, 0, 2), point, normal), 0u);
    expect_near(point, T_Vector(), 0, "nothing hit: zero point");
    expect_near(normal, T_Vector(), 0, "nothing hit: zero normal");

    vrCollision sphere;
    EXPECT_EQ(RoadSphereContact(0, &w.a, 0.5f, T_Vector(0, 0, 5), T_Vector(0, 0, -5), sphere), 1u);
    EXPECT_NEAR(sphere.contactPoint.z, 0, 1e-4) << "the contact lies on the surface, not the sphere's centre";

    EXPECT_EQ(FindContactInWorld(nullptr, T_Vector(), T_Vector(), point, normal), 0u);
    // The crate at height 1 is nearer to the start of the segment, but the nearest contact is not
    // sought across trees. Changing the order of the room's children changes this answer.
    EXPECT_EQ(FindContactInWorld(&w.a, T_Vector(3, 3, 5), T_Vector(3, 3, -5), point, normal), 1u);
    EXPECT_NEAR(point.z, 0, 1e-4) << "the whole room: its first tree answers, the road under the crate";

    vrCollision in_world;
    in_world.user = 0;
    EXPECT_EQ(SphereContactInWorld(&w.a, 0.25f, T_Vector(0, 0, 5), T_Vector(0, 0, -5), in_world), HIT_CONTACT);
    EXPECT_EQ(SphereContactInWorld(nullptr, 0.25f, T_Vector(0, 0, 5), T_Vector(0, 0, -5), in_world), 0u);

    // A moving object does not answer its own queries, and leaves the record as it came.
    vrNodeSpace place("place");
    vrNodeStGroup body("body");
    add(body, {face_event(0, 0, {}, {level(-1, -1, 1, 1, 0)})});
    body.collisionProxy = body.getList(0);
    vrNodeCall truck("truck");
    truck.called = &body;
    truck.space = &place;
    // The tag has two uses: it is reported as hitOwner when the truck is hit, and a query that
    // names it as the owner to ignore passes the truck by. The query with 7 hits, the one with 42
    // does not.
    truck.ownerTag = 42;
    vrCollision hit;
    EXPECT_EQ(TreeSegmentContact(7, &truck, T_Vector(0, 0, 1), T_Vector(0, 0, -1), hit), 1u);
    EXPECT_EQ(hit.hitOwner, 42u);
    vrCollision self;
    EXPECT_EQ(WalkTreeForContact2(&truck, T_Vector(0, 0, 1), T_Vector(0, 0, -1), self, 42), 0u);
    // A node that declines must put the ends and the matrix back, because whatever is asked next
    // with the same record expects them in world coordinates.
    expect_near(self.start, T_Vector(0, 0, 1));
    expect_near(self.end, T_Vector(0, 0, -1));
    EXPECT_FLOAT_EQ(self.matrix.row[3].z, 0);
}
