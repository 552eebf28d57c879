// Projection onto a plane, a line meeting a plane, the quadratic's roots, and the single-contact
// response of a rigid body.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/contact_geometry.h"
#include "collision/contact_response.h"
#include "physics/sim_time.h"
#include "scene_fixture.h"

using collision_test::expect_near;

TEST(ContactGeometry, ProjectionsAndLinesMeetingPlanes) {
    const T_Vector o(0, 0, 2), n(0, 0, 1);
    T_Vector out;
    expect_near(ProjectPointOnPlane(out, o, n, T_Vector(3, 4, 2)), T_Vector(3, 4, 2), 0, "a point on the plane stays");
    expect_near(ProjectPointOnPlane(out, o, n, T_Vector(3, 4, 7)), T_Vector(3, 4, 2));

    EXPECT_EQ(IntersectLinePlane(out, o, n, T_Vector(1, 1, 5), T_Vector(0, 0, -3)), 1);
    expect_near(out, T_Vector(1, 1, 2));
    EXPECT_EQ(IntersectLinePlane(out, o, n, T_Vector(1, 1, 5), T_Vector(1, 0, 0)), 0) << "a line along the plane";
    expect_near(out, T_Vector(1, 1, 2), 0, "and the point is left alone, not made infinite");
    EXPECT_EQ(IntersectLinePlane(out, o, n, T_Vector(1, 1, 5), T_Vector()), 0) << "a direction of no length";

    expect_near(ClosestPointOnPlaneAlong(out, o, n, T_Vector(1, 1, 5), T_Vector(2, 1, 4)), T_Vector(4, 1, 2));
    expect_near(ClosestPointOnPlaneAlong(out, o, n, T_Vector(1, 1, 5), T_Vector(1, 1.0005f, 5)), T_Vector(1, 1, 2),
                1e-5f, "p and q closer than 0.001: the projection of p");
    expect_near(ClosestPointOnPlaneAlong(out, o, n, T_Vector(1, 1, 5), T_Vector(3, 1, 5)), T_Vector(1, 1, 2), 1e-5f,
                "a line along the plane: the projection of p");
}

TEST(ContactGeometry, QuadraticRoots) {
    struct Case {
        float a, b, c;
        int roots;
        float t1, t2;
    };
    const Case cases[] = {
        {1, 0, -4, 2, 2, -2},  {1, 2, 1, 1, -1, -1}, {1, 0, 1, 0, 0, 0},
        {-1, 0, 4, 2, -2, 2},  // t1 takes +√D: for a < 0 it is the smaller root
        {0, 2, -4, 1, 2, 2},   // no square term: the linear root
        {0, 0, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float t1 = 99, t2 = 99;
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, t1, t2), c.roots) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(t1, c.t1) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(t2, c.t2) << c.a << " " << c.b << " " << c.c;
    }
}

class Response : public ::testing::Test {
protected:
    void SetUp() override {
        sim_time::set_fixed_step(20);
        body.row[3] = T_Vector(0, 0, 1);
    }
    void TearDown() override { sim_time::set_fixed_step(0); }
    // The response of a body of mass 100 and inertia 30 centred at (0, 0, 1) touching the floor at P.
    void hit(const T_Vector& P, const T_Vector& v, const T_Vector& w, float e, float mu, const T_Vector& N = {0, 0, 1},
             const T_Vector& I = {30, 30, 30}) {
        ContactResponse(P, N, body, back, 100, e, mu, v, w, I, v_out, w_out);
    }
    T_Matrix body, back;
    T_Vector v_out, w_out;
};

TEST_F(Response, BouncesAndSlides) {
    hit(T_Vector(0, 0, 0), T_Vector(0, 0, -2), T_Vector(), 0.1f, 0);
    expect_near(v_out, T_Vector(0, 0, 0.2f), 1e-5f, "straight down on the floor: J = -0.2");
    expect_near(w_out, T_Vector(), 1e-6f);

    hit(T_Vector(0, 0, 0), T_Vector(0, 0, 2), T_Vector(), 0.1f, 0);
    EXPECT_NEAR(v_out.z, -0.5f * 0.2f, 1e-5) << "touching while moving away: J = 0.2, halved";

    hit(T_Vector(0, 0, 0), T_Vector(0.0005f, 0, -2), T_Vector(), 0.1f, 1.4f);
    EXPECT_FLOAT_EQ(v_out.x, 0) << "a slide slower than 0.001 stops";

    hit(T_Vector(0, 0, 0), T_Vector(3, 0, -2), T_Vector(), 0.1f, 0);
    EXPECT_NEAR(v_out.x, 3, 1e-5) << "no friction: the slide passes";

    // Friction that would reverse the slide keeps it at 0.99 of its speed in a short step, and at
    // 0.13 / 0.35 in the longest.
    hit(T_Vector(0, 0, 0), T_Vector(0.5f, 0, -2), T_Vector(), 0.1f, 1.4f);
    EXPECT_NEAR(v_out.x, 0.5f * 0.99f, 1e-5);
    sim_time::set_fixed_step(250);
    hit(T_Vector(0, 0, 0), T_Vector(0.5f, 0, -2), T_Vector(), 0.1f, 1.4f);
    EXPECT_NEAR(v_out.x, 0.5f * 0.13f / 0.35f, 1e-5);
}

TEST_F(Response, SpinAboutTheLeverStaysAndTheRestIsDamped) {
    // A contact off to the side: the lever runs from the centre to (1, 0, 0).
    const T_Vector P(1, 0, 1);
    const T_Vector lever = T_Vector(1, 0, 0);
    hit(P, T_Vector(), lever * 2.0f, 0.1f, 1.4f, T_Vector(-1, 0, 0));
    expect_near(w_out, lever * 2.0f, 1e-5f, "spin about the lever is never changed");

    hit(P, T_Vector(), T_Vector(0, 3, 0), 0.1f, 0.0f, T_Vector(-1, 0, 0));
    EXPECT_NEAR(w_out.y, 3, 1e-5) << "no friction: the remaining spin passes";

    // The outputs may be the inputs.
    T_Vector v(0, 0, -2), w;
    ContactResponse(T_Vector(0, 0, 0), T_Vector(0, 0, 1), body, back, 100, 0.1f, 0, v, w, T_Vector(30, 30, 30), v, w);
    expect_near(v, T_Vector(0, 0, 0.2f), 1e-5f);
}

TEST_F(Response, NeverAddsEnergy) {
    // A round body (one inertia about every axis) spinning about the floor's roll axis while it
    // touches: however the lever from its centre to the contact leans from the normal, whichever
    // way it spins and whether or not it also comes down, it leaves with no more energy than it
    // brought. A lever nearly along the normal moves the contact little along it, yet the bounce is
    // tied to the whole spin: unchecked, the body came out of this table with up to 5.7 times the
    // energy it brought.
    auto energy = [](const T_Vector& v, const T_Vector& w) { return 0.5f * 100 * dot(v, v) + 0.5f * 30 * dot(w, w); };
    for (float lean : {0.05f, 0.1f, 0.3f, 0.7f, 1.2f, 1.5707964f})
        for (float spin : {-4.0f, 4.0f})
            for (float down : {0.0f, 1.0f})
                for (float e : {0.0f, 0.1f, 0.5f}) {
                    SCOPED_TRACE(testing::Message() << "lean " << lean << " spin " << spin << " down " << down << " e " << e);
                    const T_Vector P(std::sin(lean), 0, 1 - std::cos(lean));
                    const T_Vector v(0, 0, -down), w(0, spin, 0);
                    hit(P, v, w, e, 0);
                    EXPECT_LE(energy(v_out, w_out), energy(v, w) * 1.0001f);
                }
}

TEST_F(Response, NeedsAFiniteUnitNormalALeverAndAnInertia) {
    for (const T_Vector& N : {T_Vector(0, 0, 0), T_Vector(0, 0, 2), T_Vector(NAN, 0, 1)}) {
        hit(T_Vector(0, 0, 0), T_Vector(1, 2, -3), T_Vector(4, 5, 6), 0.1f, 1.4f, N);
        expect_near(v_out, T_Vector(1, 2, -3), 0, "a normal that is no unit vector changes nothing");
        expect_near(w_out, T_Vector(4, 5, 6), 0);
    }
    // A contact at the centre and a body without inertia have nothing to turn by: the spin stays
    // and the bounce is the plain one.
    hit(T_Vector(0, 0, 1), T_Vector(0, 0, -2), T_Vector(0, 1, 0), 0.1f, 0);
    expect_near(v_out, T_Vector(0, 0, 0.2f), 1e-5f);
    expect_near(w_out, T_Vector(0, 1, 0), 1e-5f);
    hit(T_Vector(0.5f, 0, 0), T_Vector(0, 0, -2), T_Vector(0, 1, 0), 0.1f, 1.4f, T_Vector(0, 0, 1), T_Vector());
    EXPECT_TRUE(std::isfinite(v_out.z));
    EXPECT_NEAR(v_out.z, 0.2f, 1e-5);
    expect_near(w_out, T_Vector(0, 1, 0), 1e-5f);
}
