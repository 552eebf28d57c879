// The box contact queries on fixture boxes: the path of detail 1, the supports' spheres, sharp
// objects and the contact array, the sphere of detail 2 and the points of detail 3.
#include <cmath>
#include <cstring>
#include <memory>

#include "box_fixture.h"
#include "collision/box_contact_queries.h"
#include "collision/contact_queries.h"
#include "collision/named_trees.h"
#include "collision/sharp_objects.h"
#include "physics/sim_time.h"
#include "scene/world_part.h"

using namespace collision_test;

namespace {

// room_001: a level road at z = 0, and in the object tree a wall across y = 5 facing -y.
struct Yard {
    vrNodeRoom room{"room_001"};
    vrNodeEvent* road = face_event(1, 1, {}, {level(-50, -50, 50, 50, 0)}, "road");
    vrNodeEvent* walls = face_event(0, 0, {}, {wall(-50, 50, 5, -10, 10)}, "wall");
    Yard() { add(room, {tree("road_001", {road}), tree("obj_001", {walls})}); }
};

class BoxQueries : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        sim_time::set_fixed_step(20);
    }
    void TearDown() override {
        sim_time::set_fixed_step(0);
        FatalCatcher::TearDown();
    }
    Yard yard;
};

}  // namespace

TEST_F(BoxQueries, ThePathOfTheCentre) {
    FixtureBox box(&yard.room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_PATH);
    vrCollision rec;
    float fraction = 1, depth = 0;
    EXPECT_EQ(path_contact(box, box.moved(T_Vector(0, 1, 0)), fraction, depth, rec), 0) << "nothing in the way";
    EXPECT_EQ(path_contact(box, box.moved(T_Vector(0, 0, -2)), fraction, depth, rec), 1);
    EXPECT_NEAR(fraction, 0.5f, 1e-5) << "the road halfway down the path";
    EXPECT_NEAR(depth, 1, 1e-5) << "the path's end a metre beyond the road";
    fraction = 0.8f;
    EXPECT_EQ(path_contact(box, box.moved(T_Vector(0, 0, -2)), fraction, depth, rec), 1);
    EXPECT_NEAR(fraction, 0.4f, 1e-5) << "multiplies the caller's fraction";

    // On the road's plane: a contact at the start, even without a move.
    FixtureBox resting(&yard.room, T_Vector(0, 0, 0), 0.5f, 8, BOX_DETAIL_PATH);
    fraction = 0.7f;
    EXPECT_EQ(path_contact(resting, resting.matrix, fraction, depth, rec), 2);
    EXPECT_EQ(fraction, 0);
    FixtureBox near(&yard.room, T_Vector(0, 0, 0.0005f), 0.5f, 9, BOX_DETAIL_PATH);
    fraction = 0.7f;
    EXPECT_EQ(path_contact(near, near.moved(T_Vector(0, 0, -1)), fraction, depth, rec), 2);
    EXPECT_EQ(fraction, 0);
}

TEST_F(BoxQueries, TheBoxesItRestsOn) {
    FixtureBox box(&yard.room, T_Vector(0, 0, 2.2f), 0.5f, 7, BOX_DETAIL_SPHERE);
    FixtureBox below(&yard.room, T_Vector(0, 0, 1), 0.5f, 8, BOX_DETAIL_PATH);
    vrCollision rec;
    const T_Vector a = box.matrix.row[3], b = a - T_Vector(0, 0, 1);
    EXPECT_EQ(support_sphere_contact(box, a, b, box.moved(T_Vector(0, 0, -1)), rec), 0u) << "no supports";
    box.rest_on(below);
    EXPECT_EQ(support_sphere_contact(box, a, b, box.moved(T_Vector(0, 0, -1)), rec) & HIT_CONTACT, HIT_CONTACT);
    EXPECT_EQ(rec.hitOwner, 8u);
    EXPECT_NEAR(rec.contactPoint.z, 1.5f, 1e-4) << "the top of the box below, in world coordinates";

    // A support beyond its reach is not asked at all.
    SpyNode spy(HIT_CONTACT);
    below.node = &spy;
    box.neighbour_dist2[0] = 1000;
    EXPECT_EQ(support_sphere_contact(box, a, b, box.moved(T_Vector(0, 0, -1)), rec), 0u);
    EXPECT_EQ(spy.calls, 0);

    // A support of detail 2 is also a ball: the box's sphere (radius 0.9) falling onto the
    // ball of radius 0.75 about the support's centre, from 1.7 m above it.
    FixtureBox high(&yard.room, T_Vector(0, 0, 2.7f), 0.5f, 9, BOX_DETAIL_SPHERE);
    below.node = nullptr;
    below.box_mode = BOX_DETAIL_SPHERE;
    high.rest_on(below);
    const T_Vector c = high.matrix.row[3];
    EXPECT_EQ(support_sphere_contact(high, c, c - T_Vector(0, 0, 1), high.moved(T_Vector(0, 0, -1)), rec), 1u);
    EXPECT_EQ(rec.hitOwner, 0u);
    EXPECT_NEAR(rec.contactPoint.z, 1.75f, 1e-4);
}

TEST_F(BoxQueries, SharpObjectsAreFoundByNameShapeAndReach) {
    vrNodeRoom room("room_002");
    for (int k = 0; k < 11; ++k)
        room.insertChild(0, sharp("sharp_01", {{float(k), 0, 0}, {float(k), 1, 0}}, 1.0f));
    auto* capital = sharp("Sharp_02", {{0, 0, 0}, {0, 1, 0}}, 1.0f);
    auto* ball = new vrNodeEvent(SHAPE_BALL, "sharp_ball");
    auto* no_reach = sharp("sharp_03", {{0, 0, 0}, {0, 1, 0}}, 1.0f);
    no_reach->parameters.values.clear();  // a count that says 1 over no stored value
    add(room, {capital, ball, no_reach});
    int count = 0;
    FindSharpNodes(&room, T_Vector(0, 0, 0), 100, count);
    EXPECT_EQ(count, kMaxSharpNodes) << "eleven in reach: ten are taken";
    FindSharpNodes(&room, T_Vector(-2, 0, 0), 1.0f, count);
    EXPECT_EQ(count, 1) << "the one exactly at its reach (radius 1 + reach 1 from its first point)";
    FindSharpNodes(&room, T_Vector(-2.01f, 0, 0), 1.0f, count);
    EXPECT_EQ(count, 0);

    const T_Vector* points;
    uint32_t word;
    double h;
    const uint32_t* extra;
    int extra_count;
    vrNode* space;
    EXPECT_EQ(GetSharpNodeData(ball, points, word, h, extra, extra_count, space), -1);
    EXPECT_EQ(GetSharpNodeData(&room, points, word, h, extra, extra_count, space), -1);
}

TEST_F(BoxQueries, SharpPointsAndSpheresAgainstTheBox) {
    FixtureBox box(&yard.room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_PATH);  // bounding ball of radius 0.75
    ContactArr a;
    EXPECT_EQ(TrySharpPoint(T_Vector(0, -3, 1), T_Vector(0, -2, 1), a, box), 0);
    EXPECT_EQ(a.cnt, 0);
    EXPECT_EQ(TrySharpPoint(T_Vector(0, -3, 1), T_Vector(0, 1, 1), a, box), 1);
    ASSERT_EQ(a.cnt, 1);
    expect_near(a.point[0], T_Vector(0, -0.75f, 1));
    expect_near(a.normal[0], T_Vector(0, 1, 0), 1e-5f, "the shape's normal reversed");
    EXPECT_NEAR(a.fraction[0], 2.25f / 4.0f, 1e-5);
    EXPECT_NEAR(a.depth[0], 1.75f, 1e-5);

    // A sphere around the point touches sooner; its reference point is its centre.
    EXPECT_EQ(TrySharpSphere(T_Vector(0, -3, 1), T_Vector(0, 1, 1), 0.25f, a, box), 1);
    EXPECT_NEAR(a.fraction[1], 2.0f / 4.0f, 1e-5);

    // A contact at the start of the path, and one beyond its end, keep fraction 0.
    EXPECT_EQ(TrySharpPoint(T_Vector(0, -0.75f, 1), T_Vector(0, -0.75f, 1), a, box), 1);
    EXPECT_EQ(a.fraction[2], 0);

    // A full array takes no more, contact or not, and nothing ends.
    a.cnt = ARRCNT - 1;
    EXPECT_EQ(TrySharpPoint(T_Vector(0, -3, 1), T_Vector(0, 1, 1), a, box), 0);
    EXPECT_EQ(TrySharpPoint(T_Vector(0, -3, 1), T_Vector(0, -2, 1), a, box), 0);
    EXPECT_EQ(a.cnt, ARRCNT - 1);
}

TEST_F(BoxQueries, SharpCollisionOverAStep) {
    // A fence post 1 m ahead of a box that moves 2 m along y; another beyond its reach.
    vrNodeRoom room("room_003");
    FixtureBox box(&room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_PATH);
    box.state_speed = 0;
    room.insertChild(0, sharp("sharp_near", {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f));
    room.insertChild(0, sharp("sharp_far", {{0, 40, 1}, {0, 41, 1}}, 2.0f));
    ContactArr a;
    EXPECT_EQ(SharpCollision(box, box.moved(T_Vector(0, 2, 0)), a), 2);
    EXPECT_EQ(box.contact_flags & BOX_CONTACT_HINGE, BOX_CONTACT_HINGE) << "a plain sharp contact";
    EXPECT_NEAR(a.point[0].y, 0.75f, 1e-4) << "the post's path relative to the box meets its ball";

    // A sphere so big that its radius alone is beyond the search: skipped, not tested.
    vrNodeRoom big_room("room_004");
    FixtureBox lone(&big_room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_PATH);
    big_room.insertChild(0, sharp("sharp_big", {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f, 1000));
    ContactArr b;
    EXPECT_EQ(SharpCollision(lone, lone.moved(T_Vector(0, 2, 0)), b), 0);

    // A hinged object: a tag of low half 2 and high half 1 under a space.
    vrNodeRoom hinged_room("room_005");
    FixtureBox pusher(&hinged_room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_PATH);
    auto* hinge_space = new vrNodeSpace("gate_space");
    auto* group = new vrNodeGroup("gate");
    group->space = hinge_space;
    auto* gate = sharp("sharp_gate", {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f, 0, {(1u << 16) | 2u});
    group->insertChild(0, gate);
    add(hinged_room, {hinge_space, group});
    ContactArr c;
    EXPECT_LT(SharpCollision(pusher, pusher.moved(T_Vector(0, 2, 0)), c), 0);
    EXPECT_EQ(pusher.hinge_hit, 1);
    EXPECT_EQ(pusher.hinge_space, hinge_space);
    EXPECT_EQ(pusher.hinge_node, gate);
    expect_near(pusher.hinge_point, c.point[0]);
    EXPECT_EQ(pusher.record_hinge_hit(2, 2, 1, hinge_space, gate, T_Vector()), 0) << "another tag is no hinge";

    // The same gate laid down (as another station's record lays it) is met no more, though its
    // geometry is not hidden; a plain sharp object turned so is met as before.
    T_Matrix down;
    T_Matrix::rotation_x(down, 1.5707964f);
    // Turned about its first point, which stays in the box's path.
    const T_Vector first(0, 1.5f, 1);
    down.row[3] = first - (down.row[0] * first.x + down.row[1] * first.y + down.row[2] * first.z);
    hinge_space->setMatrix(down, 0);
    pusher.hinge_hit = 0;
    ContactArr d;
    EXPECT_EQ(SharpCollision(pusher, pusher.moved(T_Vector(0, 2, 0)), d), 0);
    EXPECT_EQ(pusher.hinge_hit, 0);
    gate->parameters.values.resize(1);  // no tag: no hinge
    ContactArr e;
    EXPECT_EQ(SharpCollision(pusher, pusher.moved(T_Vector(0, 2, 0)), e) > 0, true) << "no hinge, met as it lies";
}

TEST_F(BoxQueries, InAStepTheSharpObjectsStandAsTheyAreNow) {
    // Within a step a box's room is searched for sharp objects once, but each is met as it stands
    // at the time of the query: hidden, moved away or back. A post put into the room shows in the
    // next frame, or at once when a visit deleted a node.
    vrNodeRoom room("room_006");
    FixtureBox box(&room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_PATH);
    box.state_speed = 0;
    auto* post_space = new vrNodeSpace("post_space");
    auto* group = new vrNodeGroup("post");
    group->space = post_space;
    auto* post = sharp("sharp_post", {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f);
    group->insertChild(0, post);
    add(room, {post_space, group});
    T_Matrix away;
    away.row[3] = T_Vector(0, 40, 0);
    box.keep_start_rooms(true);
    const struct {
        const char* state;
        uint32_t hidden;
        bool far;
        int hits;
    } states[] = {{"standing", 0, false, 2}, {"hidden", NODE_HIDDEN, false, 0}, {"moved away", 0, true, 0},
                  {"moved back", 0, false, 2}};
    for (const auto& st : states) {
        post->flags = (post->flags & ~NODE_HIDDEN) | st.hidden;
        post_space->setMatrix(st.far ? away : T_Matrix(), 0);
        ContactArr a;
        EXPECT_EQ(SharpCollision(box, box.moved(T_Vector(0, 2, 0)), a), st.hits) << st.state;
    }
    // A second post beside the box's path, its ball in the way.
    auto* late = sharp("sharp_late", {{0.6f, 1.2f, 1}}, 2.0f, 20);
    room.insertChild(0, late);
    post->flags |= NODE_HIDDEN;
    sim_time::tick();
    ContactArr b;
    EXPECT_EQ(SharpCollision(box, box.moved(T_Vector(0, 2, 0)), b), 1) << "the next frame";
    // A visit deletes that post within the frame and a plain one takes its place: the kept list
    // holds no pointer to the deleted node, and the new post is met at once. (Made before the
    // deletion, the new post cannot take the deleted one's memory and so hide a pointer kept to it.)
    auto* next = sharp("sharp_next", {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f);
    late->flags |= NODE_DELETE_AFTER_VISIT;
    room.visit([](vrNode*) { return 0; });
    room.insertChild(0, next);
    ContactArr c;
    EXPECT_EQ(SharpCollision(box, box.moved(T_Vector(0, 2, 0)), c), 2) << "after a visit deleted a post";
    // Posts marked to go with the very visit that searches the room, by a box in a new frame and by
    // a plain search: neither is taken, since that visit frees it.
    next->flags |= NODE_HIDDEN;
    auto doomed_post = [&room](const char* name) {
        auto* doomed = sharp(name, {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f);
        doomed->flags |= NODE_DELETE_AFTER_VISIT;
        room.insertChild(0, doomed);
        sim_time::tick();
    };
    doomed_post("sharp_doomed_kept");
    ContactArr d;
    EXPECT_EQ(SharpCollision(box, box.moved(T_Vector(0, 2, 0)), d), 0) << "a box's search in a new frame";
    doomed_post("sharp_doomed_plain");
    int count = -1;
    FindSharpNodes(&room, T_Vector(0, 1.5f, 1), 10.0f, count);
    EXPECT_EQ(count, 0) << "a plain search";
    // A post inside a group marked to go is freed with the group.
    auto* doomed_group = new vrNodeGroup("doomed_group");
    doomed_group->insertChild(0, sharp("sharp_in_doomed_group", {{0, 1.5f, 1}, {0, 1.6f, 1}}, 2.0f));
    doomed_group->flags |= NODE_DELETE_AFTER_VISIT;
    room.insertChild(0, doomed_group);
    FindSharpNodes(&room, T_Vector(0, 1.5f, 1), 10.0f, count);
    EXPECT_EQ(count, 0) << "a post in a group marked to go";
    box.keep_start_rooms(false);
}

TEST_F(BoxQueries, TheSphereOfDetailTwo) {
    FixtureBox box(&yard.room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_SPHERE);
    FixtureBox below(&yard.room, T_Vector(0, 0, -0.2f), 0.5f, 8, BOX_DETAIL_PATH);
    SpyNode spy(HIT_CONTACT);
    below.node = &spy;
    box.rest_on(below);
    vrCollision rec;
    float fraction = 1, depth = 0;
    EXPECT_EQ(sphere_contact(box, box.moved(T_Vector(0, 0, -2)), fraction, depth, rec, 0), 1) << "the road";
    EXPECT_EQ(spy.calls, 0) << "a road contact asks nothing further";
    EXPECT_NEAR(fraction, 0.75f / 2.0f, 1e-4);

    // Moving towards the wall, clear of the road: the object tree answers.
    box.neighbours[0] = nullptr;
    fraction = 1;
    EXPECT_EQ(sphere_contact(box, box.moved(T_Vector(0, 6, 0)), fraction, depth, rec, 0), 3);
    EXPECT_NEAR(rec.contactPoint.y, 5, 1e-4);

    // Sharp objects last: the last valid entry in index order answers; flag 64 stops before them.
    vrNodeRoom room("room_006");
    FixtureBox free_box(&room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_SPHERE);
    room.insertChild(0, sharp("sharp_a", {{0.2f, 1.5f, 1}, {-0.2f, 1.5f, 1}}, 3.0f));
    fraction = 1;
    EXPECT_EQ(sphere_contact(free_box, free_box.moved(T_Vector(0, 2, 0)), fraction, depth, rec, BOX_QUERY_NO_SHARP), 0);
    EXPECT_EQ(sphere_contact(free_box, free_box.moved(T_Vector(0, 2, 0)), fraction, depth, rec, 0), 4);
    EXPECT_NEAR(rec.contactPoint.x, -0.2f, 0.05f) << "the second point's entry, not the first's";
    EXPECT_EQ(rec.hitOwner, 0u);
}

TEST_F(BoxQueries, ThePointsOfDetailThree) {
    // Falling onto the road: every bottom corner meets it; the mean of equal contacts.
    FixtureBox box(&yard.room, T_Vector(0, 0, 1), 0.5f, 7, BOX_DETAIL_POINTS);
    vrCollision rec;
    float fraction = 1, depth = 0;
    EXPECT_EQ(points_contact(box, box.moved(T_Vector(0, 0, -1)), fraction, depth, rec, 0), 2);
    EXPECT_NEAR(fraction, 0.5f, 1e-4);
    expect_near(rec.contactNormal, T_Vector(0, 0, 1), 1e-5f);
    EXPECT_NEAR(rec.contactPoint.z, 0, 1e-4);
    int met = 0;
    for (uint32_t w : box.point_words) met += (w & POINT_MET_WORLD) ? 1 : 0;
    EXPECT_EQ(met, 4);

    // Corners starting on the road: fraction 0.
    FixtureBox on(&yard.room, T_Vector(0, 0, 0.5f), 0.5f, 8, BOX_DETAIL_POINTS);
    fraction = 1;
    EXPECT_EQ(points_contact(on, on.moved(T_Vector(0, 0, -0.2f)), fraction, depth, rec, 0), 2);
    EXPECT_EQ(fraction, 0);

    // Between two walls whose normals cancel: the chosen entry's normal stands.
    vrNodeRoom pinch("room_007");
    add(pinch, {tree("obj_007", {face_event(0, 0, {}, {wall(-50, 50, 0.6f, -10, 10),
                                                        face({{-50, -0.6f, -10}, {-50, -0.6f, 10},
                                                              {50, -0.6f, 10}, {50, -0.6f, -10}})})})});
    FixtureBox squeezed(&pinch, T_Vector(0, 0, 1), 0.5f, 9, BOX_DETAIL_POINTS);
    squeezed.points = {T_Vector(0, 0.5f, 0), T_Vector(0, -0.5f, 0)};
    squeezed.clear_point_memory();
    T_Matrix grow = squeezed.matrix;
    grow.row[1] = T_Vector(0, 1.5f, 0);  // the points move apart, one into each wall
    fraction = 1;
    EXPECT_EQ(points_contact(squeezed, grow, fraction, depth, rec, 0), 2);
    EXPECT_NEAR(rec.contactNormal.length(), 1, 1e-5) << "not the zero vector";
}

TEST_F(BoxQueries, PointsOfTheBoxItRestsOn) {
    // A box settling on another half off it: its corners over the other meet its top a tenth of the
    // way down. Only a support took part: result 1, the nearest entry's contact as it is.
    FixtureBox top(&yard.room, T_Vector(0, 0, 2.05f), 0.5f, 7, BOX_DETAIL_POINTS);
    FixtureBox below(&yard.room, T_Vector(0.3f, 0, 1), 0.5f, 8, BOX_DETAIL_POINTS);
    top.rest_on(below);
    vrCollision rec;
    float fraction = 1, depth = 0;
    EXPECT_EQ(points_contact(top, top.moved(T_Vector(0, 0, -0.5f)), fraction, depth, rec, 0), 1);
    EXPECT_NEAR(fraction, 0.1f, 1e-4);
    expect_near(rec.contactNormal, T_Vector(0, 0, 1), 1e-5f);
    EXPECT_NEAR(rec.contactPoint.x, 0.5f, 1e-4) << "a corner over the box below";
    EXPECT_EQ(rec.hitOwner, 8u);
    for (size_t i = 0; i < top.points.size(); ++i) {
        const bool over = top.points[i].x > 0 && top.points[i].z < 0;
        EXPECT_EQ((top.point_words[i] & POINT_MET_BOX) != 0, over) << i;
    }

    // The nearest entry from the support's own points, at the very start: -2, with its relative pose.
    FixtureBox resting(&yard.room, T_Vector(0, 0, 2.0f), 0.5f, 9, BOX_DETAIL_POINTS);
    FixtureBox base(&yard.room, T_Vector(0.5f, 0.5f, 1), 0.5f, 10, BOX_DETAIL_POINTS);
    resting.points.clear();  // only the support's points meet anything
    resting.clear_point_memory();
    resting.rest_on(base);
    T_Matrix turned;
    T_Matrix::rotation_z(turned, 0.3f);
    turned.row[3] = resting.matrix.row[3];
    fraction = 1;
    const int s = points_contact(resting, turned, fraction, depth, rec, 0);
    EXPECT_EQ(s, -2);
    EXPECT_NEAR(rec.matrix.row[0].x, std::cos(0.3f), 1e-4) << "the entry's relative pose";
}

TEST_F(BoxQueries, ABoxsShapeIsMetWhereItsNodeStands) {
    // The box below knows its shape's box, so paths clear of it are not walked through its node.
    // Mid-step in an outer blow its pose has moved on while its node still stands where the step
    // began: the corners of the box above meet the node where it stands, not the pose.
    const struct {
        const char* name;
        T_Vector node, pose;
        int result;
    } cases[] = {
        {"node at the pose", {0.3f, 0, 1}, {0.3f, 0, 1}, 1},
        {"pose moved on beside", {0.3f, 0, 1}, {1.1f, 0, 1}, 1},
        {"node moved clear", {1.1f, 0, 1}, {0.3f, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureBox top(&yard.room, T_Vector(0, 0, 2.05f), 0.5f, 7, BOX_DETAIL_POINTS);
        FixtureBox below(&yard.room, c.node, 0.5f, 8, BOX_DETAIL_POINTS);
        below.matrix.row[3] = c.pose;
        T_Matrix::invert(below.inv_matrix, below.matrix);
        below.shape_box = true;
        below.shape_lo = T_Vector(-0.5f, -0.5f, -0.5f);
        below.shape_hi = T_Vector(0.5f, 0.5f, 0.5f);
        below.placed_node = &below.call;
        below.points.clear();  // only the corners above meet anything
        below.clear_point_memory();
        top.rest_on(below);
        vrCollision rec;
        float fraction = 1, depth = 0;
        EXPECT_EQ(points_contact(top, top.moved(T_Vector(0, 0, -0.5f)), fraction, depth, rec, 0), c.result);
        if (c.result) {
            EXPECT_NEAR(fraction, 0.1f, 1e-4);
            EXPECT_EQ(rec.hitOwner, 8u);
        }
    }
}

TEST_F(BoxQueries, TheRoomsAStepsPointsStartIn) {
    // A point beyond a door starts in the room behind it. A step keeps the rooms it traced for its
    // passes and for later steps from the same place in the same frame; a new frame, or world-part
    // doors linked or cleared, trace again.
    vrNodeRoom behind("room_002"), elsewhere("room_003");
    vrNodeDoor* door = door_at(10, 50, &behind);
    add(yard.room, {door});
    FixtureBox box(&yard.room, T_Vector(0, 9, 1), 0.5f, 7, BOX_DETAIL_POINTS);
    const T_Vector beyond(0, 11, 1);
    EXPECT_EQ(box.start_room(0, beyond), &behind) << "outside a step: traced";
    box.keep_start_rooms(true);
    EXPECT_EQ(box.start_room(0, beyond), &behind);
    door->roomBehind = &elsewhere;  // what a scene change between the traces would do
    EXPECT_EQ(box.start_room(0, beyond), &behind) << "kept within the frame";
    box.keep_start_rooms(false);
    EXPECT_EQ(box.start_room(0, beyond), &elsewhere) << "outside a step: traced";
    box.keep_start_rooms(true);
    EXPECT_EQ(box.start_room(0, beyond), &behind) << "a later step of the frame from the same place";
    sim_time::tick();
    EXPECT_EQ(box.start_room(0, beyond), &elsewhere) << "a new frame";

    // With fixed stepping off and no timed application the clock stays at 0; each tick is still a
    // frame of its own.
    sim_time::set_fixed_step(0);
    sim_time::tick();
    EXPECT_EQ(box.start_room(0, beyond), &elsewhere);
    door->roomBehind = &behind;
    sim_time::tick();
    EXPECT_EQ(box.start_room(0, beyond), &behind) << "a new frame whose clock stood";

    // A world part ("far", its room "lawn" leading back to the town's "hall") and the town's own
    // module: only the part's doors, linked or cleared, change what a trace may meet.
    struct PartChannel : WorldPartChannel {
        ModuleList list;
        ModuleList& modules() override { return list; }
        vrViewer* viewer() override { return nullptr; }
    } channel;
    auto& town = *channel.list.emplace_back(std::make_unique<vrModule>("town"));
    auto& far = *channel.list.emplace_back(std::make_unique<vrModule>("far"));
    town.addRoot(new vrNodeRoom("hall"));
    auto* lawn = new vrNodeRoom("lawn");
    auto* back = new vrNodeDLDoor("tohall");
    back->flags |= NODE_WORLD_PART_DOOR;
    std::strcpy(back->moduleName, "town");
    std::strcpy(back->roomName, "hall");
    lawn->insertChild(0, back);
    far.addRoot(lawn);
    door->roomBehind = &elsewhere;
    dl_module_unlink(channel, nullptr);
    dl_module_link(channel, &town);
    dl_module_unlink(channel, &town);
    EXPECT_EQ(box.start_room(0, beyond), &behind) << "no world part's door changed";
    dl_module_link(channel, &far);
    ASSERT_EQ(back->roomBehind, town.roots);
    EXPECT_EQ(box.start_room(0, beyond), &elsewhere) << "a world part's door linked";
    door->roomBehind = &behind;
    dl_module_unlink(channel, &far);
    EXPECT_EQ(box.start_room(0, beyond), &behind) << "a world part's door cleared";
    box.keep_start_rooms(false);
}

TEST_F(BoxQueries, APointsMoveIsTracedIntoTheRoomItLeadsTo) {
    // A room whose road ends short of its two doors, one north (y = 10) and one east (x = 10), to
    // rooms whose roads lie at different heights. One point's moves within a step from one start,
    // through one door and then through the other, each meet the road of the room they lead into;
    // a move the start room's own road meets keeps no neighbour, and a move made again within the
    // step is not traced again.
    vrNodeRoom start("room_004"), north("room_002"), east("room_003");
    add(north, {tree("road_002", {face_event(1, 1, {}, {level(-50, 10, 50, 60, -0.2f)})})});
    add(east, {tree("road_003", {face_event(1, 1, {}, {level(10, -50, 60, 50, -0.4f)})})});
    auto* to_east = new vrNodeDoor("to_east");
    to_east->setCorners(T_Vector(10, 9, -9), T_Vector(10, -9, 9));
    to_east->roomBehind = &east;
    add(start, {tree("road_004", {face_event(1, 1, {}, {level(-50, -50, 5, 5, 0)})}), door_at(10, 9, &north), to_east});
    FixtureBox box(&start, T_Vector(7.5f, 7.5f, 0.6f), 0.5f, 7, BOX_DETAIL_POINTS);
    // Only its lowest corner, at (8, 8, 0.1).
    box.points = {T_Vector(0.5f, 0.5f, -0.5f)};
    box.clear_point_memory();
    box.keep_start_rooms(true);
    const struct {
        T_Vector move;
        float road;    // the height of the road the move meets
        int searches;  // neighbour rooms traced for it
    } moves[] = {{{0, 4, -0.5f}, -0.2f, 1}, {{-8, -8, -0.2f}, 0, 0}, {{-8, -8, -0.2f}, 0, 0}, {{-8, -8, -0.2f}, 0, 0},
                 {{4, 0, -0.7f}, -0.4f, 1}, {{0, 4, -0.5f}, -0.2f, 0}};
    for (const auto& m : moves) {
        SCOPED_TRACE(::testing::Message() << "move " << m.move.x << ", " << m.move.y);
        ContactArr a;
        const uint64_t before = neighbour_room_searches();
        ASSERT_EQ(points_world_contacts(box, box.moved(m.move), a, 0), 1);
        EXPECT_NEAR(a.point[0].z, m.road, 1e-5);
        EXPECT_EQ(neighbour_room_searches() - before, uint64_t(m.searches));
    }
    box.keep_start_rooms(false);
}

TEST_F(BoxQueries, ATruckOnTheRoadNeverAsksTheObjectTree) {
    // The road corridor of a truck: ends within the road's half width ask the road tree only.
    vrNodeRoom room("room_008");
    SpyNode objects(0);
    auto* obj = new vrNodeStGroup("obj_008");
    obj->collisionProxy = &objects;
    add(room, {tree("road_008", {face_event(1, 1, {}, {level(-50, -50, 50, 50, 0)})}), obj});
    FixtureBox truck(&room, T_Vector(0, 0, 3), 0.5f, 7, BOX_DETAIL_POINTS);
    truck.road_origin = T_Vector(0, 0, 0);
    truck.road_along = T_Vector(0, 1, 0);
    truck.road_across = T_Vector(1, 0, 0);
    truck.road_half_width = 6;
    ContactArr a;
    points_world_contacts(truck, truck.moved(T_Vector(0, 1, 0)), a, BOX_QUERY_ROAD_CORRIDOR);
    EXPECT_EQ(objects.calls, 0);
    points_world_contacts(truck, truck.moved(T_Vector(7, 0, 0)), a, BOX_QUERY_ROAD_CORRIDOR);
    EXPECT_GT(objects.calls, 0) << "beyond the road's width";
    const int asked = objects.calls;
    truck.road_height = -10;
    points_world_contacts(truck, truck.moved(T_Vector(7, 0, 0)), a, BOX_QUERY_ROAD_CORRIDOR | BOX_QUERY_ROAD_HEIGHT);
    EXPECT_EQ(objects.calls, asked) << "above the corridor's height limit";
}
