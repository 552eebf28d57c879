// Face records: flag inversion, own coordinates, lighting data, texel scale and the readers' bounds.
#include <cmath>
#include <vector>

#include "scene/face_geometry.h"
#include "tests/scene/scene_test.h"

using namespace fixture;

namespace {

// Feeds hand-made records to readFace and readCFace and checks the decoded fields, where 1 means
// accepted and 0 refused. The fixture supplies four vertices for the records to index, and sets
// the material count and lighting choice in the global scene load state, which affects what
// readFace accepts and keeps. TearDown puts that state back to its defaults. The last two tests
// need no fixture: one reads a convex face, the other exercises the index list that faces use.
class FaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        vertices.resize(4);
        vertices[1].position = T_Vector(2, 0, 0);
        vertices[2].position = T_Vector(0, 2, 0);
        vertices[3].position = T_Vector(0, 0, 2);
        vertices[1].u = 1.0f;
        sceneLoadState().materialCount = 3;
        sceneLoadState().deviceLighting = false;
    }
    void TearDown() override { sceneLoadState() = vrSceneLoadState(); }
    // A new reader starts at the first byte on each call, so a test can read the same record again
    // under a different load state.
    int read(vrFace& face, const Bytes& b) {
        ByteReader in = reader_of(b);
        return readFace(face, in, vrVertexArray{vertices.data(), vertices.size()});
    }
    std::vector<vrVert> vertices;
};

}  // namespace

TEST_F(FaceTest, FlagBitZeroIsInvertedAndThePlaneComesFromTheFirstThree) {
    // A file value of 0 gives a face bit of 1, and 1 gives 0. The edges from vertex 0 are (2, 0,
    // 0) and (0, 2, 0); their cross product is (0, 0, 4), hence a unit normal with nz = 1.
    for (uint32_t fileFlags : {0u, 1u}) {
        Bytes b;
        face_record(b, fileFlags, 2, {0, 1, 2}, 0.25f);
        vrFace face;
        ASSERT_EQ(read(face, b), 1);
        EXPECT_EQ(face.flags & 1u, fileFlags ^ 1u);
        EXPECT_EQ(face.material, 2);
        EXPECT_FLOAT_EQ(face.brightness, 0.25f);
        EXPECT_FLOAT_EQ(face.plane.nz, 1.0f);
        EXPECT_FLOAT_EQ(face.texelScale, 2.0f);  // edge of 2 over one texture unit
    }
}

TEST_F(FaceTest, SharedTextureCoordinatesGiveAnInfiniteScale) {
    // With u equal at the three corners, the edge of length 2 spans no texture at all. The
    // division by zero is accepted as infinity and does not refuse the record.
    vertices[1].u = 0.0f;
    Bytes b;
    face_record(b, 1, 0, {0, 1, 2});
    vrFace face;
    ASSERT_EQ(read(face, b), 1);
    EXPECT_TRUE(std::isinf(face.texelScale));
}

TEST_F(FaceTest, OwnCoordinatesAndStoredLightData) {
    // Flags in the file: own coordinates, one extra set, lighting stored, intensities (bit 0 set: not lit).
    Bytes b;
    const uint32_t flags = 0x02 | 0x10 | 0x20 | 0x100 | 0x01;
    b.u32(flags).f32(1).u32(0).u32(0).u32(3);
    for (uint32_t i = 0; i < 3; ++i) {
        b.u32(i);
        b.f32(float(i)).f32(0).f32(10.0f + i).f32(0);  // set 0 (u, v) and set 1
        b.f32(0.1f * float(i + 1));                     // intensity
    }
    vrFace face;
    ASSERT_EQ(read(face, b), 1);
    EXPECT_EQ(face.uvSetCount, 2);
    // Three corners with two sets give six values, stored corner by corner: corner 1 in set 1 is
    // at 1 * 2 + 1 = 3.
    ASSERT_EQ(face.u.size(), 6u);
    EXPECT_FLOAT_EQ(face.u[2], 1.0f);   // vertex 1, set 0
    EXPECT_FLOAT_EQ(face.u[3], 11.0f);  // vertex 1, set 1
    ASSERT_EQ(face.light.size(), 3u);
    EXPECT_FLOAT_EQ(face.light[2], 0.3f);
}

TEST_F(FaceTest, NormalsNotStoredGiveHalfLight) {
    Bytes b;
    face_record(b, 0x10, 0, {0, 1, 2});  // bit 0 clear in the file: lit, normals, none stored
    vrFace face;
    ASSERT_EQ(read(face, b), 1);
    ASSERT_EQ(face.light.size(), 3u);
    for (float l : face.light) EXPECT_FLOAT_EQ(l, 0.5f);

    // The same bytes now keep a normal for each corner and no intensities, since the light is to
    // be worked out by the device.
    sceneLoadState().deviceLighting = true;
    vrFace deviceLit;
    ASSERT_EQ(read(deviceLit, b), 1);
    EXPECT_EQ(deviceLit.normals.size(), 3u);
    EXPECT_TRUE(deviceLit.light.empty());
}

TEST_F(FaceTest, RecordsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        face_record(b, 1, 0, {0, 1, 7});
        cases.push_back({"vertex index past the array", b});
    }
    {
        Bytes b;
        // The load state declares three materials, so 3 is the first number outside the table.
        face_record(b, 1, 3, {0, 1, 2});
        cases.push_back({"material past the table", b});
    }
    {
        Bytes b;
        // 0xFFFF held in 16 signed bits is -1, which would pass a test against the upper limit
        // alone.
        face_record(b, 1, 0xFFFF, {0, 1, 2});
        cases.push_back({"negative material", b});
    }
    {
        Bytes b;
        // 60000 indices need 240000 bytes, but 8 follow. The count must be held against the bytes
        // left before it is used.
        b.u32(1).f32(1).u32(0).u32(0).u32(60000).u32(0).u32(1);
        cases.push_back({"vertex count beyond the file", b});
    }
    {
        Bytes b;
        face_record(b, 1, 0, {0, 1, 2});
        b.data.resize(b.data.size() - 2);
        cases.push_back({"truncated record", b});
    }
    for (const auto& c : cases) {
        vrFace face;
        EXPECT_EQ(read(face, c.bytes), 0) << c.what;
    }
}

TEST(ConvexFace, CentreRadiusAndPlane) {
    Bytes b;
    b.u32(4);
    const float pts[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    for (auto& p : pts) b.f32(p[0]).f32(p[1]).f32(p[2]);
    ByteReader in = reader_of(b);
    vrCFace face;
    // The corners average to (1, 1, 0), and the radius is the distance from there to a corner, the
    // square root of 2.
    ASSERT_EQ(readCFace(face, in), 1);
    EXPECT_FLOAT_EQ(face.centre.x, 1.0f);
    EXPECT_NEAR(face.radius, std::sqrt(2.0), 1e-6);
    EXPECT_FLOAT_EQ(face.plane.nz, 1.0f);

    Bytes huge;
    // At 12 bytes a point this count overflows a 32-bit byte size, so multiplying first could make
    // it look small enough to fit.
    huge.u32(0x7FFFFFFF);
    ByteReader bad = reader_of(huge);
    vrCFace refused;
    EXPECT_EQ(readCFace(refused, bad), 0);
}

// Index lists past the few a face keeps in its record move to the heap: copies, moves and growth
// must carry every index over, whichever side of that limit the source and target lie.
TEST(FaceIndices, ListsOnEitherSideOfTheInlineLimitKeepTheirValues) {
    auto sequence = [](size_t n) {
        vrFaceIndices list;
        for (size_t i = 0; i < n; ++i) list.push_back(uint16_t(100 + i));
        return list;
    };
    auto holds = [](const vrFaceIndices& list, size_t n) {
        if (list.size() != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (list[i] != 100 + i) return false;
        return true;
    };
    // Three entries, exactly the inline limit, one past it, and 40. Pairing them as source and
    // target covers assignments that cross the limit in both directions as well as those that stay
    // on one side.
    const size_t sizes[] = {3, vrFaceIndices::kInline, vrFaceIndices::kInline + 1, 40};
    for (size_t n : sizes) {
        const vrFaceIndices source = sequence(n);
        EXPECT_TRUE(holds(source, n)) << n;
        vrFaceIndices copy(source);
        EXPECT_TRUE(holds(copy, n)) << n;
        vrFaceIndices moved(std::move(copy));
        EXPECT_TRUE(holds(moved, n)) << n;
        EXPECT_TRUE(copy.empty()) << n;
        for (size_t m : sizes) {
            vrFaceIndices target = sequence(m);
            target = source;
            EXPECT_TRUE(holds(target, n)) << m << " <- " << n;
            vrFaceIndices other = sequence(m);
            other = std::move(target);
            EXPECT_TRUE(holds(other, n)) << m << " <- moved " << n;
        }
        vrFaceIndices& self = moved;
        // Self-assignment: releasing or clearing the target before copying would destroy the
        // source too.
        moved = self;
        EXPECT_TRUE(holds(moved, n)) << "itself " << n;
        // Source and target overlap by all but one entry, so the old storage must last until the
        // values are copied. With n = kInline + 1 the result also shrinks back to the inline
        // limit.
        moved.assign(moved.begin() + 1, moved.end());  // from its own storage
        ASSERT_EQ(moved.size(), n - 1);
        EXPECT_EQ(moved[0], 101) << n;
        EXPECT_EQ(moved.back(), uint16_t(100 + n - 1)) << n;
    }
}
