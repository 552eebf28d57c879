// Hinged scene objects struck by a box: too weak a blow does nothing, a harder one tilts the object
// by its share of a right angle, past a third of a turn (or leaning far) it falls flat, hides the
// geometry hit and takes from the box what it cannot absorb.
#include <cmath>

#include "cube_box.h"

using namespace collision_test;
using namespace carm;

namespace {

class Hinged : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
        parent.setMatrix(translation(T_Vector(100, 0, 0)), 0);
        T_Matrix rel = translation(T_Vector(3, 4, 0));  // the post stands off its parent's origin
        hinge->setMatrix(rel, 0);
        hinge->insertChild(0, post);
        parent.insertChild(0, hinge);
    }
    void TearDown() override {
        cube.box.reset();
        sim_time::set_fixed_step(0);
        _MovingItem::Moving_Reset();
        FatalCatcher::TearDown();
    }
    // A blow of impulse J along +x from the box of mass 100.
    void strike(float J, vrNodeSpace* space = nullptr) {
        _MovingBox& b = *cube;
        b.set_velocity(T_Vector(J / b.mass, 0, 0));
        b.set_angular_velocity(T_Vector());
        b.hinge_hit = 1;
        b.hinge_space = space ? space : hinge;
        b.hinge_node = post;
        b.hinge_point = T_Vector(0.5f, 0, 0);
        b.push_hinged_space();
    }
    T_Vector up() const { return turn(hinge->local, T_Vector(0, 0, 1)); }

    LevelYard yard;
    Cube cube{&yard.room, T_Vector(0, 0, 3)};
    vrNodeSpace parent{"parent"};
    vrNodeSpace* hinge = new vrNodeSpace("post_space");
    vrNode* post = new vrNode("post", 0);
};

}  // namespace

TEST_F(Hinged, TheBlowTiltsTheObjectByItsShareOfARightAngle) {
    struct Case {
        float impulse;
        float tilt;  // radians
    } cases[] = {{4999, 0}, {5000, 0}, {15000, float(kPi) / 4}, {18333, 1.04717f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impulse);
        hinge->setMatrix(translation(T_Vector(3, 4, 0)), 0);
        strike(c.impulse);
        EXPECT_NEAR(up().z, std::cos(c.tilt), 1e-5);
        EXPECT_GE(up().x, 0) << "leaning the way it was struck";
        EXPECT_NEAR(up().y, 0, 1e-6);
        expect_near(hinge->local.row[3], T_Vector(3, 4, 0), 1e-6f);
        EXPECT_FALSE(post->hidden());
        EXPECT_EQ(cube->velocity.x, c.impulse / 100);
    }
}

TEST_F(Hinged, PastAThirdOfATurnItFallsAndKeepsItsPlace) {
    strike(18334);
    EXPECT_TRUE(post->hidden());
    EXPECT_NEAR(up().z, 0, 1e-5) << "flat";
    expect_near(hinge->local.row[3], T_Vector(3, 4, 0), 1e-6f, "not moved to its parent's origin");
    EXPECT_EQ(cube->velocity.x, 183.34f) << "an upright object absorbs up to 25000";

    // Down already: no further push.
    const T_Matrix fallen = hinge->local;
    cube->hinge_hit = 1;
    strike(24000);
    for (int r = 0; r < 4; ++r) expect_near(hinge->local.row[r], fallen.row[r], 0);
}

TEST_F(Hinged, ALeaningObjectFelledTakesFromTheBox) {
    strike(15000);  // leaning at a quarter of pi: it absorbs 12500 more
    ASSERT_FALSE(post->hidden());
    strike(20000);
    EXPECT_TRUE(post->hidden());
    EXPECT_NEAR(cube->velocity.x, 200 * 0.375f, 1e-3);
}

TEST_F(Hinged, AHingeWithoutParentStopsOnAStrongBlowOnly) {
    vrNodeSpace orphan("orphan");
    strike(4999, &orphan);
    EXPECT_NE(fatal_of([&] { strike(5000, &orphan); }).find("Space[orphan] has no parent. (Node[post])"),
              std::string::npos);
    cube->hinge_space = nullptr;  // nothing hit: nothing happens
    cube->push_hinged_space();
}
