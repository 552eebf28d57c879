// Module loading from a scene file and its description, code-built modules, and overlays paged by room.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/mask_blit.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "display/view_environment.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "scene/node_group.h"
#include "scene/node_room.h"
#include "scene/overlay.h"
#include "tests/scene/scene_test.h"

using namespace fixture;

namespace {

class LoadingTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        select_texture_format(1, 0);
    }
    void TearDown() override {
        modules.clear();
        scene_set_owner(nullptr);
        name_registry().purge();
        SceneTest::TearDown();
    }
    Bytes small_scene() {
        Bytes b;
        block(b, "start", 24);
        space_payload(b, 0, 0, 0, 0, 0);
        b.u32(kClose);
        block(b, "", 1).name32("start").name32("start").u32(kClose);
        b.u32(kEnd);
        return scene_file({"road", "sky"}, b);
    }
    ModuleList modules;
    ModuleLoadOptions options;
};

// A packed description line and its file data.
void packed_item(Bytes& res, const std::string& line, const Bytes& data) {
    res.str(line).u8(0).u32(uint32_t(data.size())).raw(data);
}

}  // namespace

TEST_F(LoadingTest, SceneWithItsDescription) {
    write("lvl.b3d", small_scene());
    write("road.txr", tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 2)));
    write("lvl.pro", "TEXTUREFILES 1\nroad.txr\nMATERIALS 2\nroad tex 1\nsky col 5\n");
    int progress = 0;
    static int* counter;
    counter = &progress;
    options.progress = [] { ++*counter; };
    vrModule* module = load_b3d(modules, ".\\", "lvl.b3d", nullptr, options);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->name, "lvl");
    EXPECT_EQ(modules.size(), 1u);
    EXPECT_EQ(module->materials[0].texture, module->textures[0].get());
    EXPECT_EQ(module->materials[1].colour, 4);
    EXPECT_GE(progress, 3);  // before the scene and for each keyword line
    EXPECT_EQ(scene_resolve(), nullptr);
    EXPECT_EQ(module->viewer()->firstObject, module->spaceRoots);
    EXPECT_EQ(scene_owner(), nullptr);
    ASSERT_NE(module->overlays, nullptr);
    EXPECT_TRUE(module->overlays->rooms.empty());

    // A second scene goes directly after the channel's own module.
    write("two.b3d", small_scene());
    write("two.pro", "MATERIALS 0\n");
    vrModule* second = load_b3d(modules, ".\\", "two.b3d", nullptr, options);
    write("three.b3d", small_scene());
    write("other.pro", "COLORS 0\n");
    vrModule* third = load_b3d(modules, ".\\", "three.b3d", "other.pro", options);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].get(), module);
    EXPECT_EQ(modules[1].get(), third);
    EXPECT_EQ(modules[2].get(), second);
}

TEST_F(LoadingTest, FatalPathsOfLoading) {
    write("bad.b3d", Bytes().str("B3D").u8(0).u32(0).u32(0).u32(0).u32(6).u32(0).u32(999));
    write("a.b3d", small_scene());
    struct Case {
        const char* what;
        std::string directory, file;
        const char* expected;
    };
    const Case cases[] = {
        {"a four-character name", ".\\", "x.b3", "Incorrect b3d file name"},
        {"a missing file", ".\\", "gone.b3d", "gone.b3d is not found"},
        {"a bad scene file", ".\\", "bad.b3d", "The scene file \"bad.b3d\" is bad"},
        {"no description", ".\\", "a.b3d", "*.pro/*.res file is absent (a.res)"},
        {"a path of 128 with its zero", std::string(100, 'd'), std::string(23, 'n') + ".b3d",
         "The path is too long."},
    };
    for (const auto& c : cases) {
        ModuleList list;
        const std::string message = fatal_of([&] { load_b3d(list, c.directory.c_str(), c.file.c_str(), nullptr, options); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        scene_set_owner(nullptr);
    }
    // 126 characters in all are accepted as far as the path goes (the file is then looked for).
    ModuleList list;
    const std::string message = fatal_of([&] {
        const std::string folder = std::string(100, 'd').append(1, '/');
        const std::string file = std::string(21, 'n').append(".b3d");
        load_b3d(list, folder.c_str(), file.c_str(), nullptr, options);
    });
    EXPECT_NE(message.find("is not found"), std::string::npos) << message;
}

TEST_F(LoadingTest, CodeBuiltModule) {
    vrModule* module = make_code_module(modules, 0, 2, 1, 0, 0, 0, 0, options);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->palettes.size(), 1u);
    EXPECT_NE(module->palettes[0], nullptr);
    EXPECT_EQ(module->materialCount, 2);
    auto* space = static_cast<vrNodeSpace*>(module->spaceRoots);
    ASSERT_NE(space, nullptr);
    EXPECT_STREQ(space->name(), "r_obs");
    EXPECT_FLOAT_EQ(space->local.row[3].y, -10.0f);
    EXPECT_EQ(module->viewer()->firstObject, space);
    EXPECT_EQ(scene_find("r_obs"), space);

    ibMaterial m;
    m.colour = 7;
    EXPECT_EQ(module->addMaterial(m), 0);
    EXPECT_EQ(module->addMaterial(m), 1);
    EXPECT_NE(fatal_of([&] { module->addMaterial(m); }).find("Materials more then declared."), std::string::npos);
    EXPECT_NE(fatal_of([&] { module->addPalette(std::make_unique<ibPalette>()); }).find("Palettes more then declared."),
              std::string::npos);
    EXPECT_NE(fatal_of([] { vrModule bad(0, 1, 1, 1, 1, 1, 1); }).find("Palettes may be 1 or more!"), std::string::npos);
}

TEST_F(LoadingTest, AContextDrawsWithTheModulesMasksAsTheyStandWhenDrawn) {
    // The context reads the module's own mask table: a table that grew, or an entry replaced in
    // place, reaches the next sprite without the module being attached again; a plain table set
    // later takes over, and attaching the module again brings its own back.
    vrModule module(1, 0, 0, 0, 1, 0, 0);
    module.masks[0] = std::make_unique<ibMask>("first");
    vrRenderContext context(nullptr);
    module.attachToContext(context);
    ASSERT_EQ(context.maskTotal(), 1);
    EXPECT_EQ(context.maskAt(0), module.masks[0].get());
    module.masks[0] = std::make_unique<ibMask>("second");
    EXPECT_EQ(context.maskAt(0), module.masks[0].get());
    module.masks.push_back(std::make_unique<ibMask>("third"));
    ASSERT_EQ(context.maskTotal(), 2);
    EXPECT_EQ(context.maskAt(1), module.masks[1].get());
    EXPECT_EQ(context.maskAt(2), nullptr);
    EXPECT_EQ(context.maskAt(-1), nullptr);
    EXPECT_EQ(context.module, &module);

    ibMask lent("lent");
    ibMask* plain[1] = {&lent};
    context.setModuleTables(nullptr, 0, plain, 1, nullptr);
    ASSERT_EQ(context.maskTotal(), 1);
    EXPECT_EQ(context.maskAt(0), &lent);
    module.attachToContext(context);
    EXPECT_EQ(context.maskTotal(), 2);
    EXPECT_EQ(context.maskAt(0), module.masks[0].get());
}

TEST_F(LoadingTest, CodeBuiltDefaultPaletteBlendsTheEightBaseColoursAtFourLevels) {
    const ibPalette& palette = *make_code_module(modules, 0, 0, 0, 0, 0, 0, 0, options)->palettes[0];
    EXPECT_EQ(palette.opacityCount, 4);
    EXPECT_EQ(palette.blendSources, 8);
    EXPECT_EQ(palette.opacity_table_bytes(), 8u * 256u);
    EXPECT_EQ(palette.intensityCount, 32);
    EXPECT_EQ(palette.fogCount, 32);
    EXPECT_EQ(palette.fogColourIndex, 4);
    // Level 0 is a fifth of the source: red over white is (255, 204, 204), nearest the ramp's 204.
    EXPECT_EQ(palette.opacity_table(0)[5 * 256 + 4], 204);
    EXPECT_EQ(palette.opacity_table(3)[7 * 256 + 7], 7);  // blue over blue stays blue
}

TEST_F(LoadingTest, ACodeBuiltModulesSpaceIsNamedOnlyWhileTheModuleLives) {
    make_code_module(modules, 0, 0, 0, 0, 0, 0, 0, options);
    modules.clear();
    EXPECT_EQ(scene_find("r_obs"), nullptr);
    vrModule* second = make_code_module(modules, 0, 0, 0, 0, 0, 0, 0, options);
    EXPECT_EQ(scene_find("r_obs"), second->spaceRoots);
}

TEST_F(LoadingTest, ADroppedModuleTakesItsWaitingReferencesWithIt) {
    // A function node's "$$" name may wait for its function beyond the module's life.
    Bytes body;
    block(body, "trees", 40);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f}) body.f32(v);
    body.name32("").name32("$$TreeGenerator").u32(0).u32(0).u32(0).u32(kClose);
    body.u32(kEnd);
    for (const char* name : {"first", "second"}) {
        write(std::string(name) + ".b3d", scene_file({}, body));
        write(std::string(name) + ".pro", "");
    }
    load_b3d(modules, ".\\", "first.b3d", nullptr, options);
    EXPECT_EQ(scene_resolve(), nullptr);  // only the "$$" name waits
    modules.clear();

    vrModule* second = load_b3d(modules, ".\\", "second.b3d", nullptr, options);
    static vrSceneFunction generator;
    registerSceneFunction("$$TreeGenerator", &generator);
    EXPECT_EQ(scene_resolve(), nullptr);  // under AddressSanitizer: writes into the live module only
    auto* trees = static_cast<vrNodeFunction*>(second->findObject("trees"));
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(trees->function, &generator);
    EXPECT_EQ(name_registry().pending(), nullptr);
}

TEST_F(LoadingTest, PoseMatrices) {
    T_Matrix m;
    matrix_from_pose(m, 1, 2, 3, 0, 0, 0);
    EXPECT_FLOAT_EQ(m.row[3].z, 3.0f);
    EXPECT_FLOAT_EQ(m.row[0].x, 1.0f);
    matrix_from_pose(m, 0, 0, 0, 0, 0, 3.1415926 / 2);
    T_Matrix ry;
    T_Matrix::rotation_y(ry, float(3.1415926 / 2));
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(m.row[r].x, ry.row[r].x, 1e-6);
        EXPECT_NEAR(m.row[r].z, ry.row[r].z, 1e-6);
    }
}

TEST_F(LoadingTest, ADescriptionAloneRecodesItsMasksForTheScreenAtEveryDepth) {
    // A mask of two pixels, palette entries 5 and 9, three pixels in; colour 5 is (5, 250, 2).
    Bytes res;
    res.str("PALETTEFILES 1").u8(0);
    packed_item(res, "p.plm", palette_file(16));
    res.str("MASKFILES 1").u8(0);
    packed_item(res, "m.msk", mask_file("MASK", 5, 1, {0x83, 0x02, 5, 9}));
    write("menu.res", res);
    struct Case {
        int bytesPerPixel;
        uint32_t pixel;  // what the surface holds at x 3 afterwards
    } cases[] = {{1, 5}, {2, 0x07C0}, {4, 0x00FB00}};
    for (const Case& c : cases) {
        select_texture_format(c.bytesPerPixel, 0);
        display_device().current16Layout = c.bytesPerPixel == 2 ? kFormat565 : 0;
        std::unique_ptr<vrModule> module = load_resources_only(".\\", "menu.res");
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(module->masks.size(), 1u);
        ibMask* mask = module->masks[0].get();
        EXPECT_EQ(mask->pixelFormat, c.bytesPerPixel == 1 ? 1 : 2) << c.bytesPerPixel;
        ibSurface s(5, 1, c.bytesPerPixel, 0);
        s.set_palette(module->palettes[0].get());
        blit_mask(&s, 0, 0, mask, 0);
        uint32_t pixel = 0;
        std::memcpy(&pixel, s.page() + 3 * c.bytesPerPixel, size_t(c.bytesPerPixel));
        EXPECT_EQ(pixel & 0xFFFFFF, c.pixel) << c.bytesPerPixel << " bytes a pixel";
        s.set_palette(nullptr);
        scene_set_owner(nullptr);
        name_registry().purge();
    }
    display_device().current16Layout = 0;
    select_texture_format(1, 0);
}

// The description's very bytes as the mapped file: its masks stand in the mapping, unread. The
// one loaded with the description is present once the module is, the noload one once its cluster
// pages it in, and both are drawn as the packed file's are, recoded for the screen into rows of
// their own (the mapping is only read). "bad.msk" has a run of five pixels with two bytes: in the
// packed file the next item's bytes follow, which must not make its rows sound.
TEST_F(LoadingTest, AMappedDescriptionsMasksAreDrawnAsThePackedOnesAtEveryDepth) {
    Bytes res;
    res.str("PALETTEFILES 1").u8(0);
    packed_item(res, "p.plm", palette_file(16));
    res.str("MASKFILES 4").u8(0);
    packed_item(res, "m.msk", mask_file("MASK", 5, 1, {0x83, 0x02, 5, 9}));
    packed_item(res, "k.msk noload", mask_file("MASK", 5, 1, {0x83, 0x02, 5, 9}));
    packed_item(res, "bad.msk", mask_file("MASK", 5, 1, {0x05, 1, 2}));
    packed_item(res, "last.msk", mask_file("MASK", 5, 1, {0x85}));
    write("packed.res", res);
    write("mapped.rmp", res);
    const std::string refused = "A mask of the resource file cannot be read; it is not drawn. Its place:";
    struct Case {
        int bytesPerPixel;
        uint32_t pixel;  // what the surface holds at x 3 (colour 5 is (5, 250, 2))
    } cases[] = {{1, 5}, {2, 0x07C0}, {4, 0x00FB00}};
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.bytesPerPixel) + " bytes a pixel";
        select_texture_format(c.bytesPerPixel, 0);
        display_device().current16Layout = c.bytesPerPixel == 2 ? kFormat565 : 0;
        set_warn_log_name("warn.log");
        std::unique_ptr<vrModule> packed = load_resources_only(".\\", "packed.res");
        std::unique_ptr<vrModule> mapped = load_resources_only(".\\", "mapped.rmp");
        set_warn_log_name("");
        ASSERT_TRUE(packed && mapped) << where;
        ASSERT_TRUE(mapped->resources && mapped->resources->mapped()) << where;
        const uint8_t* begin = mapped->resources->data();
        const uint8_t* end = begin + mapped->resources->size();
        const auto inside = [&](const ibMask& m) { return m.pixels >= begin && m.pixels < end; };
        const auto drawn = [&](vrModule& module, ibMask* mask) {
            ibSurface s(5, 1, c.bytesPerPixel, 0);
            s.set_palette(module.palettes[0].get());
            std::memset(s.page(), 0, size_t(5 * c.bytesPerPixel));
            blit_mask(&s, 0, 0, mask, 0);
            std::vector<uint8_t> pixels(s.page(), s.page() + 5 * c.bytesPerPixel);
            s.set_palette(nullptr);
            return pixels;
        };
        const auto at3 = [&](const std::vector<uint8_t>& pixels) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, pixels.data() + 3 * c.bytesPerPixel, size_t(c.bytesPerPixel));
            return pixel & 0xFFFFFF;
        };

        ibMask& loaded = *mapped->masks[0];
        ASSERT_TRUE(loaded.flags & kMaskLoaded) << where;
        EXPECT_EQ(loaded.pixelFormat, packed->masks[0]->pixelFormat) << where;
        // Attached, not copied, at 8 bits; recoded elsewhere at 16 and 32.
        EXPECT_EQ(inside(loaded), c.bytesPerPixel == 1) << where;
        EXPECT_EQ(at3(drawn(*packed, packed->masks[0].get())), c.pixel) << where;
        EXPECT_EQ(drawn(*mapped, &loaded), drawn(*packed, packed->masks[0].get())) << where;

        ibMask& paged = *mapped->masks[1];
        EXPECT_FALSE(paged.flags & kMaskLoaded) << where;
        Cluster cluster(mapped.get(), "X", 0, 0, 1, 0);
        cluster.masks.push_back(&paged);
        for (int visit = 0; visit < 2; ++visit) {
            cluster.load();
            ASSERT_TRUE(paged.flags & kMaskLoaded) << where << ", visit " << visit;
            EXPECT_EQ(drawn(*mapped, &paged), drawn(*packed, packed->masks[0].get())) << where << ", visit " << visit;
            cluster.unload();
            EXPECT_FALSE(paged.flags & kMaskLoaded) << where;
        }

        // The packed file's reading drops the damaged mask; the mapped one keeps it, refused and
        // told once, never drawn, and the rest of the module stands.
        EXPECT_EQ(packed->masks[2], nullptr) << where;
        ibMask& bad = *mapped->masks[2];
        EXPECT_FALSE(bad.flags & kMaskLoaded) << where;
        EXPECT_TRUE(bad.flags & kMaskRefused) << where;
        EXPECT_EQ(drawn(*mapped, &bad), std::vector<uint8_t>(size_t(5 * c.bytesPerPixel), 0)) << where;
        EXPECT_TRUE(mapped->masks[3]->flags & kMaskLoaded) << where;
        std::ifstream in("warn.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(log.find(refused), std::string::npos) << where << ": " << log;
        EXPECT_EQ(log.find(refused, log.find(refused) + 1), std::string::npos) << where << ", warned twice: " << log;
        in.close();
        std::remove("warn.log");
        packed.reset();
        mapped.reset();
        scene_set_owner(nullptr);
        name_registry().purge();
    }
    display_device().current16Layout = 0;
    select_texture_format(1, 0);
}

class OverlayTest : public LoadingTest {
protected:
    // Six palettes, textures a (100 bytes), b (300 bytes) and c (16 bytes), a and b noload, and two
    // rooms. Besides: "bad.txr noload", whose pixels index past its colour map; masks "k.msk noload"
    // and "k0.msk" (the same rows, read at once) and "bad.msk noload", whose row runs past its width.
    // Mode 1 maps the clusters into the overlays' memory; mode 0 (the hardware renderer's) has none.
    vrModule* load_world(const std::string& ovl, int mode = 1) {
        Bytes res;
        res.str("PALETTEFILES 6").u8(0);
        for (int i = 0; i < 6; ++i) packed_item(res, "p" + std::to_string(i) + ".plm", palette_file(4));
        res.str("TEXTUREFILES 4").u8(0);
        packed_item(res, "a.txr noload", tga(10, 10, 1, 8, 4, std::vector<uint8_t>(100, 1)));
        packed_item(res, "b.txr noload", tga(10, 30, 1, 8, 4, std::vector<uint8_t>(300, 2)));
        packed_item(res, "c.txr", tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 3)));
        packed_item(res, "bad.txr noload", tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 9)));
        res.str("MASKFILES 3").u8(0);
        const std::vector<uint8_t> rows = {0x83, 0x02, 1, 3};
        packed_item(res, "k.msk noload", mask_file("MASK", 5, 1, rows));
        packed_item(res, "k0.msk", mask_file("MASK", 5, 1, rows));
        packed_item(res, "bad.msk noload", mask_file("MASK", 5, 1, {0x83, 0x05, 1, 3, 1, 3, 1}));
        res.str("SOUNDFILES 1").u8(0);
        packed_item(res, "horn.wav noload", wave_file(20));
        write("world.res", res);
        write("world.ovl", ovl);
        owned = load_resources_only(".\\", "world.res");
        EXPECT_NE(owned, nullptr);
        for (const char* name : {"roomA", "roomB"}) owned->addRoot(new vrNodeRoom(name));
        owned->overlays = std::make_unique<OverlaySystem>(owned.get());
        owned->overlays->soundStarted = soundStarted;
        // As a load does: the clusters are named under the module, so their names go with it.
        SceneOwnerScope scope(owned.get());
        overlay_read(*owned->overlays, "world.ovl", owned.get(), mode);
        return owned.get();
    }
    void TearDown() override {
        owned.reset();
        LoadingTest::TearDown();
    }
    std::unique_ptr<vrModule> owned;
    bool soundStarted = false;
};

TEST_F(OverlayTest, RoomsPageTheirClustersInAndOut) {
    vrModule* module = load_world(
        "CLUSTER X\na.txr\nEND\n"
        "CLUSTER Y\nb.txr\nEND\n"
        "OVERLAY\nX\nY\nEND\n"
        "ROOM roomA\nX\np2.plm\np5.plm\nEND\n"
        "ROOM roomB\nY\nc.txr\nEND\n");
    OverlaySystem& system = *module->overlays;
    ASSERT_EQ(system.roots.size(), 1u);
    EXPECT_EQ(system.roots[0]->size, 300u);  // alternatives share the largest one's room
    ASSERT_EQ(system.rooms.size(), 2u);
    ibImage& a = *module->textures[0];
    ibImage& b = *module->textures[1];
    EXPECT_EQ(a.pixels, b.pixels);  // both mapped at the overlay's address
    EXPECT_FALSE(a.flags & kImageLoaded);

    OverlayRoom* roomA = system.roomFor(module->findObject("roomA"));
    OverlayRoom* roomB = system.roomFor(module->findObject("roomB"));
    ASSERT_TRUE(roomA && roomB);
    EXPECT_EQ(static_cast<vrNodeRoom*>(module->findObject("roomA"))->overlayRoom, roomA);
    EXPECT_EQ(roomA->paletteMask, 0x24u);
    EXPECT_EQ(roomB->background, 2);

    system.enterRoom(roomA);
    EXPECT_TRUE(a.flags & kImageLoaded);
    EXPECT_EQ(a.pixels[99], 1);
    EXPECT_EQ(applyRoomPalette(system), 2);
    EXPECT_EQ(module->currentPalette, 2);

    system.enterRoom(roomB);
    EXPECT_FALSE(a.flags & kImageLoaded);  // X was evicted before Y became current
    EXPECT_TRUE(b.flags & kImageLoaded);
    EXPECT_EQ(b.pixels[299], 2);
    EXPECT_EQ(static_cast<Overlay*>(system.roots[0])->current->name, "Y");
    EXPECT_EQ(applyRoomPalette(system), -1);  // room B allows no palette
}

// The world pass ends by applying the environment with the room's holder: the palette that the rooms
// drawn since the last pass ask for becomes the module's.
TEST_F(OverlayTest, TheWorldPassAppliesThePaletteTheRoomsAskFor) {
    vrModule* module = load_world(
        "CLUSTER X\na.txr\nEND\n"
        "OVERLAY\nX\nEND\n"
        "ROOM roomA\nX\np3.plm\np5.plm\nEND\n");
    ibSurface surface{8, 8, 1, 0};
    vrRenderContext context{&surface};
    vrEnvironment environment;
    environment.aspect = 1.25;
    module->overlays->enterRoom(module->overlays->roomFor(module->findObject("roomA")));
    applyWithRoom(module, ViewerView{}, environment, &context);
    EXPECT_EQ(module->currentPalette, 3);
    EXPECT_DOUBLE_EQ(context.aspect, 1.25);
    // No room entered since: the palette stays; a holder without overlays only applies the environment.
    applyWithRoom(module, ViewerView{}, environment, &context);
    EXPECT_EQ(module->currentPalette, 3);
    vrModule plain("plain");
    applyWithRoom(&plain, ViewerView{}, environment, &context);
    applyWithRoom(nullptr, ViewerView{}, environment, &context);
}

TEST_F(OverlayTest, WithoutOverlayMemoryClustersPageIntoPixelsOfTheirOwn) {
    vrModule* module = load_world(
        "CLUSTER X\na.txr\nEND\n"
        "CLUSTER Y\nb.txr\nEND\n"
        "OVERLAY\nX\nY\nEND\n"
        "ROOM roomA\nX\nEND\n"
        "ROOM roomB\nY\nEND\n",
        0);
    OverlaySystem& system = *module->overlays;
    ibImage& a = *module->textures[0];
    ibImage& b = *module->textures[1];
    EXPECT_EQ(a.pixels, nullptr);
    system.enterRoom(system.roomFor(module->findObject("roomA")));
    ASSERT_TRUE(a.flags & kImageLoaded);
    ASSERT_NE(a.pixels, nullptr);
    EXPECT_EQ(a.pixels[99], 1);
    system.enterRoom(system.roomFor(module->findObject("roomB")));
    EXPECT_FALSE(a.flags & kImageLoaded);
    ASSERT_TRUE(b.flags & kImageLoaded);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_NE(b.pixels, a.pixels);
    EXPECT_EQ(b.pixels[299], 2);
    // Back in the first room the picture is read again.
    system.enterRoom(system.roomFor(module->findObject("roomA")));
    EXPECT_TRUE(a.flags & kImageLoaded);
    EXPECT_EQ(a.pixels[0], 1);
}

TEST_F(OverlayTest, MasksPagedInAreRecodedForTheScreenEachTime) {
    // As the mask read with the description is: 8 bits stay, 16 and 32 bits are recoded, whether
    // the cluster pages into the overlays' memory or into rows of the mask's own.
    for (const int bytesPerPixel : {1, 2, 4}) {
        for (const int mode : {1, 0}) {
            select_texture_format(bytesPerPixel, 0);
            display_device().current16Layout = bytesPerPixel == 2 ? kFormat565 : 0;
            vrModule* module = load_world(
                "CLUSTER X\nk.msk\nEND\n"
                "CLUSTER Y\nb.txr\nEND\n"
                "OVERLAY\nX\nY\nEND\n"
                "ROOM roomA\nX\nEND\n"
                "ROOM roomB\nY\nEND\n",
                mode);
            OverlaySystem& system = *module->overlays;
            ibMask& paged = *module->masks[0];
            const ibMask& atOnce = *module->masks[1];
            auto drawn = [&](const ibMask& mask) {
                ibSurface s(5, 1, bytesPerPixel, 0);
                s.set_palette(module->palettes[0].get());
                std::memset(s.page(), 0, size_t(5 * bytesPerPixel));
                blit_mask(&s, 0, 0, const_cast<ibMask*>(&mask), 0);
                std::vector<uint8_t> pixels(s.page(), s.page() + 5 * bytesPerPixel);
                s.set_palette(nullptr);
                return pixels;
            };
            const std::string where = std::to_string(bytesPerPixel) + " bytes, mode " + std::to_string(mode);
            for (int visit = 0; visit < 2; ++visit) {
                system.enterRoom(system.roomFor(module->findObject("roomA")));
                ASSERT_TRUE(paged.flags & kMaskLoaded) << where;
                EXPECT_EQ(paged.pixelFormat, atOnce.pixelFormat) << where << ", visit " << visit;
                EXPECT_EQ(drawn(paged), drawn(atOnce)) << where << ", visit " << visit;
                // Out and in again: the rows are read afresh and recoded again.
                system.enterRoom(system.roomFor(module->findObject("roomB")));
                EXPECT_FALSE(paged.flags & kMaskLoaded) << where;
            }
            owned.reset();
            scene_set_owner(nullptr);
            name_registry().purge();
        }
    }
    display_device().current16Layout = 0;
    select_texture_format(1, 0);
}

TEST_F(OverlayTest, APictureOrMaskThatCannotBeReadIsRefusedOnceWithAWarning) {
    // A black board (pixels left zero) or rows that cannot be walked must not be drawn: the faces
    // wearing the picture go without it, the mask is not drawn, and neither is read again.
    for (const int mode : {1, 0}) {
        set_warn_log_name("warn.log");
        vrModule* module = load_world(
            "CLUSTER X\na.txr\nbad.txr\nbad.msk\nEND\n"
            "CLUSTER Y\nb.txr\nEND\n"
            "OVERLAY\nX\nY\nEND\n"
            "ROOM roomA\nX\nEND\n"
            "ROOM roomB\nY\nEND\n",
            mode);
        OverlaySystem& system = *module->overlays;
        ibImage& good = *module->textures[0];
        ibImage& bad = *module->textures[3];
        ibMask& badMask = *module->masks[2];
        for (int visit = 0; visit < 2; ++visit) {
            system.enterRoom(system.roomFor(module->findObject("roomA")));
            EXPECT_TRUE(good.flags & kImageLoaded) << mode;
            EXPECT_FALSE(bad.flags & kImageLoaded) << mode;
            EXPECT_TRUE(bad.flags & kImageRefused) << mode;
            EXPECT_FALSE(badMask.flags & kMaskLoaded) << mode;
            ibSurface s(5, 1, 1, 0);
            std::memset(s.page(), 0, 5);
            blit_mask(&s, 0, 0, &badMask, 0);
            EXPECT_EQ(std::count(s.page(), s.page() + 5, 0), 5) << mode;
            system.enterRoom(system.roomFor(module->findObject("roomB")));
        }
        set_warn_log_name("");
        std::ifstream in("warn.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string picture = "The picture bad.txr cannot be read; what wears it is drawn without it.";
        const std::string mask = "A mask of the resource file cannot be read; it is not drawn. Its place:";
        EXPECT_NE(log.find(picture), std::string::npos) << log;
        EXPECT_EQ(log.find(picture, log.find(picture) + 1), std::string::npos) << "warned twice: " << log;
        EXPECT_NE(log.find(mask), std::string::npos) << log;
        EXPECT_EQ(log.find(mask, log.find(mask) + 1), std::string::npos) << "warned twice: " << log;
        std::remove("warn.log");
        owned.reset();
        scene_set_owner(nullptr);
        name_registry().purge();
    }
}

TEST_F(OverlayTest, ClusterSizesAddUp) {
    vrModule* module = load_world(
        "CLUSTER X\na.txr\nEND\n"
        "CLUSTER Y\nb.txr\nEND\n"
        "CLUSTER Both\nX\nY\nEND\n"
        "OVERLAY\nBoth\nEND\n");
    EXPECT_EQ(module->overlays->roots[0]->size, 400u);
    EXPECT_NE(module->textures[0]->pixels, module->textures[1]->pixels);
}

TEST_F(OverlayTest, DescriptionFaultsAreFatal) {
    struct Case {
        const char* ovl;
        const char* expected;
    };
    const Case cases[] = {
        {"CLUSTER\nEND\n", "Cluster have not name."},
        {"CLUSTER X\nzz.txr\nEND\n", "Not found zz.txr image in cluster X."},
        {"CLUSTER X\nc.txr\nEND\n", "Image c.txr in cluster X has not \"noload\"."},
        {"CLUSTER X\na.doc\nEND\n", "Unrecognize error in cluster X."},
        {"CLUSTER X\na.txr\n", "Unrecognize error in cluster X."},
        {"CLUSTER X\nQ\nEND\n", "Not found Q cluster."},
        {"CLUSTER X\na.txr\nEND\nOVERLAY\nX\nX\nEND\n", "Error in using cluster in overlay ."},
        {"CLUSTER X\na.txr\nEND\nOVERLAY P\nX\nEND\nOVERLAY\nX\nEND\n", "Twice using cluster X."},
        {"OVERLAY O\na.txr\nEND\n", "Unrecognize error in overlay O."},
        {"ROOM nowhere\nEND\n", "Not found room nowhere."},
        {"ROOM roomA\np9.plm\nEND\n", "Not found Palette p9.plm."},
        {"ROOM roomA\nq.txr\nEND\n", "Not found q.txr image"},
        {"ROOM roomA\nx.wav2\nEND\n", "Unrecognize error in ROOM OVL DESCRIPTION roomA."},
        {"CLUSTER X\nm.msk\nEND\n", "Not found m.msk mask in cluster X."},
        // A damaged file's bytes in a name are shown by their codes, not put raw into the message.
        {"CLUSTER Mi\xd7\x98\x7f\na.doc\nEND\n", "Unrecognize error in cluster Mi\\xD7\\x98\\x7F."},
        {"CLUSTER X\nQ\x9b\xff\nEND\n", "Not found Q\\x9B\\xFF cluster."},
        {"CLUSTER \xe1\xe2\nzz.txr\nEND\n", "Not found zz.txr image in cluster \\xE1\\xE2."},
    };
    for (const auto& c : cases) {
        const std::string message = fatal_of([&] { load_world(c.ovl); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.ovl << " -> [" << message << "]";
        owned.reset();
    }
}

TEST_F(OverlayTest, SoundLinesWaitForTheSoundLibrary) {
    vrModule* module = load_world("CLUSTER X\na.txr\nhorn.wav\nEND\n");
    ASSERT_EQ(module->overlays->clusters.size(), 1u);
    EXPECT_TRUE(module->overlays->clusters[0]->sounds.empty());
    owned.reset();

    soundStarted = true;
    module = load_world("CLUSTER X\na.txr\nhorn.wav\nEND\nOVERLAY\nX\nEND\nROOM roomA\nX\nEND\n");
    Cluster& cluster = *module->overlays->clusters[0];
    ASSERT_EQ(cluster.sounds.size(), 1u);
    EXPECT_EQ(cluster.size, 100u + 20u);
    SoundSample& horn = *cluster.sounds[0];
    EXPECT_EQ(horn.data, module->textures[0]->pixels + 100);  // its slice follows the image's
    module->overlays->enterRoom(module->overlays->rooms[0].get());
    EXPECT_TRUE(horn.flags & SAMPLE_LOADED);
    EXPECT_EQ(horn.data[1], 129);
}
