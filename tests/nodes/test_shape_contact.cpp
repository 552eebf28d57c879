// Test shapes: containment, and contacts of moving points and spheres with every shape kind.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/test_surface.h"

namespace {

vrTestSurface ball(uint32_t shape, T_Vector c, float r) {
    vrTestSurface s;
    s.shape = shape;
    s.centre = c;
    s.radius = r;
    return s;
}

vrTestSurface cylinder(uint32_t shape) {
    vrTestSurface s;
    s.shape = shape;
    s.axis = T_Vector(0, 0, 1);
    s.radius = 1.0f;
    s.halfLength = 2.0f;
    return s;
}

vrTestSurface planeZ() {
    vrTestSurface s;
    s.shape = SHAPE_PLANE;
    s.plane = T_Plane{0, 0, 1, 0};
    return s;
}

vrCFace square(float z) {
    vrCFace f;
    f.points = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
    f.pointCount = 4;
    f.centre = T_Vector(0, 0, z);
    f.radius = std::sqrt(2.0);
    f.plane = T_Plane{0, 0, 1, -z};
    return f;
}

struct Move {
    const char* what;
    vrTestSurface shape;
    uint32_t mode;
    float radius;
    T_Vector a, b;
    uint32_t result;
    T_Vector point, normal;
};

void expectNear(const T_Vector& got, const T_Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

}  // namespace

TEST(ShapeContact, MovesAgainstEachShapeKind) {
    const Move moves[] = {
        {"everything: start point, normal back along the move", vrTestSurface{}, 0, 0, {0, 0, 0}, {2, 0, 0}, 1,
         {0, 0, 0}, {-1, 0, 0}},
        {"ball entered from outside", ball(1, {0, 0, 0}, 1), 0, 0, {-3, 0, 0}, {3, 0, 0}, 1, {-1, 0, 0}, {-1, 0, 0}},
        {"ball grazed at its tangent", ball(1, {0, 0, 0}, 1), 0, 0, {-3, 1, 0}, {3, 1, 0}, 1, {0, 1, 0}, {0, 1, 0}},
        {"ball: move starting inside finds nothing", ball(1, {0, 0, 0}, 1), 0, 0, {0, 0, 0}, {3, 0, 0}, 0, {}, {}},
        {"ball: sphere contact lies on the ball, not the grown one", ball(1, {0, 0, 0}, 1), QUERY_SPHERE, 0.5f,
         {-3, 0, 0}, {3, 0, 0}, 1, {-1, 0, 0}, {-1, 0, 0}},
        {"ball: standing point inside touches where it stands", ball(1, {0, 0, 0}, 1), 0, 0, {0.5f, 0, 0},
         {0.5f, 0, 0}, 1, {0.5f, 0, 0}, {1, 0, 0}},
        {"inner ball reached from inside, normal inwards", ball(2, {0, 0, 0}, 1), 0, 0, {0, 0, 0}, {3, 0, 0}, 1,
         {1, 0, 0}, {-1, 0, 0}},
        {"inner ball: move ending inside", ball(2, {0, 0, 0}, 2), 0, 0, {0, 0, 0}, {1, 0, 0}, 0, {}, {}},
        {"cylinder side", cylinder(3), 0, 0, {-3, 0, 0}, {3, 0, 0}, 1, {-1, 0, 0}, {-1, 0, 0}},
        {"cylinder: move along the axis never touches", cylinder(3), 0, 0, {0, 0, 5}, {0, 0, -5}, 0, {}, {}},
        {"cylinder cap entered across the side surface", cylinder(3), 0, 0, {-0.9f, 0, 5}, {0.9f, 0, -1}, 1,
         {0, 0, 2}, {0, 0, 1}},
        {"inner cylinder leaving through the top", cylinder(4), 0, 0, {0, 0, 0}, {0.2f, 0, 4}, 1, {0.1f, 0, 2},
         {0, 0, -1}},
        {"plane crossed from its front", planeZ(), 0, 0, {0, 0, 1}, {0, 0, -1}, 1, {0, 0, 0}, {0, 0, 1}},
        {"plane: move ending exactly on it", planeZ(), 0, 0, {0, 0, 1}, {0, 0, 0}, 0, {}, {}},
        {"plane: move away from it", planeZ(), 0, 0, {0, 0, -1}, {0, 0, 1}, 0, {}, {}},
        {"plane: parallel move on it touches in the middle", planeZ(), 0, 0, {0, 0, 0}, {2, 0, 0}, 1, {1, 0, 0},
         {0, 0, 1}},
    };
    for (const Move& m : moves) {
        T_Vector a = m.a, b = m.b;
        EXPECT_EQ(collideNodeGeometry(m.shape, m.mode, a, b, m.radius), m.result) << m.what;
        if (m.result) {
            expectNear(a, m.point, m.what);
            expectNear(b, m.normal, m.what);
        } else {
            expectNear(a, m.a, m.what);
            expectNear(b, m.b, m.what);
        }
    }
    vrTestSurface unknown;
    unknown.shape = 8;
    T_Vector a(0, 0, 0), b(1, 0, 0);
    EXPECT_EQ(collideNodeGeometry(unknown, 0, a, b, 0), 0u);
}

TEST(ShapeContact, FacesAnswerInArrayOrderAndFromTheFrontOnly) {
    vrTestSurface s;
    s.shape = SHAPE_FACES;
    s.faces = {square(-2), square(0)};  // the farther face comes first
    s.count = 2;
    T_Vector a(0, 0, 1), b(0, 0, -3);
    EXPECT_EQ(collideNodeGeometry(s, 0, a, b, 0), 1u);
    EXPECT_NEAR(a.z, -2.0f, 1e-5);

    T_Vector back(0, 0, -3), up(0, 0, 1);
    EXPECT_EQ(collideNodeGeometry(s, 0, back, up, 0), 0u);

    // A sphere passing beside the face touches its edge only as a sphere query.
    vrTestSurface one;
    one.shape = SHAPE_FACES;
    one.faces = {square(0)};
    T_Vector p(1.3f, 0, 1), q(1.3f, 0, -1);
    EXPECT_EQ(collideNodeGeometry(one, 0, p, q, 0.5f), 0u);
    EXPECT_EQ(collideNodeGeometry(one, QUERY_SPHERE, p, q, 0.5f), 1u);
    EXPECT_NEAR(p.x, 1.0f, 1e-4);
}

// A sphere sliding beside a face along its edge's line, as a truck's ball does down a straight road
// beside the road's edge: at headings within the float rounding of the edge's, the edge's quadratic
// loses its leading term and its roots were 0/0, a contact at no point with no normal. Each move
// answers nothing or a contact with numbers.
TEST(ShapeContact, ASphereMovingAlongAFacesEdgeMeetsItWithNumbers) {
    vrTestSurface s;
    s.shape = SHAPE_FACES;
    vrCFace f;
    f.points = {{0, 0, 0}, {3, 1, 0}, {0, 2, 0}};
    f.pointCount = 3;
    f.centre = T_Vector(1, 1, 0);
    f.radius = 2.3f;
    f.plane = T_Plane{0, 0, 1, 0};
    s.faces = {f};
    int hits = 0, bad = 0;
    for (int i = 0; i < 400; ++i) {
        // Beside the edge (0,0,0)-(3,1,0), below the sphere's radius above the plane, moving
        // along the edge's direction.
        const T_Vector start(-1.0f + 0.0137f * float(i), -0.9f + 0.0021f * float(i), 0.3f);
        T_Vector a = start, b = start + T_Vector(3, 1, 0) * (0.05f + 0.0071f * float(i));
        if (!collideNodeGeometry(s, QUERY_SPHERE, a, b, 0.5f)) continue;
        ++hits;
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || !std::isfinite(b.x) ||
            !std::isfinite(b.y) || !std::isfinite(b.z))
            ++bad;
    }
    EXPECT_EQ(bad, 0) << "of " << hits << " contacts";
    // Across the edge the sphere still meets it.
    T_Vector p(1.5f, -1.5f, 0.3f), q(1.5f, 0.2f, 0.3f);
    ASSERT_EQ(collideNodeGeometry(s, QUERY_SPHERE, p, q, 0.5f), 1u);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(q.y));
    EXPECT_LT(q.y, 0.0f);  // the normal points away from the face, toward the sphere
}

TEST(ShapeContact, FenceSegmentsAndPosts) {
    vrTestSurface s;
    s.shape = SHAPE_FENCE;
    s.points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    s.count = 3;
    // The front of segment 1 (from (0,0) to (10,0)) is on its left seen from above: +y.
    T_Vector a(5, 2, 4), b(5, -2, 0);
    EXPECT_EQ(collideNodeGeometry(s, 0, a, b, 0), 1u);
    EXPECT_NEAR(a.x, 5, 1e-4);
    EXPECT_NEAR(a.y, 0, 1e-4);
    EXPECT_NEAR(a.z, 2, 1e-4);  // the height of the move where it meets the fence
    EXPECT_NEAR(b.y, 1, 1e-4);

    T_Vector from(5, -2, 0), to(5, 2, 0);
    EXPECT_EQ(collideNodeGeometry(s, 0, from, to, 0), 0u) << "the back of the fence";

    // A circle passing just beyond the free end touches the end post.
    vrTestSurface single;
    single.shape = SHAPE_FENCE;
    single.points = {{0, 0, 0}, {10, 0, 0}};
    T_Vector c(-0.5f, 3, 0), d(-0.5f, -3, 0);
    EXPECT_EQ(collideNodeGeometry(single, QUERY_SPHERE, c, d, 1.0f), 1u);
    T_Vector e(-0.5f, 3, 0), f(-0.5f, -3, 0);
    EXPECT_EQ(collideNodeGeometry(single, 0, e, f, 1.0f), 0u) << "a point never touches a post";
}

TEST(ShapeContact, Containment) {
    struct Case {
        vrTestSurface shape;
        T_Vector p;
        int inside;
    };
    const Case cases[] = {
        {vrTestSurface{}, {100, 0, 0}, 1},
        {ball(1, {0, 0, 0}, 2), {2, 0, 0}, 1},   // on the surface is inside the ball
        {ball(2, {0, 0, 0}, 2), {2, 0, 0}, 0},   // and not outside it
        {cylinder(3), {0.5f, 0, 1.9f}, 1},
        {cylinder(3), {0.5f, 0, 2.1f}, 0},
        {cylinder(4), {1.5f, 0, 0}, 1},
        {planeZ(), {0, 0, 0.1f}, 1},
        {planeZ(), {0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(testShapeContains(c.shape, c.p), c.inside) << c.shape.shape;
    vrTestSurface faces;
    faces.shape = SHAPE_FACES;
    EXPECT_EQ(testShapeContains(faces, {}), 0);
}
