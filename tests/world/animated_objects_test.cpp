// Animated objects: the collision-tested move against a room (answered contacts, a wall that never
// lets go, the stop at the first contact, the other party told), binding by node kind with its
// back-reference and its refusal, and the animated call node's place in the scene.
#include <gtest/gtest.h>

#include "../engine/core_fixture.h"
#include "scene/collision_record.h"
#include "scene/node.h"
#include "scene/node_call.h"
#include "scene/node_rsegment.h"
#include "effect_scene.h"
#include "world/animated/animated_objects.h"

namespace {

// A room whose query reports a contact (normal +x) for its first `contacts` queries, and counts them.
class WallRoom : public vrNodeParent {
public:
    explicit WallRoom(int contacts_) : vrNodeParent("wall_room", NT_ROOM, 1), contacts(contacts_) {}
    int placeNode(vrNode* node) override { return insertChild(0, node); }
    uint32_t query(uint32_t, vrCollision& record) override {
        ++queries;
        if (queries > contacts) return 0;
        record.contactNormal = T_Vector(1, 0, 0);
        record.hit = other;
        return 1;
    }
    int contacts;
    int queries = 0;
    vrNode* other = nullptr;
};

// A motion object that counts what it is told.
class CountingObject : public _MotionObject {
public:
    using _MotionObject::_MotionObject;
    void touch(vrCollision& query) override {
        ++touches;
        lastNormal = query.contactNormal;
    }
    void contact_response(const T_Matrix& from, T_Matrix& current, const vrCollision& query) override {
        ++responses;
        _MotionObject::contact_response(from, current, query);
    }
    int touches = 0, responses = 0;
    T_Vector lastNormal;
};

// A call node placed by a space, standing in a wall room.
struct Placed {
    explicit Placed(int contacts) : room(contacts) {
        call.space = &space;
        room.insertChild(0, &call);
    }
    ~Placed() { call.detach(); }
    WallRoom room;
    vrNodeSpace space;
    vrNodeCall call{"thing"};
};

T_Matrix at(float x, float y) {
    T_Matrix m;
    T_Matrix::translation(m, T_Vector(x, y, 0));
    return m;
}

TEST(AnimatedObjects, MovesAgainstTheRoom) {
    struct Case {
        int contacts;
        uint32_t flags;
        int queries, responses;
        bool undone;
    };
    const Case cases[] = {
        {0, 0, 1, 0, false},                                    // free
        {2, 0, 3, 2, false},                                    // answered twice, then free
        {100, 0, 10, 10, true},                                 // a wall that never lets go: undone
        {100, _MotionObject::kStopAtContact, 1, 0, false},      // stops at the first contact
    };
    for (const Case& c : cases) {
        EffectScene s;
        Placed p(c.contacts);
        auto* o = new CountingObject(&s.scene, &p.call, 1, 0.5f, 0);
        o->flags = c.flags;
        ASSERT_EQ(o->room, &p.room);
        const uint32_t result = o->move(at(3, 0), 0);
        EXPECT_EQ(p.room.queries, c.queries) << c.contacts;
        EXPECT_EQ(o->responses, c.responses) << c.contacts;
        EXPECT_EQ(o->touches, c.contacts > 0 ? 1 : 0) << c.contacts;
        T_Matrix now;
        p.space.getWorldMatrix(now);
        if (c.undone) {
            EXPECT_FLOAT_EQ(now.row[3].x, 0.0f);
            EXPECT_EQ(result, 0u);
        } else {
            // Each response pushes out along the normal by the depth of the whole move so far.
            EXPECT_FLOAT_EQ(now.row[3].x, 3.0f * float(1 << c.responses)) << c.contacts;
        }
        EXPECT_EQ(p.call.parent, &p.room);  // back in its room after the queries
    }
}

TEST(AnimatedObjects, TheOtherPartyIsToldWithTheNormalTurned) {
    for (bool quiet : {false, true}) {
        EffectScene s;
        Placed p(1), q(0);
        auto* mover = new CountingObject(&s.scene, &p.call, 1, 0.5f, 0);
        auto* other = new CountingObject(&s.scene, &q.call, 1, 0.5f, 0);
        p.room.other = &q.call;
        if (quiet) mover->flags = _MotionObject::kQuietOther | _MotionObject::kQuietSelf;
        mover->move(at(1, 0), 0);
        EXPECT_EQ(mover->touches, quiet ? 0 : 1);
        EXPECT_EQ(other->touches, quiet ? 0 : 1);
        if (!quiet) {
            EXPECT_FLOAT_EQ(other->lastNormal.x, -1.0f);
        }
    }
}

class AnimatedBinding : public CoreFixture {};

TEST_F(AnimatedBinding, ByNodeKindWithABackReferenceThatGoes) {
    EffectScene s;
    // A call node of a road segment keeps its position in the segment.
    vrNodeRSegment segment;
    segment.position = T_Vector(4, 5, 6);
    vrNodeCall call{"seg"};
    call.called = &segment;
    auto* o = new _MotionObject(&s.scene, &call, 1, 1.0f, 0);
    EXPECT_EQ(o->storedPosition, &segment.position);
    EXPECT_FLOAT_EQ(o->pose[0], 4.0);
    EXPECT_EQ(touch_object_of(&call), o);
    o->move(at(1, 1), 1);  // mode 1 moves by the matrix's position
    EXPECT_FLOAT_EQ(segment.position.x, 5.0f);
    delete o;
    EXPECT_EQ(touch_object_of(&call), nullptr);
    // A space node is not bound.
    vrNodeSpace space;
    auto* none = new _MotionObject(&s.scene, &space, 1, 1.0f, 0);
    EXPECT_EQ(none->node, nullptr);
    EXPECT_EQ(touch_object_of(&space), nullptr);
    // A call of anything else without a space is refused.
    vrNodeSpace shape;
    vrNodeCall bad{"bad"};
    bad.called = &shape;
    EXPECT_NE(EXIT_CODE_OF(_MotionObject(&s.scene, &bad, 1, 1.0f, 0)), -1);
}

TEST(AnimatedObjects, TheCallNodeStandsInItsRoomUntilItGoes) {
    EffectScene s;
    WallRoom room(0);
    vrNodeSpace shape;
    shape.sphere.radius = 2.0f;
    T_Matrix m = at(7, 8);
    auto* a = new _AnmObject(&s.scene, &room, &shape, 1, 1.0f, 0, m, _AnmObject::kByNode);
    EXPECT_EQ(a->called, &shape);
    EXPECT_EQ(room.getList(0), static_cast<vrNode*>(a));
    EXPECT_FLOAT_EQ(a->sphere.radius, 2.0f);
    EXPECT_EQ(a->id, -1);
    EXPECT_FLOAT_EQ(a->pose[1], 8.0);
    EXPECT_EQ(touch_object_of(a), static_cast<_TouchObject*>(a));
    // By object: the old call node is hidden and the new one takes its name and place.
    auto* b = new _AnmObject(&s.scene, nullptr, a, 1, 1.0f, 0, m, _AnmObject::kByObject);
    EXPECT_TRUE(a->hidden());
    EXPECT_EQ(b->parent, &room);
    EXPECT_FLOAT_EQ(m.row[3].x, 7.0f);
    delete b;
    delete a;
    EXPECT_EQ(room.getList(0), nullptr);
}

}  // namespace
