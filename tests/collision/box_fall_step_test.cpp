// The box's velocity step before its move: free fall far from any surface, no slowing while it
// rises, a sunk-in box losing its motion into the surface, and the landing time weighed by lag.
#include <memory>

#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "scene_fixture.h"

using namespace collision_test;
using carm::len;

namespace {

class BoxFall : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
    }
    void TearDown() override {
        box.reset();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(0);
        FatalCatcher::TearDown();
    }
    // A box whose one collision point and one face sit at its origin, h above the floor z = 0 that
    // it last touched and that its point remembers.
    _MovingBox& at_height(float h, bool shaped = true) {
        T_Matrix m;
        m.row[3] = T_Vector(0, 0, h);
        box.reset(_MovingBox::construct_sender("box", m, nullptr, 1, 0.3f, 0.4f));
        if (shaped) {
            box->add_col_point(0, T_Vector());
            box->plane_count = 1;
            box->planes_a[0].normal = T_Vector(0, 0, -1);
        }
        box->point_vecs[0] = T_Vector();
        box->point_normals[0] = T_Vector(0, 0, 1);
        box->last_contact.contactPoint = T_Vector();
        box->last_contact.contactNormal = T_Vector(0, 0, 1);
        return *box;
    }
    std::unique_ptr<_MovingBox> box;
};

const T_Vector kGravityStep(0, 0, -9.8f * 0.02f);

}  // namespace

TEST_F(BoxFall, FarFromAnySurfaceItFallsFreely) {
    _MovingBox& b = at_height(50, false);
    b.velocity = T_Vector(1, 0, -2);
    b.integrate(0);
    EXPECT_LT(len(b.velocity - (T_Vector(1, 0, -2) + kGravityStep)), 1e-5f);
    EXPECT_LT(len(b.step_translation - b.velocity * 0.02f), 1e-6f);
}

TEST_F(BoxFall, ARisingBoxIsNotSlowed) {
    _MovingBox& b = at_height(0.001f);
    b.velocity = T_Vector(0, 0, 3);
    b.integrate(0);
    EXPECT_LT(len(b.velocity - (T_Vector(0, 0, 3) + kGravityStep)), 1e-6f);
}

TEST_F(BoxFall, ASunkInBoxLosesItsMotionIntoTheSurface) {
    _MovingBox& b = at_height(-0.01f);
    b.velocity = T_Vector(1, 0, -2);
    b.integrate(0);
    EXPECT_LT(len(b.velocity - T_Vector(1, 0, 0)), 1e-6f);
    EXPECT_LT(len(b.step_translation - T_Vector(0.02f, 0, 0)), 1e-6f);
}

TEST_F(BoxFall, GravityActsUntilTheLandingUnlessLagIsOne) {
    for (float lag : {0.0f, 1.0f}) {
        _MovingBox& b = at_height(0.001f);
        b.velocity = T_Vector(0, 0, -0.5f);
        b.integrate(lag);
        if (lag == 1.0f) {
            EXPECT_LT(len(b.velocity - (T_Vector(0, 0, -0.5f) + kGravityStep)), 1e-6f);
        } else {
            EXPECT_LT(b.velocity.z, -0.5f);
            EXPECT_GT(b.velocity.z, -0.5f - 0.1f * 9.8f * 0.02f);  // landing within a tenth of the step
        }
    }
}
