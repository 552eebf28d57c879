// The binary scene file: header, materials, framing, block types, viewer records and roots.
#include <cstring>

#include "scene/face_geometry.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node_factory.h"
#include "scene/node_kinds.h"
#include "scene/segment.h"
#include "tests/scene/scene_test.h"

using namespace fixture;

namespace {

// A space block with no children.
Bytes& empty_space(Bytes& b, const std::string& name) {
    block(b, name, 24);
    space_payload(b, 0, 0, 0, 0, 0);
    // Returning the buffer lets the caller chain the word that follows the block, such as a
    // separator or the end mark.
    return b.u32(kClose);
}

// Each call makes a reader of its own, so one built file can be loaded more than once. The result
// is passed on as it comes: the tests expect 1 for a file that was read and 0 for a refused one.
int load(vrModule& module, const Bytes& file) {
    ByteReader in = reader_of(file);
    return module.loadB3d(in);
}

// The body is the data section alone; scene_file puts the rest of the file around it. The result
// is the value load must return.
struct FramingCase {
    const char* what;
    Bytes body;
    int result;
};

}  // namespace

TEST_F(SceneTest, FramingOfTheDataSection) {
    std::vector<FramingCase> cases;
    {
        Bytes b;
        empty_space(b, "a").u32(kSeparator).u32(kSeparator);
        empty_space(b, "b").u32(kEnd);
        cases.push_back({"separators between blocks change nothing", b, 1});
    }
    {
        Bytes b;
        block(b, "skip", 0);
        // The eleven payload words are junk, so the load succeeds only if they are passed over and
        // the close mark is found right behind them.
        for (int i = 0; i < 11; ++i) b.u32(0xDEAD);
        b.u32(kClose).u32(kEnd);
        cases.push_back({"a top-level type 0 block is skipped", b, 1});
    }
    {
        Bytes b;
        block(b, "", 24);
        space_payload(b, 0, 0, 0, 0, 0);
        b.u32(kEnd);
        cases.push_back({"a block without its close mark", b, 0});
    }
    // Each block is properly closed and the file properly ended, which leaves the type as the only
    // reason to refuse it.
    for (uint32_t type : {32u, 38u, 41u, 1000u}) {
        Bytes b;
        block(b, "x", type);
        b.u32(kClose).u32(kEnd);
        cases.push_back({"a refused block type", b, 0});
    }
    {
        Bytes b;
        b.u32(7);
        cases.push_back({"an unknown top-level word", b, 0});
    }
    {
        Bytes b;
        empty_space(b, "a");
        cases.push_back({"the file ends without an end mark", b, 0});
    }
    {
        Bytes b;
        block(b, "nested", 24);
        // One child is announced and one follows, so the count is not what fails here. The same
        // kind of block was accepted at the top level above.
        space_payload(b, 0, 0, 0, 0, 1);
        block(b, "zero", 0);
        for (int i = 0; i < 11; ++i) b.u32(0);
        b.u32(kClose).u32(kClose).u32(kEnd);
        cases.push_back({"a type 0 block nested in a child list", b, 0});
    }
    // A new module for each case keeps what one file loaded out of the next.
    for (const auto& c : cases) {
        vrModule module("t");
        EXPECT_EQ(load(module, scene_file({}, c.body)), c.result) << c.what;
    }
}

TEST_F(SceneTest, HeaderSectionsMayBeAbsentButTheBeginMarkMayNot) {
    vrModule noData("t");
    EXPECT_EQ(load(noData, scene_file({"m1", "m2"}, Bytes(), false)), 1);
    ASSERT_EQ(noData.materialCount, 2);
    EXPECT_STREQ(noData.materials[1].name, "m2");
    EXPECT_EQ(noData.roots, nullptr);

    Bytes end;
    end.u32(kEnd);
    vrModule noMaterials("t");
    EXPECT_EQ(load(noMaterials, scene_file({}, end)), 1);
    EXPECT_EQ(noMaterials.materialCount, 0);

    Bytes file = scene_file({}, end);
    // The header takes 24 bytes: four for the signature and five words of four. With no materials
    // listed, the word at offset 24 is already the begin mark.
    file.put_u32(24, 112);  // the begin mark
    vrModule bad("t");
    EXPECT_EQ(load(bad, file), 0);
}

TEST_F(SceneTest, MaterialSectionMustFitTheFile) {
    Bytes file = scene_file({"m1"}, Bytes(), false);
    // Names take 32 bytes each, so this count asks for 2^28 * 2^5 = 2^33 bytes. In 32 bits that
    // product wraps to 0, so a size check must not be done in 32-bit arithmetic.
    file.put_u32(24, 0x10000000);  // a material count far beyond the file
    vrModule module("t");
    EXPECT_EQ(load(module, file), 0);

    Bytes unterminated;
    // Written by hand to get a name that fills all its 32 bytes with no zero among them. The last
    // word here, at offset 24, is the count of one material.
    unterminated.str("B3D").u8(0).u32(0).u32(6).u32(0).u32(0).u32(0).u32(1);
    for (int i = 0; i < 32; ++i) unterminated.u8('x');
    vrModule names("t");
    ASSERT_EQ(load(names, unterminated), 1);
    EXPECT_EQ(std::strlen(names.materials[0].name), 31u);  // a name without a terminator is cut
}

TEST_F(SceneTest, RootsKeepTheFirstAndInsertTheRestBehindIt) {
    Bytes b;
    // The list grows as A, then AB, ACB and ADCB: each later root goes directly behind the first,
    // so the rest end up in reverse file order.
    for (const char* n : {"A", "B", "C", "D"}) {
        block(b, n, 8);
        segment_payload(b, 0).u32(kClose);
    }
    // A top-level space is kept under spaceRoots, which is why S does not show in the order
    // collected from roots below.
    empty_space(b, "S");
    b.u32(kEnd);
    vrModule module("t");
    ASSERT_EQ(load(module, scene_file({}, b)), 1);
    std::string order;
    for (vrNode* n = module.roots; n; n = n->nextNode()) order += n->name();
    EXPECT_EQ(order, "ADCB");
    module.addRoot(new vrNodeParent("R", NT_ROOM, 1));
    std::string rooms;
    // The four segments share the root list with R, and the walk must pass them by.
    module.forEachRoom([&](vrNode* n) {
        rooms += n->name();
        return 0;
    });
    EXPECT_EQ(rooms, "R");
    ASSERT_NE(module.spaceRoots, nullptr);
    EXPECT_STREQ(module.spaceRoots->name(), "S");
}

TEST_F(SceneTest, ViewerBlocksReferToNamesAndTheLastOneWins) {
    Bytes b;
    empty_space(b, "cam");
    // The block holds two names of 32 bytes, the object's and the room's. A colon splits the
    // room's name into module and room: "lvl2:hall" gives "lvl2" and "hall".
    block(b, "", 1).name32("cam").name32("lvl2:hall").u32(kClose);
    block(b, "", 1).name32("cam").name32("cam").u32(kClose);
    b.u32(kEnd);
    vrModule module("t");
    scene_set_owner(&module);
    ASSERT_EQ(load(module, scene_file({}, b)), 1);
    scene_set_owner(nullptr);
    ASSERT_EQ(module.viewers.size(), 2u);
    // The viewers' names must be resolved before the pointers below are compared. Null is expected
    // even though the first block names a room in lvl2, which is not loaded here.
    EXPECT_EQ(scene_resolve(), nullptr);
    vrViewer* viewer = module.viewer();
    EXPECT_EQ(viewer->firstObject, module.spaceRoots);
    EXPECT_EQ(viewer->room, module.spaceRoots);
    // The block carries nothing but the two names, so these factors do not come from the file.
    EXPECT_FLOAT_EQ(viewer->factors[0], 0.6f);
    EXPECT_FLOAT_EQ(viewer->factors[1], 0.8f);
    // The later block's viewer is put in front, which moves the first one in the file to index 1.
    vrViewer* first = module.viewers[1].get();
    EXPECT_STREQ(first->moduleName, "lvl2");
    EXPECT_STREQ(first->roomName, "hall");
}

TEST_F(SceneTest, ChildListsAndNamesAreReadBeforeThePayloadEnds) {
    // A space with two children: a named segment and an inner space.
    Bytes b;
    block(b, "outer", 24);
    // The first three values are the position, checked below through local.row[3]; then come the
    // stored mode, 2, and the number of children, 2.
    space_payload(b, 1, 2, 3, 2, 2);
    block(b, "seg", 8);
    segment_payload(b, 0).u32(kClose);
    block(b, "inner", 24);
    space_payload(b, 0, 0, 1, 1, 0);
    b.u32(kClose);
    b.u32(kClose).u32(kEnd);
    vrModule module("t");
    scene_set_owner(&module);
    ASSERT_EQ(load(module, scene_file({}, b)), 1);
    scene_set_owner(nullptr);
    auto* outer = static_cast<vrNodeSpace*>(module.spaceRoots);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->mode, 0);  // a stored mode of 2 leaves the mode as it was
    EXPECT_FLOAT_EQ(outer->local.row[3].y, 2.0f);
    vrNode* seg = outer->getList(0);
    ASSERT_NE(seg, nullptr);
    EXPECT_STREQ(seg->name(), "seg");
    EXPECT_EQ(seg->parent, outer);
    EXPECT_EQ(seg->owner, &module);
    auto* inner = static_cast<vrNodeSpace*>(seg->nextNode());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->mode, 1);
    // The owner has been set back to null by now; names registered during the load can still be
    // found.
    EXPECT_EQ(scene_find("inner"), inner);
    EXPECT_TRUE(module.checkParentLinks(outer));
    EXPECT_EQ(module.findObject("seg"), seg);
}

TEST_F(SceneTest, AnnouncedChildCountMustMatch) {
    struct Case {
        // Written to the file as a raw word, but shown as signed in the failure text: 0xFFFFFFFF
        // appears as -1.
        uint32_t announced;
        int children;
        bool separator;
        int result;
    };
    const Case cases[] = {
        {0, 0, false, 1},  // an empty last list needs no marker
        {1, 1, false, 1},
        {2, 1, false, 0},  // the file ends the list early
        {1, 1, true, 0},   // a separator where the last list still expects nothing more: read as junk
        {2, 1, true, 0},   // a separator inside the last list while children are announced
        // Counts no file can hold are refused as read; the most negative one was counted down past its end.
        {0x80000000u, 1, false, 0},
        {0xFFFFFFFFu, 0, true, 0},
        {1000, 1, false, 0},
    };
    for (const auto& c : cases) {
        Bytes b;
        block(b, "s", 24);
        space_payload(b, 0, 0, 0, 0, c.announced);
        for (int i = 0; i < c.children; ++i) {
            block(b, "", 8);
            segment_payload(b, 0).u32(kClose);
        }
        // The separator comes after the children and before the space's own close mark, so the
        // loader meets it while still inside the space.
        if (c.separator) b.u32(kSeparator);
        b.u32(kClose).u32(kEnd);
        vrModule module("t");
        EXPECT_EQ(load(module, scene_file({}, b)), c.result)
            << int32_t(c.announced) << " announced, " << c.children << " read";
    }
}

TEST_F(SceneTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
    Bytes b;
    const int depth = 100000;
    // Every space announces one child and the next block is that child, so nothing is ever closed.
    // The data runs out at the innermost level, so 0 is due in any case; what counts is that the
    // load returns at all, which recursion without a limit could prevent.
    for (int i = 0; i < depth; ++i) {
        block(b, "", 24);
        space_payload(b, 0, 0, 0, 0, 1);
    }
    vrModule module("t");
    EXPECT_EQ(load(module, scene_file({}, b)), 0);
}

TEST_F(SceneTest, SegmentFacesIndexTheCurrentVertexArray) {
    std::vector<vrVert> vertices(4);
    vertices[1].position = T_Vector(1, 0, 0);
    vertices[2].position = T_Vector(0, 1, 0);
    vertices[3].position = T_Vector(0, 0, 1);
    vertices[1].u = 1.0f;
    // Faces are checked against this shared array, not against anything in the file. It has four
    // vertices, so index 4 is the first one out of range.
    sceneLoadState().current = vrVertexArray{vertices.data(), vertices.size()};

    struct Case {
        const char* what;
        // Counted from zero into the two materials given to scene_file: 1 is the last valid index
        // and 2 is refused.
        uint32_t material;
        std::vector<uint32_t> indices;
        uint32_t blockType;
        uint32_t drawKind;
        int result;
        // Compared only for blocks of type 35.
        int storedKind = 0;
    };
    const Case cases[] = {
        {"a triangle", 1, {0, 1, 2}, 8, 0, 1},
        {"a quad", 0, {0, 1, 2, 3}, 8, 0, 1},
        {"a vertex index past the array", 0, {0, 1, 4}, 8, 0, 0},
        {"a material past the table", 2, {0, 1, 2}, 8, 0, 0},
        {"two vertices make no plane", 0, {0, 1}, 8, 0, 0},
        // Without device lighting, kind 1 is stored as kind 2.
        {"a preset segment", 0, {0, 1, 2}, 35, 1, 1, 2},
        // An unknown draw kind keeps the segment and draws it face by face.
        {"a draw kind past 9", 0, {0, 1, 2}, 35, 10, 1, 0},
    };
    for (const auto& c : cases) {
        Bytes b;
        block(b, "seg", c.blockType);
        // The payload is spelled out because type 35 has two more words, the draw kind and a zero,
        // between the four floats and the face count.
        b.f32(0).f32(0).f32(0).f32(1);
        if (c.blockType == 35) b.u32(c.drawKind).u32(0);
        b.u32(1);
        face_record(b, 1, c.material, c.indices);
        b.u32(kClose).u32(kEnd);
        vrModule module("t");
        EXPECT_EQ(load(module, scene_file({"m1", "m2"}, b)), c.result) << c.what;
        // The root is looked at only where the load should succeed, since a refused file need not
        // leave one.
        if (c.result && c.blockType == 35) {
            EXPECT_EQ(static_cast<vrNodeSegment*>(module.roots)->drawKind, c.storedKind) << c.what;
        }
    }
    // The shared state points into the local vector, so it is cleared before the vector is
    // destroyed.
    sceneLoadState().current = vrVertexArray();
}

TEST_F(SceneTest, FaceSerialsCountFromZeroPerFile) {
    std::vector<vrVert> vertices(3);
    vertices[1].position = T_Vector(1, 0, 0);
    vertices[2].position = T_Vector(0, 1, 0);
    sceneLoadState().current = vrVertexArray{vertices.data(), vertices.size()};
    Bytes b;
    block(b, "seg", 8);
    segment_payload(b, 3);
    for (int i = 0; i < 3; ++i) face_record(b, 1, 0, {0, 1, 2});
    b.u32(kClose).u32(kEnd);
    const Bytes file = scene_file({"m"}, b);
    // The same bytes are loaded twice. If the serials ran on from one file to the next, the second
    // round would find 3 and 5 in place of 0 and 2.
    for (int round = 0; round < 2; ++round) {
        vrModule module("t");
        ASSERT_EQ(load(module, file), 1);
        auto* seg = static_cast<vrNodeSegment*>(module.roots);
        EXPECT_EQ(seg->faces[0].serial, 0);
        EXPECT_EQ(seg->faces[2].serial, 2);
    }
    sceneLoadState().current = vrVertexArray();
}

TEST_F(SceneTest, DestroyingAModuleRemovesOnlyItsNames) {
    void* other = &counter_;
    // Registered before the module is made the owner, so it must outlast the module.
    scene_register("kept", other);
    {
        Bytes b;
        empty_space(b, "gone").u32(kEnd);
        vrModule module("t");
        scene_set_owner(&module);
        ASSERT_EQ(load(module, scene_file({}, b)), 1);
        // The owner is reset while the module still exists, so the registry is not left naming a
        // destroyed one. The module goes at the end of this scope, and its names with it.
        scene_set_owner(nullptr);
        EXPECT_NE(scene_find("gone"), nullptr);
    }
    EXPECT_EQ(scene_find("gone"), nullptr);
    EXPECT_EQ(scene_find("kept"), other);
    scene_remove_owner(nullptr);
}

TEST_F(SceneTest, ChildListHookTakesChildrenThatNeverJoinTheTree) {
    // Static so that the hook, a lambda without captures, can change it; the assignment below
    // starts it from zero if the test runs again in the same process.
    static int taken = 0;
    taken = 0;
    registerNodeKinds();  // its own hook (the road network's) is installed first and comes back after
    const vrChildListHook before = childListHook();
    setChildListHook([](vrNodeParent*, vrNode* child) {
        // Returning false leaves the child to the loader. Returning true takes it over, so the
        // hook deletes it itself. The name is tested first because strncmp must not be given null.
        if (!child->name() || std::strncmp(child->name(), "way", 3) != 0) return false;
        ++taken;
        delete child;
        return true;
    });
    Bytes b;
    block(b, "room", 24);
    // All three children are announced, although two never join the tree: the count is of blocks
    // read, not of nodes kept.
    space_payload(b, 0, 0, 0, 0, 3);
    for (const char* n : {"way1", "kept", "way2"}) {
        block(b, n, 8);
        segment_payload(b, 0).u32(kClose);
    }
    b.u32(kClose).u32(kEnd);
    vrModule module("t");
    ASSERT_EQ(load(module, scene_file({}, b)), 1);
    setChildListHook(before);
    EXPECT_EQ(taken, 2);
    vrNode* only = module.spaceRoots->getList(0);
    ASSERT_NE(only, nullptr);
    EXPECT_STREQ(only->name(), "kept");
    EXPECT_EQ(only->nextNode(), nullptr);
}
