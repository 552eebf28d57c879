// Reading every node kind from scene-file blocks built here, with the counts a damaged file could give.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "scene/collision_record.h"
#include "scene/module_loading.h"

#include "scene/node_call.h"
#include "scene/node_details.h"
#include "scene/node_group.h"
#include "scene/node_lamp.h"
#include "scene/node_object.h"
#include "scene/node_room.h"
#include "scene/node_rsegment.h"
#include "scene/node_sound.h"
#include "scene/node_sprite.h"
#include "scene/node_test.h"
#include "scene/segment.h"
#include "tests/nodes/node_fixture.h"

using namespace nodes;

namespace {

// Adds nothing to SceneTest; deriving a class only gives these tests their own suite name while
// they share its helpers for building and loading blocks.
class NodeLoad : public SceneTest {};

// Lies in the z = 0 plane. Its three entries are what the 3 * 20 in the byte offsets below counts,
// so adding a vertex here means changing those offsets too.
const std::vector<T_Vector> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

}  // namespace

// Two fields share one word: in 0x0201 the low byte is the lighting mode (1) and the next byte the
// number of extra coordinate sets (2). That word decides how long each vertex is, so the floats
// written in the loop must agree with it or the reader falls out of step with the block.
TEST_F(NodeLoad, ObjectLightingWordAndExtraCoordinateSets) {
    Bytes b;
    open(b, "obj", 36);
    sphere(b, 0, 0, 0, 5).name32("").name32("").u32(0x0201).u32(2);
    for (int i = 0; i < 2; ++i) {
        vec(b, float(i), 0, 0).f32(0.25f).f32(0.5f);      // position, u, v
        b.f32(1).f32(2).f32(3).f32(4);                    // two extra (u, v) pairs
        vec(b, 1.0f, 0.5f, 0.0f);                          // colour
    }
    // Number of child blocks, which follows the vertices; zero lets the object close at once.
    b.u32(0);
    close(b);
    LoadedScene scene(body(b));
    auto* obj = scene.get<vrNodeObject>("obj");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->lightingMode, 1);
    EXPECT_EQ(obj->extraSets, 2);
    ASSERT_EQ(obj->vertices.size(), 2u);
    EXPECT_EQ(obj->vertices[1].extraCount(), 2u);
    // Extra pairs are kept flat, u before v, so index 3 is the v of the second pair, while
    // extraCount() counts pairs and gives 2.
    EXPECT_FLOAT_EQ(obj->vertices[1].extra[3], 4.0f);
    EXPECT_FLOAT_EQ(obj->vertexData[1].y, 0.5f);

    // Pre-lit vertices for a hardware device: colour bytes are the truncated products with 255.
    obj->buildDeviceVertices(true, false);
    ASSERT_EQ(obj->device.litVertices.size(), 2u);
    // Worked out for the colour (1, 0.5, 0): 255 gives FF, 127.5 is cut to 127 or 7F, and 0 gives
    // 00, below a top byte of FF. Rounding to nearest would give 80 in the middle and fail here.
    EXPECT_EQ(obj->device.litVertices[0].colour, 0xFFFF7F00u);
}

// Building the device vertices changes the node itself: it is read in lighting mode 2, a normal
// for each vertex, and afterwards stands in mode 3, the one that elsewhere in these tests carries
// a single grey a vertex.
TEST_F(NodeLoad, StaticObjectOfNormalsBecomesGreyWithoutDeviceLighting) {
    Bytes b;
    open(b, "st", 37);
    sphere(b, 0, 0, 0, 5).name32("").u32(2).u32(1);
    vec(b, 0, 0, 0).f32(0).f32(0);
    // The normal is taken from the function rather than typed in, so it is exactly parallel to the
    // light; the EXPECT_NEAR lines further down pin the direction separately, to three places.
    const T_Vector& l = fixedLightDirection();
    vec(b, l.x, l.y, l.z);  // facing the fixed light: full grey
    b.u32(0);
    close(b);
    LoadedScene scene(body(b));
    auto* st = scene.get<vrNodeStObject>("st");
    ASSERT_NE(st, nullptr);
    EXPECT_NEAR(l.x, -0.354f, 1e-3);
    EXPECT_NEAR(l.y, 0.612f, 1e-3);
    EXPECT_NEAR(l.z, 0.707f, 1e-3);
    st->buildDeviceVertices(true, false);
    EXPECT_EQ(st->lightingMode, 3);
    ASSERT_EQ(st->device.litVertices.size(), 1u);
    // Masks out the lowest colour byte. Full grey is pinned at 254, not 255, so a change in the
    // rounding or in the order of the multiplications can show up here.
    EXPECT_EQ(st->device.litVertices[0].colour & 0xFF, 254u);
}

// The loader keeps one current vertex array while it reads. An object nested in another has to
// replace it for its own children and put the outer one back on leaving, since the outer object's
// later segments still index the outer vertices.
TEST_F(NodeLoad, SegmentsIndexTheirOwnObjectAcrossNesting) {
    Bytes b;
    open(b, "outer", 7);
    object_head(b, "", "", std::vector<T_Vector>(4));  // static object: no space name
    // Cuts out the 32-byte name that sits just before the vertex count: the range starts 32 + 4 +
    // 80 bytes from the end and stops 4 + 80 bytes from it, with 80 being four vertices of five
    // floats. The count and the vertices stay in place. It must run before anything else is
    // appended, because the offsets are measured from the end.
    b.data.erase(b.data.end() - (32 + 4 + 4 * 20), b.data.end() - (4 + 4 * 20));
    // Two children: the inner object and the segment written after it closes.
    b.u32(2);
    open(b, "inner", 7);
    object_head(b, "", "", kTriangle);
    b.data.erase(b.data.end() - (32 + 4 + 3 * 20), b.data.end() - (4 + 3 * 20));
    b.u32(1);
    triangle_segment(b, "innerseg", 0, 1, 2);
    close(b);
    // Index 3 exists only in the outer object's four vertices; the inner triangle stops at 2.
    // Placing this segment after the nested object is what tests that the outer array was
    // restored.
    triangle_segment(b, "outerseg", 1, 2, 3);
    close(b);
    LoadedScene scene(body(b));
    auto* outer = scene.get<vrNodeStObject>("outer");
    auto* inner = scene.get<vrNodeStObject>("inner");
    auto* innerSeg = scene.get<vrNodeSegment>("innerseg");
    auto* outerSeg = scene.get<vrNodeSegment>("outerseg");
    ASSERT_TRUE(outer && inner && innerSeg && outerSeg);
    // Compares addresses, not contents: a segment refers to its object's own storage, so that
    // vector must not reallocate once its segments have been read.
    EXPECT_EQ(innerSeg->vertices.vertices, inner->vertices.data());
    EXPECT_EQ(outerSeg->vertices.vertices, outer->vertices.data());
    EXPECT_EQ(outerSeg->vertices.count, 4u);
    EXPECT_EQ(sceneLoadState().current.vertices, nullptr) << "the top level has no vertex array";
}

TEST_F(NodeLoad, SegmentOutsideAnyObjectFailsTheFile) {
    // A face there would index whatever vertex array was current: the file is refused instead.
    Bytes b;
    open(b, "obj", 7);
    object_head(b, "", "", kTriangle);
    b.data.erase(b.data.end() - (32 + 4 + 3 * 20), b.data.end() - (4 + 3 * 20));
    // No children, so the object is finished before the segment is written and the segment ends up
    // beside it, not inside it.
    b.u32(0);
    close(b);
    // The indices 0 to 2 would all be valid in the triangle just read, so the refusal can come
    // only from where the segment stands, not from its numbers.
    triangle_segment(b, "stray", 0, 1, 2);
    LoadedScene scene(body(b), false);
    EXPECT_FALSE(scene.good);
}

// Each payload stops right after a huge count, with next to nothing behind it. The reader has to
// weigh the count against the bytes that are left before it allocates or loops, and report a bad
// file instead of crashing.
TEST_F(NodeLoad, CountsThatTheFileCannotHoldAreRefused) {
    struct Case {
        const char* what;
        uint32_t type;
        Bytes payload;
    };
    std::vector<Case> cases;
    // Takes the payload writer as a generic lambda and stores the finished bytes, so the table
    // stays one line a case and each case is later wrapped in a block of its own type.
    auto add = [&](const char* what, uint32_t type, auto fill) {
        Bytes p;
        fill(p);
        cases.push_back({what, type, p});
    };
    add("object vertices", 6, [](Bytes& p) { sphere(p, 0, 0, 0, 1).name32("").name32("").u32(0x7FFFFFFF); });
    // The count here is the upper part of the lighting word: 0x7FFF0000 shifted down by 8 bits
    // asks for 0x7FFF00 sets for a single vertex.
    add("extra coordinate sets", 36, [](Bytes& p) { sphere(p, 0, 0, 0, 1).name32("").name32("").u32(0x7FFF0000).u32(1); });
    // A count picked to catch 32-bit size arithmetic: 0x40000000 times 4 bytes is 2^32, which
    // wraps to 0 and would seem to fit in any file.
    add("case lists", 21, [](Bytes& p) { sphere(p, 0, 0, 0, 1).u32(0x40000000).u32(0).u32(0); });
    // Read as a signed number this count is -1, so a check that only looks for values that are too
    // large would let it through.
    add("detail levels", 29, [](Bytes& p) { sphere(p, 0, 0, 0, 1).u32(0xFFFFFFFF).u32(0); });
    add("sprite levels", 31, [](Bytes& p) { sphere(p, 0, 0, 0, 1).u32(0x20000000); });
    add("points", 34, [](Bytes& p) { sphere(p, 0, 0, 0, 1).u32(0).u32(0x10000000); });
    add("event values", 13, [](Bytes& p) { sphere(p, 0, 0, 0, 1).u32(0).u32(0).u32(0xFFFFFFF0); });
    add("function values", 40, [](Bytes& p) { sphere(p, 0, 0, 0, 1).name32("").name32("").u32(0).u32(0).u32(0xFFFFFFFF); });
    add("outline faces", 28, [](Bytes& p) { sphere(p, 0, 0, 0, 1).f32(0).f32(0).f32(0).u32(0x01000000); });
    // No sphere comes first for this type: its three-word record opens the payload, and the third
    // word, zero, says that no values follow. The face count is therefore the fourth word.
    add("convex faces", 23, [](Bytes& p) { p.u32(0).u32(0).u32(0).u32(0x7FFFFFFF); });
    add("fence points", 20, [](Bytes& p) { sphere(p, 0, 0, 0, 1).u32(0).u32(0).u32(0).u32(0).u32(0xFFFFFFFF); });
    for (const Case& c : cases) {
        Bytes b;
        open(b, "", c.type).raw(c.payload);
        close(b);
        // One scene for each case, so that a refusal in one cannot hide a missing check in
        // another. The second argument lets the load fail without that itself failing the test.
        LoadedScene scene(body(b), false);
        EXPECT_FALSE(scene.good) << c.what;
    }
}

// A door block gives two opposite corners, A and then B, and the loader works out the other two.
// Which coordinates it takes from which corner depends on whether the door stands upright or lies
// nearly flat.
TEST_F(NodeLoad, DoorTargetsAndCorners) {
    Bytes b;
    open(b, "hall", 19).u32(3);
    open(b, "togarden", 30);
    // The colon splits the target into a module and a room. Such a door leads into another module,
    // so it keeps both names and the world-part flag, and has no room pointer after this load.
    sphere(b, 0, 5, 1, 3).name32("garden:lawn");
    vec(b, -1, 5, 0);
    vec(b, 1, 5, 2);
    close(b);
    open(b, "mirror_w", 30);
    // Names the very room that contains the door, a block that is still open at this point in the
    // file; the pointer is looked at only after the whole load.
    sphere(b, 0, 0, 0, 3).name32("hall");
    vec(b, -1, -5, 0);
    vec(b, 1, -5, 2);
    close(b);
    open(b, "hatch", 30);
    sphere(b, 0, 0, 0, 3).name32("hall");
    vec(b, 0, 0, 3);
    // B lies 0.05 above A, which is under the 0.1 limit, so this counts as a hatch although the
    // two heights differ.
    vec(b, 2, 4, 3.05f);
    close(b);
    close(b);
    LoadedScene scene(body(b));
    auto* part = scene.get<vrNodeDLDoor>("togarden");
    auto* mirror = scene.get<vrNodeDLDoor>("mirror_w");
    auto* hatch = scene.get<vrNodeDLDoor>("hatch");
    ASSERT_TRUE(part && mirror && hatch);
    EXPECT_EQ(part->flags & NODE_WORLD_PART_DOOR, NODE_WORLD_PART_DOOR);
    EXPECT_STREQ(part->moduleName, "garden");
    EXPECT_STREQ(part->roomName, "lawn");
    EXPECT_EQ(part->roomBehind, nullptr);
    EXPECT_EQ(part->mirror, 0u);
    // An upright door: corner 1 takes B's x, y at A's height.
    EXPECT_FLOAT_EQ(part->corners[1].z, 0.0f);
    EXPECT_FLOAT_EQ(part->corners[3].z, 2.0f);
    // The door lies in the plane y = 5, so its normal runs along y. Taking the absolute value
    // leaves the side it points to open, as that depends on the order of the corners.
    EXPECT_NEAR(std::fabs(part->normal.y), 1.0f, 1e-6);

    EXPECT_EQ(mirror->mirror, 1u);
    EXPECT_EQ(mirror->roomBehind, scene.find("hall"));
    EXPECT_EQ(mirror->flags & NODE_WORLD_PART_DOOR, 0u);

    // A hatch: both corners within 0.1 in height; corners 1 and 3 take B's height.
    EXPECT_FLOAT_EQ(hatch->corners[1].x, 2.0f);
    EXPECT_FLOAT_EQ(hatch->corners[1].y, 0.0f);
    EXPECT_FLOAT_EQ(hatch->corners[1].z, 3.05f);
    EXPECT_FLOAT_EQ(hatch->corners[3].y, 4.0f);
    // The tolerance is wider than for the upright door because the hatch is slightly tilted: the
    // edges (2, 0, 0.05) and (0, 4, 0.05) have the cross product (-0.2, -0.1, 8), whose z is about
    // 0.9996 once normalised. A limit of 1e-6 would reject that.
    EXPECT_NEAR(std::fabs(hatch->normal.z), 1.0f, 1e-3);
}

// All four blocks have type 5; what each becomes is decided by how its name begins. The text field
// after the sphere then serves as parameters: fog distances for the environment, the kind of light
// for a lamp.
TEST_F(NodeLoad, NamedBlocksChooseEnvironmentLampOrStaticGroup) {
    Bytes b;
    open(b, "envfog", 5);
    // Only the first two numbers of the text are given, so the colour 8 and the ambient light 0.3
    // expected below are the values that stand when the text ends early.
    sphere(b, 0, 0, 0, 1).name32("50 500").u32(0);
    close(b);
    open(b, "lampA", 5);
    sphere(b, 1, 2, 3, 2).name32("spot").u32(0);
    close(b);
    open(b, "lampB", 5);
    // Differs from the first lamp's text only in the capital letter. The match is case-sensitive,
    // so this lamp gets type 0 and not the spot type 3.
    sphere(b, 0, 0, 0, 2).name32("Spot").u32(0);
    close(b);
    // One letter short of the lamp prefix, so the block stays an ordinary static group.
    open(b, "lam", 5);
    sphere(b, 0, 0, 0, 2).name32("").u32(0);
    close(b);
    LoadedScene scene(body(b));
    vrNode* env = scene.find("envfog");
    ASSERT_NE(env, nullptr);
    // Has to be an ASSERT: the static_cast below checks nothing at run time, and reading fog
    // fields from a node of another type would be undefined behaviour.
    ASSERT_EQ(env->nodeType(), NT_ENV);
    auto* e = static_cast<vrNodeEnv*>(env);
    EXPECT_DOUBLE_EQ(e->fogStart, 50.0);
    EXPECT_DOUBLE_EQ(e->fogEnd, 500.0);
    EXPECT_EQ(e->fogColour, 8);
    EXPECT_DOUBLE_EQ(e->ambient, 0.3);

    ASSERT_EQ(scene.find("lampA")->nodeType(), NT_LAMP);
    auto* spot = scene.get<vrNodeLamp>("lampA");
    EXPECT_EQ(spot->light.type, 3u);
    EXPECT_NEAR(spot->light.cone, 0.7853982f, 1e-6);
    EXPECT_FLOAT_EQ(spot->light.attenuation2, 0.25f);
    // A type 5 block has no separate position or direction. The light sits at the centre of the
    // sphere, (1, 2, 3), and points down the z axis by default.
    EXPECT_FLOAT_EQ(spot->light.position.z, 3.0f);
    EXPECT_FLOAT_EQ(spot->light.direction.z, -1.0f);
    EXPECT_EQ(spot->enabled, 1);
    EXPECT_EQ(spot->global, 0);
    EXPECT_EQ(scene.get<vrNodeLamp>("lampB")->light.type, 0u);
    EXPECT_EQ(scene.find("lam")->nodeType(), NT_STGROUP);
}

TEST_F(NodeLoad, BinaryLampAndEnvironment) {
    Bytes b;
    open(b, "lamp", 33);
    sphere(b, 0, 0, 0, 1).u32(0).u32(7).u32(9);  // disabled, any global word, kind out of range
    vec(b, 1, 2, 3);
    vec(b, 0, 0, -1);
    // Nine floats in a row, each holding its own index, so a wrong field order shows in the value:
    // blue has to be the last one, 8.
    for (int i = 0; i < 9; ++i) b.f32(float(i));
    b.u32(0);
    close(b);
    open(b, "env", 39);
    sphere(b, 0, 0, 0, 1).f32(0.5f).u32(0).f32(10).f32(20).u32(0xFFFFFFFF).u32(0);
    close(b);
    LoadedScene scene(body(b));
    auto* lamp = scene.get<vrNodeLamp>("lamp");
    EXPECT_EQ(lamp->enabled, 0);
    // The file held 7: any non-zero word is stored as 1.
    EXPECT_EQ(lamp->global, 1);
    EXPECT_EQ(lamp->light.type, 0u) << "an unknown kind keeps the constructed one";
    EXPECT_FLOAT_EQ(lamp->light.blue, 8.0f);
    auto* env = scene.get<vrNodeEnv>("env");
    EXPECT_DOUBLE_EQ(env->ambient, 0.5);
    // The colour word is read as signed, so 0xFFFFFFFF arrives as -1.
    EXPECT_EQ(env->fogColour, -1);
}

TEST_F(NodeLoad, EventPayloadOrderByKind) {
    Bytes b;
    open(b, "cyl", 16);  // kind 3: sphere, cylinder, then the record
    sphere(b, 0, 0, 0, 1);
    vec(b, 1, 2, 3);
    vec(b, 0, 0, 1);
    b.f32(4).f32(0.5f);  // half-length, then radius
    // The record is two words, then a count, then that many floats: here 1, 2, one value, 7.5.
    b.u32(1).u32(2).u32(1).f32(7.5f);
    close(b);
    open(b, "faces", 23);  // kind 6: the record first, no sphere
    b.u32(3).u32(4).u32(0);
    b.u32(1).u32(3);
    vec(b, 0, 0, 0);
    vec(b, 1, 0, 0);
    vec(b, 0, 1, 0);
    close(b);
    LoadedScene scene(body(b));
    auto* cyl = scene.get<vrNodeEvent>("cyl");
    EXPECT_EQ(cyl->kind(), 3u);
    EXPECT_FLOAT_EQ(cyl->surface.halfLength, 4.0f);
    EXPECT_FLOAT_EQ(cyl->surface.radius, 0.5f);
    EXPECT_EQ(cyl->parameters.word1, 2u);
    EXPECT_FLOAT_EQ(cyl->parameters.firstFloat(10.0f), 7.5f);
    auto* faces = scene.get<vrNodeEvent>("faces");
    EXPECT_EQ(faces->kind(), 6u);
    EXPECT_EQ(faces->parameters.word0, 3u);
    EXPECT_TRUE(faces->parameters.values.empty());
    EXPECT_EQ(faces->surface.faces.size(), 1u);
    // The argument is the fallback: with no values in the record it comes back unchanged, whereas
    // the cylinder above returned its stored 7.5 for the same call.
    EXPECT_FLOAT_EQ(faces->parameters.firstFloat(10.0f), 10.0f);
}

// Two consecutive fence points in the same place leave a side with no length and so no direction.
// This ends in a fatal error that quotes the point, not in an ordinary failed load.
TEST_F(NodeLoad, EqualFencePointsAreFatal) {
    Bytes b;
    open(b, "", 20);  // kind 7
    sphere(b, 0, 0, 0, 1).u32(0).u32(0).u32(0).u32(0).u32(2);
    vec(b, 1, 2, 3);
    vec(b, 1, 2, 3);
    close(b);
    // The scene is constructed inside the lambda so that the fatal error is raised where fatal_of
    // can catch its text.
    const std::string message = fatal_of([&] { LoadedScene scene(body(b), false); });
    EXPECT_NE(message.find("Point is equivalent in sequence 1.000000 2.000000 3.000000"), std::string::npos) << message;
}

// A node whose name is "refer_" plus another case node's name takes its selection from that node.
// Its own selector word is 0 in the file, yet current() gives 2.
TEST_F(NodeLoad, CaseNodesAndTheirReference) {
    Bytes b;
    open(b, "sel", 21);
    // Three lists, with list 2 selected. The 444 words stand where other blocks here write
    // fixture::kSeparator: three lists need two of them, two lists need one.
    sphere(b, 0, 0, 0, 1).u32(3).u32(2).u32(0).u32(444).u32(444);
    close(b);
    open(b, "refer_sel", 21);
    sphere(b, 0, 0, 0, 1).u32(2).u32(0).u32(0).u32(444);
    close(b);
    LoadedScene scene(body(b));
    auto* sel = scene.get<vrNodeCase>("sel");
    auto* follower = scene.get<vrNodeCase>("refer_sel");
    EXPECT_EQ(sel->listCount(), 3);
    EXPECT_EQ(sel->current(), 2);
    EXPECT_EQ(follower->referenced, sel);
    EXPECT_EQ(follower->current(), 2);
    // Changed after loading to show that the follower asks the other node on each call and does
    // not keep a copy of the selection made at load time.
    sel->selector = 1;
    EXPECT_EQ(follower->current(), 1);
}

TEST_F(NodeLoad, SpritesPointsAndDetails) {
    Bytes b;
    open(b, "s6", 27);
    // The words 6 and 7 differ only in their lowest bit, and only the projection differs between
    // the two sprites; the anchor is 3 for both.
    sphere(b, 0, 0, 0, 1).u32(6);
    vec(b, 1, 2, 3).u32(4);
    close(b);
    open(b, "s7", 27);
    sphere(b, 0, 0, 0, 1).u32(7);
    vec(b, 1, 2, 3).u32(4);
    close(b);
    open(b, "cloud", 34);
    sphere(b, 0, 0, 0, 1).u32(0).u32(2);
    // A point is a float, a colour word and a position, in that order. The positions and the
    // colours end up in separate arrays under the same index.
    b.f32(0).u32(0x11);
    vec(b, 1, 0, 0);
    b.f32(0).u32(0x22);
    vec(b, 2, 0, 0);
    close(b);
    // Both words are odd, yet they give different values for measure and options, so neither field
    // can come from the lowest bit alone.
    for (uint32_t word : {3u, 9u}) {
        open(b, word == 3 ? "d3" : "d9", 29);
        sphere(b, 0, 0, 0, 1).u32(2).u32(word);
        sphere(b, 0, 0, 0, 1).f32(10).f32(50).u32(0).u32(444);
        close(b);
    }
    LoadedScene scene(body(b));
    auto* s6 = scene.get<vrNodeSprite>("s6");
    auto* s7 = scene.get<vrNodeSprite>("s7");
    EXPECT_EQ(s6->projection, 1u);
    EXPECT_EQ(s6->anchor, 3);
    EXPECT_EQ(s7->projection, 0u);
    EXPECT_EQ(s7->anchor, 3);
    T_Vector p;
    EXPECT_EQ(s6->getPosition(p), 1);
    // The 3 comes from the sprite's own position vector; the centre of its sphere is the origin.
    EXPECT_FLOAT_EQ(p.z, 3.0f);

    // The point cloud keeps the vertices it builds, so that drawing has something to draw.
    auto* cloud = scene.get<vrNodeSetPoint>("cloud");
    ASSERT_EQ(cloud->vertexBuffer.size(), 2u);
    EXPECT_FLOAT_EQ(cloud->vertexBuffer[1].x, 2.0f);
    EXPECT_EQ(cloud->colourWords[1], 0x22u);

    auto* d3 = scene.get<vrNodeDetails>("d3");
    auto* d9 = scene.get<vrNodeDetails>("d9");
    EXPECT_EQ(d3->measure, 0u);
    EXPECT_EQ(d3->options, 0u);
    EXPECT_EQ(d9->measure, 1u);
    EXPECT_EQ(d9->options, 1u);
    EXPECT_EQ(d9->listCount(), 2);
}

TEST_F(NodeLoad, CallSoundAndSortPayloads) {
    Bytes b;
    open(b, "place", 24);
    fixture::space_payload(b, 5, 0, 0, 0, 0);
    close(b);
    open(b, "shape", 4);
    sphere(b, 0, 0, 0, 1).name32("").name32("").u32(0);
    close(b);
    open(b, "call", 18);
    sphere(b, 0, 0, 0, 1).name32("place").name32("shape");
    close(b);
    open(b, "noise", 25);
    // A sound block has no sphere: three words and a name come first, then two vectors and five
    // floats, of which the fourth is the far distance and the last the volume.
    b.u32(1000).u32(2).u32(0).name32("");
    vec(b, 1, 2, 3);
    vec(b, 0, 1, 0);
    b.f32(0.1f).f32(0.2f).f32(3).f32(30).f32(0.8f);
    close(b);
    open(b, "sorted", 3);
    sphere(b, 0, 0, 0, 1).u32(0);
    close(b);
    LoadedScene scene(body(b));
    auto* call = scene.get<vrNodeCall>("call");
    EXPECT_EQ(static_cast<vrNode*>(call->space), scene.find("place"));
    EXPECT_EQ(call->called, scene.find("shape"));
    T_Vector p;
    EXPECT_EQ(call->getPosition(p), 0);
    // The call's own sphere is centred on the origin, so the 5 can only come from the space it is
    // placed by. getPosition() returns 0 here, and 1 in the next test, where no space applies.
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    auto* noise = scene.get<vrNodeSound>("noise");
    EXPECT_EQ(noise->rateBase, 1000);
    EXPECT_EQ(noise->mode, 2u);
    EXPECT_FLOAT_EQ(noise->farDistance, 30.0f);
    EXPECT_FLOAT_EQ(noise->volume, 0.8f);
    EXPECT_EQ(scene.find("sorted")->nodeType(), NT_SORT);
}

// The name resolves to a node that exists but is a group, not a space. Using it as a space would
// read the wrong type, so the call counts as unplaced and keeps the centre of its own sphere as
// its position.
TEST_F(NodeLoad, PlacingNameOfAnotherKindOfNodeLeavesTheCallUnplaced) {
    Bytes b;
    open(b, "notaspace", 4);
    sphere(b, 0, 0, 0, 1).name32("").name32("").u32(0);
    close(b);
    open(b, "call", 18);
    sphere(b, 1, 2, 3, 1).name32("notaspace").name32("notaspace");
    close(b);
    LoadedScene scene(body(b));
    auto* call = scene.get<vrNodeCall>("call");
    T_Vector p;
    EXPECT_EQ(call->getPosition(p), 1);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    View view;
    EXPECT_EQ(call->render(0, &view.context), 1);
    // The depth must be back where it started after drawing: with no space to apply, the call may
    // not leave an extra world matrix on the stack.
    EXPECT_EQ(view.context.worldDepth, 1);
}

// An empty space name is valid and leaves the pointer null, so position, drawing and collision
// each have to work without a space's transform.
TEST_F(NodeLoad, ObjectAndGroupWithoutASpaceLieInTheirParentsFrame) {
    Bytes b;
    open(b, "obj", 6);
    object_head(b, "", "", kTriangle).u32(1);
    triangle_segment(b, "seg", 0, 1, 2);
    close(b);
    open(b, "grp", 4);
    sphere(b, 0, 7, 0, 1).name32("").name32("").u32(0);
    close(b);
    LoadedScene scene(body(b));
    auto* obj = scene.get<vrNodeObject>("obj");
    auto* grp = scene.get<vrNodeGroup>("grp");
    ASSERT_TRUE(obj && grp);
    EXPECT_EQ(obj->space, nullptr);
    T_Vector p;
    EXPECT_EQ(grp->getPosition(p), 1);
    EXPECT_FLOAT_EQ(p.y, 7.0f);
    View view;
    EXPECT_EQ(obj->render(0, &view.context), 1);
    EXPECT_EQ(grp->render(0, &view.context), 1);
    EXPECT_EQ(view.context.worldDepth, 1);
    vrCollision r;
    r.start = T_Vector(0, 0, 1);
    r.end = T_Vector(0, 0, -1);
    EXPECT_EQ(obj->query(QUERY_COLLIDE, r), 0u);
    // With no space, the record's matrix must still begin with 1, as an identity does.
    EXPECT_FLOAT_EQ(r.matrix.row[0].x, 1.0f);
}

// Every number of the scene file, of whatever node, is a number: NaN or an infinity anywhere (a
// texture coordinate, a radius, the fog) makes the whole file bad, named in the fatal error as a
// coordinate that is no number does. A number that is merely huge (a far detail threshold that
// means "always") stays a number and is read.
TEST_F(NodeLoad, ANumberThatIsNoNumberAnywhereMakesTheSceneFileBad) {
    using Block = std::function<void(Bytes&, float)>;
    // A static object holding a triangle and a segment whose one face (file flags, then each
    // vertex's index and what follows it) carries x.
    const auto face_in_triangle = [](Bytes& b, uint32_t fileFlags, float brightness,
                                     const std::function<void(Bytes&, uint32_t)>& after_index) {
        open(b, "", 7);
        object_head(b, "", "", kTriangle);
        b.data.erase(b.data.end() - (32 + 4 + 3 * 20), b.data.end() - (4 + 3 * 20));  // no space name
        b.u32(1);
        open(b, "", 8);
        fixture::segment_payload(b, 1);
        b.u32(fileFlags).f32(brightness).u32(0).u32(0).u32(3);
        // The index goes in first and the stream is then handed to the callback, which appends
        // exactly what the flags promise: nothing, a (u, v) pair or one light value. Too many or
        // too few floats would shift everything that follows.
        for (uint32_t i = 0; i < 3; ++i) after_index(b.u32(i), i);
        close(b);
        close(b);
    };
    // Writes an outline of one face with two corners. The caller supplies the first and this
    // helper the second, so the callback must write two floats, or four when kFaceOwnUV is set.
    const auto outline = [](Bytes& b, uint32_t flags, const std::function<void(Bytes&)>& vertex) {
        open(b, "", 28);
        sphere(b, 0, 0, 0, 1);
        vec(b, 0, 0, 0).u32(1);
        b.u32(flags).u32(0).u32(0).u32(0).u32(2);
        vertex(b);
        b.f32(1).f32(1);
        if (flags & kFaceOwnUV) b.f32(1).f32(1);
        close(b);
    };
    const auto text_environment = [](Bytes& b, const char* format, float x) {
        char text[32];
        // %g turns the special values into words such as "nan" and "inf", so these cases reach the
        // parser of the text field and not the reader of binary floats.
        std::snprintf(text, sizeof text, format, double(x));
        open(b, "env", 5);
        sphere(b, 0, 0, 0, 1).name32(text).u32(0);
        close(b);
    };
    // Each entry writes a complete block around a single float x. The block must load when x is an
    // ordinary number, or the failures expected later would prove nothing about x.
    const struct {
        const char* what;
        Block block;
    } cases[] = {
        {"a group's bounding radius", [](Bytes& b, float x) {
             open(b, "", 4);
             sphere(b, 0, 0, 0, x).name32("").name32("").u32(0);
             close(b);
         }},
        {"a vertex's texture coordinate", [](Bytes& b, float x) {
             open(b, "", 7);
             sphere(b, 0, 0, 0, 5).name32("").u32(1);
             vec(b, 0, 0, 0).f32(0).f32(x).u32(0);
             close(b);
         }},
        {"a vertex's extra texture coordinate", [](Bytes& b, float x) {
             open(b, "", 37);
             sphere(b, 0, 0, 0, 5).name32("").u32(0x0100).u32(1);  // one extra set, no lighting
             vec(b, 0, 0, 0).f32(0).f32(0).f32(x).f32(0).u32(0);
             close(b);
         }},
        {"a vertex's grey", [](Bytes& b, float x) {
             open(b, "", 37);
             sphere(b, 0, 0, 0, 5).name32("").u32(3).u32(1);  // lighting mode 3: one grey a vertex
             vec(b, 0, 0, 0).f32(0).f32(0).f32(x).u32(0);
             close(b);
         }},
        {"a face's brightness", [&](Bytes& b, float x) { face_in_triangle(b, 1, x, [](Bytes&, uint32_t) {}); }},
        {"a face's own texture coordinate", [&](Bytes& b, float x) {
             // Only the last vertex carries x, so a check that stops at the first vertex would
             // miss it.
             face_in_triangle(b, 1 | kFaceOwnUV, 1, [x](Bytes& v, uint32_t i) { v.f32(float(i)).f32(i == 2 ? x : 0); });
         }},
        {"a face's stored light", [&](Bytes& b, float x) {
             face_in_triangle(b, 1 | kFaceVertexLight | kFaceLightStored, 1,
                              [x](Bytes& v, uint32_t i) { v.f32(i == 1 ? x : 0.5f); });
         }},
        {"an outline's corner", [&](Bytes& b, float x) { outline(b, 0, [x](Bytes& v) { v.f32(0).f32(x); }); }},
        {"an outline's texture coordinate",
         [&](Bytes& b, float x) { outline(b, kFaceOwnUV, [x](Bytes& v) { v.f32(0).f32(0).f32(x).f32(0); }); }},
        {"a detail threshold", [](Bytes& b, float x) {
             open(b, "", 29);
             sphere(b, 0, 0, 0, 1).u32(2).u32(0);
             sphere(b, 0, 0, 0, 1).f32(220).f32(x).u32(0).u32(fixture::kSeparator);
             close(b);
         }},
        {"a size sprite's threshold", [](Bytes& b, float x) {
             open(b, "", 31);
             sphere(b, 0, 0, 0, 1).u32(1);
             sphere(b, 0, 0, 0, 1).u32(0);
             vec(b, 0, 0, 0).f32(x).u32(0);
             close(b);
         }},
        {"a lamp's colour", [](Bytes& b, float x) {
             open(b, "", 33);
             sphere(b, 0, 0, 0, 1).u32(1).u32(0).u32(2);
             vec(b, 0, 0, 0);
             vec(b, 0, 0, -1);
             // The eighth of the nine floats, just before blue, which the binary lamp test shows
             // to be the last.
             for (float f : {1.0f, 0.0f, 0.01f, 1.0f, 3.14f, 0.0f, 1.0f, x, 1.0f}) b.f32(f);
             b.u32(0);
             close(b);
         }},
        {"the ambient light", [](Bytes& b, float x) {
             open(b, "", 39);
             sphere(b, 0, 0, 0, 1).f32(x).u32(0).f32(300).f32(1000).u32(8).u32(0);
             close(b);
         }},
        {"the fog's start", [](Bytes& b, float x) {
             open(b, "", 39);
             sphere(b, 0, 0, 0, 1).f32(0.3f).u32(0).f32(x).f32(1000).u32(8).u32(0);
             close(b);
         }},
        {"the fog's end", [](Bytes& b, float x) {
             open(b, "", 39);
             sphere(b, 0, 0, 0, 1).f32(0.3f).u32(0).f32(300).f32(x).u32(8).u32(0);
             close(b);
         }},
        {"the fog's end written out", [&](Bytes& b, float x) { text_environment(b, "300 %g", x); }},
        {"the ambient light written out", [&](Bytes& b, float x) { text_environment(b, "300 1000 8 %g", x); }},
        {"a sound's volume", [](Bytes& b, float x) {
             open(b, "", 25);
             b.u32(1000).u32(2).u32(0).name32("");
             vec(b, 0, 0, 0);
             vec(b, 0, 0, 1);
             b.f32(0).f32(0).f32(3).f32(30).f32(x);
             close(b);
         }},
        {"a test ball's radius", [](Bytes& b, float x) {
             open(b, "", 10);
             sphere(b, 0, 0, 0, 1);
             // The first sphere is the node's bound; x goes into the second, the ball that is
             // tested against.
             sphere(b, 0, 0, 0, x).u32(0).u32(fixture::kSeparator);
             close(b);
         }},
        {"an event cylinder's half-length", [](Bytes& b, float x) {
             open(b, "", 16);
             sphere(b, 0, 0, 0, 1);
             vec(b, 0, 0, 0);
             vec(b, 0, 0, 1);
             b.f32(x).f32(0.5f).u32(1).u32(2).u32(0);
             close(b);
         }},
    };
    const float inf = std::numeric_limits<float>::infinity();
    ModuleLoadOptions options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The control run: both values are finite, so every block has to load. It also proves that
        // the layouts above are right, so that a failure in the next loop is due to x alone.
        for (float x : {0.5f, 1e30f}) {
            Bytes b;
            c.block(b, x);
            LoadedScene scene(body(b));
            EXPECT_TRUE(scene.good) << x;
        }
        for (float x : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
            Bytes b;
            c.block(b, x);
            // Goes through a real file and load_b3d, because the message is expected to name the
            // file. Each pass overwrites the same one.
            write("damaged.b3d", fixture::scene_file({"m"}, body(b)));
            ModuleList modules;
            const std::string message = fatal_of([&] { load_b3d(modules, ".\\", "damaged.b3d", nullptr, options); });
            EXPECT_NE(message.find("The scene file \"damaged.b3d\" is bad"), std::string::npos) << x << ": " << message;
            // Clears the scene's owner while modules still exists, so that the next pass does not
            // start with one left over from a load that was cut short.
            scene_set_owner(nullptr);
        }
    }
}
