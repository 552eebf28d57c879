// A long face list answers through its grid exactly as its walk in array order does.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene/face_geometry.h"
#include "scene/test_surface.h"

namespace {

vrCFace faceThrough(std::vector<T_Vector> points) {
    vrCFace f;
    f.points = std::move(points);
    f.pointCount = uint16_t(f.points.size());
    T_Vector c;
    for (const auto& p : f.points) c = c + p;
    f.centre = c / float(f.points.size());
    for (const auto& p : f.points) f.radius = std::max(f.radius, (p - f.centre).length());
    f.plane = plane_through(f.points[0], f.points[1], f.points[2]);
    return f;
}

// Rolling ground in triangles, posts and walls standing on it, a few faces tilted every way, one
// bent face and one whose first vertices lie on a line.
vrTestSurface terrain(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1, 1);
    vrTestSurface s;
    s.shape = SHAPE_FACES;
    auto h = [](float x, float y) { return 2 * std::sin(x * 0.3f) + std::cos(y * 0.2f); };
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const float x = i * 4.0f - 24, y = j * 4.0f - 24;
            const T_Vector a(x, y, h(x, y)), b(x + 4, y, h(x + 4, y)), c(x + 4, y + 4, h(x + 4, y + 4)),
                d(x, y + 4, h(x, y + 4));
            s.faces.push_back(faceThrough({a, b, c}));
            s.faces.push_back(faceThrough({a, c, d}));
        }
    for (int k = 0; k < 30; ++k) {
        const T_Vector p(u(rng) * 20, u(rng) * 20, u(rng) * 2);
        const T_Vector e(u(rng) * 3, u(rng) * 3, 0);
        s.faces.push_back(faceThrough({p, p + e, p + e + T_Vector(0, 0, 3), p + T_Vector(0, 0, 3)}));
        const T_Vector q(u(rng) * 20, u(rng) * 20, u(rng) * 3);
        s.faces.push_back(faceThrough({q, q + T_Vector(u(rng), u(rng), u(rng)), q + T_Vector(u(rng), u(rng), u(rng))}));
    }
    s.faces.push_back(faceThrough({{0, 0, 0}, {2, 0, 0}, {2, 2, 3}, {0, 2, 0}}));
    s.faces.push_back(faceThrough({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {1, 1, 1}}));
    s.count = int32_t(s.faces.size());
    return s;
}

// The same moves asked of a list walked whole and of the list with its boxes (and grid) built.
void expect_answers_as_the_walk(const vrTestSurface& walked, std::mt19937& rng, int min_contacts) {
    vrTestSurface indexed = walked;
    indexed.index.build(indexed.faces);
    ASSERT_TRUE(indexed.index.boxed());
    ASSERT_FALSE(walked.index.boxed());

    std::uniform_real_distribution<float> u(-1, 1);
    int contacts = 0;
    for (int q = 0; q < 20000; ++q) {
        const T_Vector a(u(rng) * 28, u(rng) * 28, u(rng) * 6);
        // Short moves, long ones, vertical probes and standing queries.
        const float reach = q % 4 == 0 ? 40.0f : q % 4 == 1 ? 3.0f : 0.5f;
        T_Vector b = a + T_Vector(u(rng), u(rng), u(rng)) * reach;
        if (q % 7 == 0) b = T_Vector(a.x, a.y, a.z - 8);
        if (q % 11 == 0) b = a;
        const uint32_t mode = q % 2 ? QUERY_COLLIDE | QUERY_SPHERE : QUERY_COLLIDE;
        const float radius = 0.1f + 0.6f * std::fabs(u(rng));
        T_Vector a1 = a, b1 = b, a2 = a, b2 = b;
        const uint32_t r1 = collideNodeGeometry(walked, mode, a1, b1, radius);
        const uint32_t r2 = collideNodeGeometry(indexed, mode, a2, b2, radius);
        ASSERT_EQ(r1, r2) << q;
        ASSERT_EQ(a1.x, a2.x) << q;
        ASSERT_EQ(a1.y, a2.y) << q;
        ASSERT_EQ(a1.z, a2.z) << q;
        ASSERT_EQ(b1.x, b2.x) << q;
        ASSERT_EQ(b1.y, b2.y) << q;
        ASSERT_EQ(b1.z, b2.z) << q;
        contacts += r1 ? 1 : 0;
    }
    EXPECT_GT(contacts, min_contacts);
}

}  // namespace

TEST(FaceIndex, AnswersAsTheWalkInArrayOrder) {
    std::mt19937 rng(7);
    const vrTestSurface walked = terrain(rng);
    vrTestSurface gridded = walked;
    gridded.index.build(gridded.faces);
    ASSERT_TRUE(gridded.index.built());
    expect_answers_as_the_walk(walked, rng, 2000);

    // A short list has boxes but no grid: a few ground triangles, a post, a tilted face, the bent
    // face and the one without a plane.
    vrTestSurface few;
    few.shape = SHAPE_FACES;
    for (size_t i : {0, 1, 40, 41, 150, 288, 289, 300, 301, 348, 349})
        few.faces.push_back(walked.faces[i]);
    few.count = int32_t(few.faces.size());
    ASSERT_LT(few.faces.size(), vrFaceIndex::kMinFaces);
    vrTestSurface boxed = few;
    boxed.index.build(boxed.faces);
    ASSERT_FALSE(boxed.index.built());
    expect_answers_as_the_walk(few, rng, 20);
}

TEST(FaceIndex, ShortListsAndDamagedFaces) {
    std::vector<vrCFace> few(vrFaceIndex::kMinFaces - 1, faceThrough({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    vrFaceIndex index;
    index.build(few);
    EXPECT_FALSE(index.built()) << "a short list has no grid";
    std::vector<uint32_t> out;
    ASSERT_TRUE(index.candidates(T_Vector(500, 500, 0), T_Vector(501, 500, 0), 0.0f, out));
    EXPECT_TRUE(out.empty()) << "a move far from every face asks none";
    EXPECT_FALSE(index.candidates(T_Vector(0.2f, 0.2f, 1), T_Vector(0.2f, 0.2f, -1), 0.0f, out))
        << "a move within reach walks the short list whole";
    EXPECT_TRUE(out.empty());

    // Faces with coordinates that are no numbers are asked by every move, in long lists and short;
    // a move that is no number walks the list.
    for (size_t n : {size_t(20), vrFaceIndex::kMinFaces - 1}) {
        std::vector<vrCFace> faces(n, faceThrough({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        faces[3].points[1].x = NAN;
        faces[5].centre.y = INFINITY;
        index.build(faces);
        ASSERT_EQ(index.built(), n >= vrFaceIndex::kMinFaces);
        ASSERT_TRUE(index.candidates(T_Vector(500, 500, 0), T_Vector(501, 500, 0), 0.0f, out));
        EXPECT_EQ(out, (std::vector<uint32_t>{3, 5})) << n;
        EXPECT_FALSE(index.candidates(T_Vector(NAN, 0, 0), T_Vector(0, 0, 0), 0.0f, out)) << n;
    }
}

TEST(ShapeContact, AFaceWhoseFirstVerticesLieOnALineAnswersNothing) {
    vrTestSurface s;
    s.shape = SHAPE_FACES;
    s.faces = {faceThrough({{-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {0, 1, 0}})};
    ASSERT_EQ(s.faces[0].plane.nz, 0.0f);
    for (uint32_t mode : {uint32_t(QUERY_COLLIDE), uint32_t(QUERY_COLLIDE | QUERY_SPHERE)}) {
        T_Vector a(0, 0, 1), b(0, 0, -1);
        EXPECT_EQ(collideNodeGeometry(s, mode, a, b, 0.3f), 0u) << mode;
        T_Vector c(0, 0, 0), d(0.5f, 0, 0);
        EXPECT_EQ(collideNodeGeometry(s, mode, c, d, 0.3f), 0u) << "a move in the face's own plane, " << mode;
    }
}
