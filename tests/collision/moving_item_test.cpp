// Moving items: task priorities and network ids, free fall, a move stuck after three passes, an
// item never meeting itself; the collision dispatch, the two-body impulse and the world responses.
#include <cmath>
#include <memory>

#include "collision/contact_queries.h"
#include "collision/item_collision.h"
#include "collision/moving_item.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/node_room.h"
#include "scene_fixture.h"

using namespace collision_test;
using carm::len;

namespace {

class MovingItems : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
        car_settings.collision_coeff = 0.5f;
    }
    void TearDown() override {
        items.clear();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(0);
        FatalCatcher::TearDown();
    }
    // An item of this type, mass and inertia centred at c.
    _MovingItem& item(const T_Vector& c, int type = 0, float mass = 1, T_Vector I = T_Vector(1, 1, 1),
                      vrNode* space = nullptr) {
        T_Matrix m;
        m.row[3] = c;
        items.emplace_back(_MovingItem::construct_sender("item", m, space, 0.5f));
        _MovingItem& it = *items.back();
        it.init_motion(mass, I);
        it.state = type;
        return it;
    }
    static float energy(const _MovingItem& a) {
        const T_Vector& w = a.angular_velocity;
        const T_Vector& I = a.ms.inertia;
        return 0.5f * a.ms.mass * carm::len2(a.velocity) + 0.5f * (I.x * w.x * w.x + I.y * w.y * w.y + I.z * w.z * w.z);
    }
    static vrCollision contact(const T_Vector& P, const T_Vector& N, float radius = 0) {
        vrCollision r;
        r.contactPoint = P;
        r.contactNormal = N;
        r.radius = radius;
        return r;
    }
    std::vector<std::unique_ptr<_MovingItem>> items;
};

}  // namespace

TEST_F(MovingItems, PrioritiesCountUpFromTheResetAndStopAtTheLimit) {
    EXPECT_EQ(item(T_Vector()).priority, 101);
    EXPECT_EQ(item(T_Vector()).priority, 102);
    while (_MovingItem::Moving_Priority() < BEGIN_PRIOR - 1) item(T_Vector());
    EXPECT_EQ(items.back()->priority, 399);
    // A received copy is refused; the game's own 300th item is fatal.
    EXPECT_EQ(_MovingItem::construct_receiver("copy", T_Matrix(), nullptr, 1), nullptr);
    EXPECT_NE(fatal_of([&] { item(T_Vector()); }).find("Moving_Priority>=BEGIN_PRIOR"), std::string::npos);
    items.clear();
    _MovingItem::Moving_Reset();
    EXPECT_EQ(item(T_Vector()).priority, 101);
    std::unique_ptr<_MovingItem> copy(_MovingItem::construct_receiver("copy", T_Matrix(), nullptr, 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->received);
    EXPECT_EQ(copy->net_slave, 0);
}

TEST_F(MovingItems, PrioritiesComeBackWhenItemsGo) {
    // A world part that comes and goes makes its boxes again each time: that must not use up the
    // priorities. The last item's priority is taken again at once.
    item(T_Vector());
    for (int reload = 0; reload < 2 * BEGIN_PRIOR; ++reload) {
        item(T_Vector());
        EXPECT_EQ(items.back()->priority, 102);
        items.pop_back();
    }
    // At the top, a priority freed below is taken again (the lowest first); with none free, the
    // limit holds as before.
    while (_MovingItem::Moving_Priority() < BEGIN_PRIOR - 1) item(T_Vector());
    items.erase(items.begin() + 20);  // 121
    items.erase(items.begin() + 10);  // 111
    EXPECT_EQ(_MovingItem::Moving_Priority(), 110);
    EXPECT_EQ(item(T_Vector()).priority, 111);
    std::unique_ptr<_MovingItem> copy(_MovingItem::construct_receiver("copy", T_Matrix(), nullptr, 1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->priority, 121);
    EXPECT_EQ(_MovingItem::construct_receiver("copy", T_Matrix(), nullptr, 1), nullptr);
    EXPECT_NE(fatal_of([&] { item(T_Vector()); }).find("Moving_Priority>=BEGIN_PRIOR"), std::string::npos);
    // An item made before a reset gives nothing back after it: its number may be another's by then.
    _MovingItem::Moving_Reset();
    EXPECT_EQ(item(T_Vector()).priority, 101);
    copy.reset();
    items.erase(items.begin());
    EXPECT_EQ(item(T_Vector()).priority, 102);
}

TEST_F(MovingItems, NetworkIdsFollowTheBase) {
    _MovingItem::Moving_Init(980);
    EXPECT_EQ(_MovingItem::net_id_base(), 980);
    EXPECT_EQ(_MovingItem::net_id_next(), 981);
    EXPECT_NE(fatal_of([] { _MovingItem::Moving_Init(990); }).find("Moving_Init:NET_VEHICLE>NET_VEHICLE_MAX"),
              std::string::npos);
    _MovingItem::Moving_Init(980);
}

TEST_F(MovingItems, FreeFallGainsGravityEachFrameWithoutContact) {
    vrNodeSpace room("room");
    _MovingItem& a = item(T_Vector(0, 0, 10), 0, 1, T_Vector(1, 1, 1), &room);
    a.save_previous();
    a.integrate_free();
    EXPECT_EQ(a.move_and_collide(), 0);
    EXPECT_NEAR(a.velocity.z, -9.8f * 0.02f, 1e-6f);
    EXPECT_NEAR(a.matrix.row[3].z, 10 - 9.8f * 0.02f * 0.02f, 1e-5f);
    a.run();
    EXPECT_NEAR(a.velocity.z, -2 * 9.8f * 0.02f, 1e-6f);
    EXPECT_EQ(a.item_space, &room);
}

TEST_F(MovingItems, AMoveStuckThreeTimesGoesBackWithASmallPushAlongTheNormal) {
    vrNodeRoom room("room");
    room.insertChild(0, new ScriptedGround({T_Vector(0, 0, 1), T_Vector(0, 1, 0), T_Vector(1, 0, 0)}));
    _MovingItem& a = item(T_Vector(0, 0, 1), 0, 1, T_Vector(1, 1, 1), &room);
    a.save_previous();
    const T_Matrix start = a.matrix;
    a.integrate_free();
    EXPECT_EQ(a.move_and_collide(), 1);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(len(a.matrix.row[r] - start.row[r]), 0.0f);
    EXPECT_EQ(a.item_space, &room);
    EXPECT_LT(len(a.velocity - T_Vector(0.1f, 0, 0)), 1e-6f);  // the last normal
    EXPECT_LT(len(a.last_contact.contactNormal - T_Vector(0, 0, 1)), 1e-6f);  // the first pass's record
    items.clear();  // out of the room before it goes
}

TEST_F(MovingItems, ReHomedByItsModelsOriginAnItemKeepsTheRoomOfItsCentre) {
    // The centre stands a metre short of a door, the model's origin a metre past it.
    vrNodeRoom a("room_a"), b("room_b");
    add(a, {door_at(10, 50, &b)});
    _MovingItem& it = item(T_Vector(0, 9, 5), 0, 1, T_Vector(1, 1, 1), &a);
    it.node_to_body = carm::translation(T_Vector(0, 2, 0));
    T_Matrix at;
    at.row[3] = T_Vector(0, 9, 5);
    it.set_pose(&a, at);
    EXPECT_EQ(it.parent, &b) << "drawn in the room that holds the model's origin";
    EXPECT_EQ(it.item_space, &a) << "traced from the room that holds its centre";
    EXPECT_EQ(it.ms.space, &a);
    it.update_space();
    EXPECT_EQ(it.item_space, &a);
    items.clear();  // out of the rooms before they go
}

TEST_F(MovingItems, TheTrialMoveNeverMeetsTheItemsOwnGeometry) {
    vrNodeRoom room("room");
    ScriptedGround shape({T_Vector(0, 0, 1)});
    _MovingItem& a = item(T_Vector(0, 0, 1), 0, 1, T_Vector(1, 1, 1), &room);
    a.called = &shape;
    room.insertChild(0, &a);
    a.save_previous();
    a.matrix.row[3].z -= 0.5f;
    vrCollision record;
    EXPECT_EQ(a.test_move(record) & HIT_CONTACT, 0u);
    // Another item meets it, and learns whose it is.
    _MovingItem& b = item(T_Vector(0, 0, 1), 0, 1, T_Vector(1, 1, 1), &room);
    b.save_previous();
    b.matrix.row[3].z -= 0.5f;
    ASSERT_EQ(b.test_move(record) & HIT_CONTACT, HIT_CONTACT);
    EXPECT_EQ(_MovingItem::by_owner(record.hitOwner), &a);
    EXPECT_EQ(_MovingItem::by_owner(12345), nullptr);
    items.clear();
}

TEST_F(MovingItems, EveryTypePairOfPlainItemsAndBoxesReachesTheImpulse) {
    for (auto [t1, t2] : {std::pair{0, 0}, {0, 2}, {2, 0}, {2, 2}}) {
        SCOPED_TRACE(t1 * 10 + t2);
        _MovingItem& a = item(T_Vector(-1, 0, 0), t1);
        _MovingItem& b = item(T_Vector(1, 0, 0), t2);
        a.set_velocity(T_Vector(1, 0, 0));
        T_Matrix out;
        perform_item_collision(a, contact(T_Vector(), T_Vector(1, 0, 0)), b, out);
        EXPECT_LT(a.velocity.x, 1.0f);
        EXPECT_GT(b.velocity.x, 0.0f);
    }
    _MovingItem& box = item(T_Vector(-1, 0, 0), 2);
    _MovingItem& odd = item(T_Vector(1, 0, 0), 1);
    T_Matrix out;
    EXPECT_NE(fatal_of([&] { perform_item_collision(box, contact(T_Vector(), T_Vector(1, 0, 0)), odd, out); })
                  .find("perform_item_collision(): Collision with unidentified type (1)"),
              std::string::npos);
    EXPECT_NE(fatal_of([&] { perform_item_collision(odd, contact(T_Vector(), T_Vector(1, 0, 0)), box, out); })
                  .find("perform_item_collision(): type1==1 - is unexpected here"),
              std::string::npos);
}

TEST_F(MovingItems, HeadOnEqualMassesReturnHalfTheApproachSpeed) {
    for (float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        _MovingItem& a = item(T_Vector(-1, 0, 0));
        _MovingItem& b = item(T_Vector(1, 0, 0));
        a.set_velocity(T_Vector(1, 0.3f, 0));
        b.set_velocity(T_Vector(-1, 0, 0.2f));
        ItemItemImpulse(a, contact(T_Vector(), T_Vector(sign, 0, 0)), b);
        // Centre-of-mass velocity (0, 0.15, 0.1); the normal parts come back at half speed.
        EXPECT_LT(len(a.velocity - T_Vector(-0.5f, 0.3f, 0)), 1e-6f);
        EXPECT_LT(len(b.velocity - T_Vector(0.5f, 0, 0.2f)), 1e-6f);
    }
}

TEST_F(MovingItems, OffCentreHitsKeepMomentumAndNeverGainEnergy) {
    struct Case {
        T_Vector cb, P, N;
        T_Vector I;
    } cases[] = {
        {T_Vector(1, 0.3f, 0.2f), T_Vector(0.5f, 0.2f, 0.4f), T_Vector(1, 0, 0), T_Vector(1, 1, 1)},
        // A turning axis along (1, -1, 0)/sqrt 2 with unit moments: the effective moment is 1, not 0.
        {T_Vector(2, 0, 0), T_Vector(1, 0, 1), T_Vector(0.7071068f, 0.7071068f, 0), T_Vector(1, 1, 1)},
        {T_Vector(1.5f, -0.5f, 0), T_Vector(0.7f, 0.1f, -0.3f), T_Vector(0.8f, 0.6f, 0), T_Vector(4, 2, 9)},
    };
    for (const Case& c : cases) {
        _MovingItem& a = item(T_Vector(), 0, 2, c.I);
        _MovingItem& b = item(c.cb, 2, 3, c.I);
        a.set_velocity(T_Vector(2, 0.5f, 0));
        b.set_velocity(T_Vector(-1, 0, 0.3f));
        a.set_angular_velocity(T_Vector(0, 0, 0.4f));
        const T_Vector p0 = a.velocity * 2.0f + b.velocity * 3.0f;
        const float e0 = energy(a) + energy(b);
        ItemItemImpulse(a, contact(c.P, c.N), b);
        EXPECT_LT(len(a.velocity * 2.0f + b.velocity * 3.0f - p0), 1e-4f);
        EXPECT_LE(energy(a) + energy(b), e0 * 1.0001f);
        EXPECT_TRUE(std::isfinite(len(a.angular_velocity)) && std::isfinite(len(b.angular_velocity)));
    }
}

// A body with equal moments about every axis has the same moment whichever way it is turned, so the
// same hit must leave the same world motion at every pose. The contact is chosen so that both
// turning axes run along (0, 1, -1)/sqrt 2 in the unturned pose: a moment taken as the moments'
// vector dotted with the axis (instead of the sum of I_i a_i^2 over the axis in body axes) is 0
// there and changes with the pose, which drops or inflates the spin.
TEST_F(MovingItems, AnEvenBodyAnswersTheSameHitAtEveryPose) {
    const T_Matrix poses[] = {carm::identity(), carm::rotation_about_axis(0.9f, T_Vector(0, 0, 1), T_Vector()),
                              carm::rotation_about_axis(2.1f, T_Vector(1, 2, -0.5f), T_Vector()),
                              carm::rotation_about_axis(-1.3f, T_Vector(0.3f, -1, 1), T_Vector())};
    struct Outcome {
        T_Vector va, vb, wa, wb;
    };
    std::vector<Outcome> seen;
    for (const T_Matrix& pose : poses) {
        const auto placed = [&](const T_Vector& c) -> _MovingItem& {
            _MovingItem& it = item(c, 2, 2, T_Vector(0.5f, 0.5f, 0.5f));
            T_Matrix m = pose;
            m.row[3] = c;
            it.matrix = it.state_matrix = m;
            it.inv_matrix = carm::inverse(m);
            return it;
        };
        _MovingItem& a = placed(T_Vector());
        _MovingItem& b = placed(T_Vector(1, 0, 0));
        a.set_velocity(T_Vector(2, 0, 0));
        const float e0 = energy(a) + energy(b);
        ItemItemImpulse(a, contact(T_Vector(0.5f, -0.5f, -0.5f), T_Vector(1, 0, 0)), b);
        EXPECT_LE(energy(a) + energy(b), e0 * 1.0001f);
        seen.push_back({a.velocity, b.velocity, carm::turn(a.state_matrix, a.angular_velocity),
                        carm::turn(b.state_matrix, b.angular_velocity)});
    }
    // Both bodies leave spinning, and alike at every pose.
    EXPECT_GT(len(seen[0].wb), 0.1f);
    for (size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(len(seen[i].va - seen[0].va), 1e-4f);
        EXPECT_LT(len(seen[i].vb - seen[0].vb), 1e-4f);
        EXPECT_LT(len(seen[i].wa - seen[0].wa), 1e-4f);
        EXPECT_LT(len(seen[i].wb - seen[0].wb), 1e-4f);
    }
}

TEST_F(MovingItems, ImpulsesWithoutALeverOrANormalChangeNothing) {
    const float nan = std::nanf("");
    struct Case {
        T_Vector P, N;
        float mass_b;
    } cases[] = {{T_Vector(-1, 0, 0), T_Vector(1, 0, 0), 1}, {T_Vector(), T_Vector(nan, 0, 0), 1},
                 {T_Vector(), T_Vector(1, 0, 0), 0}};
    for (const Case& c : cases) {
        _MovingItem& a = item(T_Vector(-1, 0, 0));
        _MovingItem& b = item(T_Vector(1, 0, 0), 0, c.mass_b);
        a.set_velocity(T_Vector(1, 0, 0));
        ItemItemImpulse(a, contact(c.P, c.N), b);
        EXPECT_EQ(len(a.velocity - T_Vector(1, 0, 0)), 0.0f);
        EXPECT_EQ(len(b.velocity), 0.0f);
    }
}

TEST_F(MovingItems, BounceSetsTheCentreOutsideAndReflectsTheNormalSpeed) {
    _MovingItem& a = item(T_Vector(1, 2, -0.3f));
    a.collision_coeff = 0.5f;
    for (auto [v, want] : {std::pair{T_Vector(3, 0, -4), T_Vector(3, 0, 2)}, {T_Vector(0, 0, 4), T_Vector(0, 0, 2)}}) {
        a.ms.velocity = v;
        T_Matrix out;
        ItemWorldBounce(a, contact(T_Vector(), T_Vector(0, 0, 1), 0.5f), out);
        EXPECT_LT(len(out.row[3] - T_Vector(1, 2, 0.501f)), 1e-6f);
        EXPECT_LT(len(a.velocity - want), 1e-6f);
    }
}

TEST_F(MovingItems, PivotTurnsASlideIntoARotationAndSurvivesAContactAtTheCentre) {
    _MovingItem& a = item(T_Vector(0.3f, 0, 0.5f), 2, 10, T_Vector(2, 2, 2));
    a.set_velocity(T_Vector(1, 0, 0));
    ItemPivotResponse(a, T_Vector(), T_Vector(0, 0, 1), 0);
    EXPECT_GT(len(a.angular_velocity), 0.1f);
    EXPECT_TRUE(std::isfinite(len(a.velocity)));

    _MovingItem& c = item(T_Vector(0, 0, 0), 2, 10, T_Vector(2, 2, 2));
    c.set_velocity(T_Vector(0, 0, -1));
    ItemPivotResponse(c, T_Vector(), T_Vector(0, 0, 1), 0);  // no lever: the impulse response
    EXPECT_TRUE(std::isfinite(len(c.velocity)) && std::isfinite(len(c.angular_velocity)));
    EXPECT_GE(c.velocity.z, 0.0f);
    c.set_velocity(T_Vector(0, 0, -1));
    ItemPivotResponse(c, T_Vector(), T_Vector(std::nanf(""), 0, 1), 0);
    EXPECT_EQ(c.velocity.z, -1.0f);
}
