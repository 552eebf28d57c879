// Positioned sound levels from the listener's frame, and the scene-description builder.
#include <cmath>

#include "scene/node_access.h"
#include "scene/node_object.h"
#include "scene/node_sound.h"
#include "scene/scene_builder.h"
#include "scene/segment.h"
#include "scene/sound_sample.h"
#include "tests/nodes/node_fixture.h"

using namespace nodes;

namespace {

// Filled in by record, which stands in for the sound library's play hook. The count adds up over
// calls while the other fields hold just the latest one, so a test resets the whole struct before
// it counts.
struct Played {
    int calls = 0;
    float left = -1, right = -1;
    int priority = -1;
};
Played played;

void record(SoundVoice*, float left, float right, int priority) {
    ++played.calls;
    played.left = left;
    played.right = right;
    played.priority = priority;
}

// Full level up to 10 units, silent from 30. Tests change single fields afterwards to get the
// other modes.
std::unique_ptr<vrNodeSound> pointSource(const T_Vector& at) {
    auto s = std::make_unique<vrNodeSound>("s");
    s->mode = 2;
    s->position = at;
    s->volume = 1.0f;
    s->nearDistance = 10;
    s->farDistance = 30;
    s->rateBase = 1000;
    return s;
}

}  // namespace

TEST(SoundNode, LevelsByDirectionAndDistance) {
    const T_Matrix listener;
    struct Case {
        const char* what;
        T_Vector at;
        bool heard;
        float left, right;
    };
    // Each ear's level is (cos(angle) + 1) * 0.475 + 0.05, with the angle taken from an axis 67.5
    // degrees to that side of straight ahead. Ahead, both ears get about 0.707. A source on the
    // right is 22.5 degrees off the right axis and 157.5 off the left one, which gives 0.964 and
    // 0.086. At distance 20 the fade between 10 and 30 halves both.
    const float ahead = (std::cos(67.5f * 3.14159265f / 180) + 1) * 0.475f + 0.05f;
    const Case cases[] = {
        {"straight ahead", {0, 5, 0}, true, ahead, ahead},
        {"on the right", {5, 0, 0}, true, 0.086f, 0.964f},
        {"halfway to the far distance", {0, 20, 0}, true, ahead * 0.5f, ahead * 0.5f},
        {"at the far distance", {0, 30, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto s = pointSource(c.at);
        float left = 0, right = 0;
        EXPECT_EQ(s->levels(listener, left, right), c.heard) << c.what;
        if (!c.heard) continue;
        EXPECT_NEAR(left, c.left, 2e-3) << c.what;
        EXPECT_NEAR(right, c.right, 2e-3) << c.what;
    }
    auto spot = pointSource({0, 5, 0});
    spot->mode = 3;
    spot->direction = T_Vector(0, -1, 0);  // pointing at the listener
    spot->innerAngle = 0.1f;
    spot->outerAngle = 0.5f;
    float left, right;
    EXPECT_TRUE(spot->levels(listener, left, right));
    // The angle is atan(3 / 5), just past the outer angle of 0.5, so the source falls silent
    // although it is still within the near distance.
    spot->position = T_Vector(3, 5, 0);  // about 0.54 rad off the axis
    EXPECT_FALSE(spot->levels(listener, left, right));
    auto odd = pointSource({0, 5, 0});
    odd->mode = 4;
    EXPECT_FALSE(odd->levels(listener, left, right)) << "an unknown mode is silent";
}

TEST(SoundNode, GatherPlaysWithPriorityAndLeavesOutWhenAsked) {
    set_sound_play({record, nullptr});
    SoundVoice sample;
    auto s = pointSource({0, 5, 0});
    s->sound = &sample;
    s->mode = 0;
    s->volume = 0.5f;
    const T_Matrix identity;
    played = {};
    EXPECT_EQ(s->gatherPass(0, identity, identity, nullptr), 1);
    EXPECT_EQ(played.calls, 1);
    // Priority is volume times rateBase: 0.5 * 1000 here, and 1000 once the volume is 1.
    EXPECT_EQ(played.priority, 500);
    EXPECT_EQ(s->gatherPass(GATHER_NO_SOUNDS, identity, identity, nullptr), 0);
    s->volume = 1.0f;
    s->gatherPass(0, identity, identity, nullptr);
    EXPECT_EQ(played.priority, 1000);
    // Two plays from three passes: the one with GATHER_NO_SOUNDS never reached the hook.
    EXPECT_EQ(played.calls, 2);
    // The hooks are global and outlive the test, so the recorder has to be taken out again.
    set_sound_play({});
}

class Builder : public SceneTest {
protected:
    void TearDown() override {
        // The builder's state is global too, and a test that ends in a fatal error leaves objects
        // open in it.
        resetSceneBuilder();
        SceneTest::TearDown();
    }
    static void triangle(float z) {
        beginFace(0, 0, 0);
        // Using i * i for y keeps the three points off a single line: (0,0), (1,1), (2,4). The z
        // value marks which triangle a vertex came from.
        for (int i = 0; i < 3; ++i) addVertex(T_Vector(float(i), float(i * i), z), 0, 0);
        endFace();
    }
};

TEST_F(Builder, FacesBecomeASegmentOverTheObjectsVertices) {
    vrNodeStObject object("o");
    beginObject(&object);
    triangle(0);
    beginFace(2, 0, 0);
    for (int i = 0; i < 4; ++i) addVertex(T_Vector(float(i), 1, float(i % 2)), 0, 0);
    endFace();
    endObject();
    ASSERT_EQ(object.vertices.size(), 7u);
    auto* segment = static_cast<vrNodeSegment*>(object.getList(0));
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->faces.size(), 2u);
    EXPECT_EQ(segment->faces[0].indices, (std::vector<uint16_t>{0, 1, 2}));
    // Indices run on across the faces of one object, so the second face starts at 3, after the
    // triangle's three vertices.
    EXPECT_EQ(segment->faces[1].indices, (std::vector<uint16_t>{3, 4, 5, 6}));
    EXPECT_EQ(segment->faces[1].material, 2);
    // The segment points into the object's own vertex array and holds no copy. Growing that array
    // may move it, so the pointer must match the array as it stands after endObject.
    EXPECT_EQ(segment->vertices.vertices, object.vertices.data());
}

TEST_F(Builder, NestedObjectsKeepTheirOwnGeometry) {
    vrNodeStObject outer("outer");
    auto* inner = new vrNodeStObject("inner");
    outer.insertChild(0, inner);
    beginObject(&outer);
    triangle(5);
    beginObject(inner);
    triangle(9);
    endObject();
    endObject();
    // Each object ends with only what was declared while it was the innermost one.
    ASSERT_EQ(inner->vertices.size(), 3u);
    EXPECT_FLOAT_EQ(inner->vertices[0].position.z, 9.0f);
    ASSERT_EQ(outer.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(outer.vertices[0].position.z, 5.0f);
    auto* outerSegment = static_cast<vrNodeSegment*>(outer.getList(0));
    // The inner object was put in list 0 first, yet the segment has to come out at its head. The
    // type is checked before the segment's fields are read through the cast.
    ASSERT_EQ(outerSegment->nodeType(), NT_SEGMENT);
    EXPECT_EQ(outerSegment->vertices.vertices, outer.vertices.data());
    EXPECT_EQ(outerSegment->faces.size(), 1u);
}

TEST_F(Builder, MisuseIsFatal) {
    vrNodeStObject object("o");
    vrNodeSpace space("s");
    struct Case {
        const char* message;
        std::function<void()> steps;
    };
    const Case cases[] = {
        {"Parent is not Object.", [&] { beginObject(&space); }},
        {"Object not declared.", [&] { beginFace(0, 0, 0); }},
        {"Object not declared.", [&] { endObject(); }},
        {"Face not declared.", [&] { beginObject(&object); addVertex({}, 0, 0); }},
        {"Face not declared.", [&] { beginObject(&object); endFace(); }},
        {"Face must contain 3 or more verts.",
         [&] {
             beginObject(&object);
             beginFace(0, 0, 0);
             addVertex({}, 0, 0);
             addVertex({1, 0, 0}, 0, 0);
             // The vertex count is checked when the face is closed, so two vertices raise no error
             // until here.
             endFace();
         }},
        {"Too many nested level of Node.",
         [&] {
             for (int i = 0; i < 21; ++i) beginObject(&object);
         }},
    };
    for (const Case& c : cases) {
        // Several cases stop with an object still open. Left there, it would count towards the
        // nesting limit of the later ones.
        resetSceneBuilder();
        const std::string message = fatal_of(c.steps);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / " << message;
    }
    resetSceneBuilder();
    // Twenty levels are the most allowed, and the 21st in the case above is fatal. Depth is what
    // counts, since the same object is opened each time. An empty string means nothing fatal
    // happened.
    EXPECT_EQ(fatal_of([&] { for (int i = 0; i < 20; ++i) beginObject(&object); }), "");
}
