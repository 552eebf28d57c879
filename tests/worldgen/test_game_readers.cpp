// What the generator writes loads through the game's own readers without a warning: the route
// module in the 8-bit and 16-bit texture formats, the loading screens, the fonts and the
// technical data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/device.h"
#include "display/image.h"
#include "display/material.h"
#include "display/surface.h"
#include "display/view_environment.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "physics/tech_data.h"
#include "platform/process.h"
#include "scene/formats/byte_reader.h"
#include "scene/collision_record.h"
#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/room_view.h"
#include "tools/worldgen/circuit.h"
#include "tools/worldgen/track.h"
#include "world_fixture.h"

using namespace worldgen_test;

namespace {

struct Stopped {
    std::string message;
};

// Block types of the route whose node classes the block factory does not build yet: such a
// block is refused right after its name and type, before any of its payload is read.
std::string missing_node_classes() {
    std::string missing;
    for (uint32_t type : {3u, 5u, 6u, 7u, 8u, 10u, 13u, 19u, 20u, 21u, 23u, 24u, 30u}) {
        std::vector<uint8_t> block(36 + 256, 0);
        std::memcpy(&block[32], &type, 4);
        ByteReader in(block.data(), block.size());
        int32_t kind = 0;
        vrNode* node = vrNode::createFromStream(in, nullptr, kind);
        if (node) {
            delete node;
        } else if (in.pos() == 36) {
            missing += " " + std::to_string(type);
        }
    }
    return missing;
}

class GameReaders : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(world());
        log_ = fresh_folder("warnings");
        std::filesystem::create_directories(log_);
        set_warn_log_name((log_ / "warn.log").string().c_str());
        platform::set_message_box_handler([this](const char*, const char* text) {
            shown_ = text ? text : "";
            return 0;
        });
        platform::set_exit_interceptor([this](int) { throw Stopped{shown_}; });
    }
    void TearDown() override {
        modules_.clear();
        scene_set_owner(nullptr);
        name_registry().purge();
        platform::set_exit_interceptor(nullptr);
        platform::set_message_box_handler(nullptr);
        set_warn_log_name("");
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(log_);
    }
    std::string warnings() const {
        return std::filesystem::exists(log_ / "warn.log") ? read_text(log_ / "warn.log") : "";
    }
    // Loads the route as the race does (its folder, scene file and description) and resolves
    // the names; the stop message, or "" when it loaded.
    std::string load_route(const char* scene_file, const char* description) {
        try {
            module_ = load_b3d(modules_, "circuit\\", scene_file, description, options_);
            const char* unresolved = scene_resolve();
            if (unresolved) return std::string("unresolved ") + unresolved;
        } catch (const Stopped& s) {
            return s.message.empty() ? "(stopped)" : s.message;
        }
        return "";
    }
    void expect_route_complete() {
        ASSERT_NE(module_, nullptr);
        EXPECT_EQ(module_->materialCount, static_cast<int32_t>(worldgen::circuit_materials().size()));
        EXPECT_EQ(module_->textures.size(), 18u);
        EXPECT_EQ(module_->backgrounds.size(), 1u);
        ASSERT_EQ(module_->palettes.size(), 1u);
        for (int32_t i = 0; i < module_->materialCount; ++i) {
            const ibMaterial& m = module_->materials[i];
            if (m.flags & kMatTextured) {
                EXPECT_NE(m.texture, nullptr) << i;
            }
        }
        for (const auto& t : module_->textures) {
            ASSERT_NE(t, nullptr);
            EXPECT_TRUE(t->flags & kImageLoaded) << "pixels loaded";
            EXPECT_EQ(t->width, 128);
        }
        vrViewer* viewer = module_->viewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_NE(viewer->room, nullptr);
        EXPECT_NE(viewer->firstObject, nullptr);
        EXPECT_NE(module_->findObject("road_099"), nullptr);
        EXPECT_NE(module_->findObject("truck1"), nullptr);
    }

    std::filesystem::path old_, log_;
    std::string shown_;
    ModuleList modules_;
    ModuleLoadOptions options_;
    vrModule* module_ = nullptr;
};

}  // namespace

TEST_F(GameReaders, RouteLoadsWithEightBitTextures) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    EXPECT_EQ(load_route("circ.b3d", "circ.res"), "");
    expect_route_complete();
    EXPECT_EQ(warnings(), "");

    // The wheels' question, asked the game's way: the start room's road tree, asked with a
    // collision query along a segment through the start pose, answers a road-surface contact
    // of asphalt just below the pose, its normal up.
    ASSERT_NE(module_, nullptr);
    auto* room = static_cast<vrNode*>(module_->viewer()->room);
    ASSERT_NE(room, nullptr);
    auto* road = static_cast<vrNode*>(findObject(room, ("road" + std::string(room->name()).substr(4)).c_str()));
    ASSERT_NE(road, nullptr);
    auto* start = static_cast<vrNodeSpace*>(module_->findObject(worldgen::kStartSpace));
    ASSERT_NE(start, nullptr);
    const T_Vector at = start->local.row[3];
    vrCollision record;
    record.start = {at.x, at.y, at.z + 2.0f};
    record.end = {at.x, at.y, at.z - 3.0f};
    ASSERT_TRUE(road->query(4, record) & 1);
    EXPECT_LT(record.contactPoint.z, at.z);
    EXPECT_GT(record.contactPoint.z, at.z - 1.5f);
    EXPECT_GT(record.contactNormal.z, 0.95f);
    // The event record: two words (kind 1 = road surface, surface type 1 = asphalt), then the count.
    ASSERT_NE(record.event, nullptr);
    EXPECT_EQ(static_cast<const uint32_t*>(record.event)[0], 1u);
    EXPECT_EQ(static_cast<const uint32_t*>(record.event)[1], 1u);

    // A query without the collision bit is a trace: the road tree does not answer it.
    vrCollision trace;
    trace.start = record.start;
    trace.end = record.end;
    EXPECT_EQ(road->query(0, trace) & 1, 0u);
}

// The first picture of a race, drawn by the game's own software path from just behind and above
// the start pose: sky at the top, the road in the middle of the lower half, grass beside it.
TEST_F(GameReaders, StartViewShowsSkyRoadAndGrass) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    ASSERT_EQ(load_route("circ.b3d", "circ.res"), "");
    ASSERT_NE(module_, nullptr);
    auto* room = static_cast<vrNode*>(module_->viewer()->room);
    auto* start = static_cast<vrNodeSpace*>(module_->findObject(worldgen::kStartSpace));
    ASSERT_TRUE(room && start);

    ibSurface surface(320, 200, 1, 0);
    surface.set_palette(module_->palettes[0].get());
    roomView context(&surface);
    context.beginFrame(0);
    ViewerView view;
    view.cameraWorld = start->local;
    const T_Vector f = start->local.row[1];
    view.cameraWorld.row[3] = {start->local.row[3].x - 10 * f.x, start->local.row[3].y - 10 * f.y,
                               start->local.row[3].z + 3.0f};
    view.viewWidth = 0.8f;
    view.viewHeight = 0.6f;
    vrEnvironment environment;
    std::vector<ibImage*> pictures;
    for (const auto& b : module_->backgrounds) pictures.push_back(b.get());
    environment.drawBackground(pictures.data(), static_cast<int>(pictures.size()), view, 0, 0, 0, context);
    environment.apply(&context, view);
    context.useModule(module_);
    room->render(1, &context);

    const ibPalette& palette = *module_->palettes[0];
    auto pixel = [&](int x, int y) {
        const uint8_t i = surface.page()[y * surface.pitch + x];
        return std::array<int, 3>{palette.colours[i][0], palette.colours[i][1], palette.colours[i][2]};
    };
    if (const char* shot = std::getenv("HAULWAY_WORLDGEN_SHOT")) {
        std::FILE* out = std::fopen(shot, "wb");
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto c = pixel(x, y);
                for (int k = 0; k < 3; ++k) std::fputc(c[static_cast<size_t>(k)], out);
            }
        std::fclose(out);
    }
    // Count kinds of pixel in three regions.
    auto count = [&](int x0, int y0, int x1, int y1, auto&& is) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += is(pixel(x, y)) ? 1 : 0;
        return n * 100 / ((x1 - x0) * (y1 - y0));
    };
    auto sky = [](const std::array<int, 3>& c) { return c[2] > c[0] + 15 || (c[0] > 190 && c[2] > 190); };
    auto grey = [](const std::array<int, 3>& c) {
        return std::abs(c[0] - c[1]) < 14 && std::abs(c[1] - c[2]) < 14 && c[0] > 20 && c[0] < 140;
    };
    auto green = [](const std::array<int, 3>& c) { return c[1] > c[0] + 8 && c[1] > c[2] + 8; };
    EXPECT_GT(count(0, 0, 150, 30, sky), 80) << "sky at the top, left of the start gantry";
    EXPECT_GT(count(130, 150, 190, 200, grey), 60) << "road ahead";
    EXPECT_GT(count(0, 110, 40, 200, green), 40) << "grass to the left";
    EXPECT_EQ(warnings(), "");
}

// Views along the whole loop, each drawn from the room it stands in: every pixel below the sky
// is covered by ground, road or objects, also where the view runs on through doors into the
// rooms beyond; uncovered pixels keep the frame's clear colour, black.
TEST_F(GameReaders, ViewsAroundTheLoopLeaveNoHoles) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(1, 0);
    ASSERT_EQ(load_route("circ.b3d", "circ.res"), "");
    ASSERT_NE(module_, nullptr);
    const worldgen::Track track(worldgen::kDefaultSeed);
    const size_t n = track.stations().size();
    for (size_t view_index = 0; view_index < 12; ++view_index) {
        const worldgen::Station& st = track.stations()[view_index * n / 12];
        SCOPED_TRACE(st.s);
        vrNode* room = nullptr;
        for (int k = 0; k < worldgen::kRoomCount && !room; ++k) {
            const std::string name = k == 0 ? std::string(worldgen::kFinishRoom) : "room_00" + std::to_string(k + 1);
            auto* candidate = static_cast<vrNode*>(module_->findObject(name.c_str()));
            auto* tree = static_cast<vrNode*>(findObject(candidate, ("road" + name.substr(4)).c_str()));
            vrCollision probe;
            probe.start = {float(st.centre.x), float(st.centre.y), float(st.centre.z + 2)};
            probe.end = {float(st.centre.x), float(st.centre.y), float(st.centre.z - 2)};
            if (tree && (tree->query(4, probe) & 1)) room = candidate;
        }
        ASSERT_NE(room, nullptr);

        ibSurface surface(320, 200, 1, 0);
        surface.set_palette(module_->palettes[0].get());
        roomView context(&surface);
        context.beginFrame(0);
        ViewerView view;
        const worldgen::Vec3 r = st.right, f = st.forward;
        view.cameraWorld = T_Matrix({float(r.x), float(r.y), 0}, {float(f.x), float(f.y), 0}, {0, 0, 1},
                                    {float(st.centre.x), float(st.centre.y), float(st.centre.z + 2.5)});
        view.viewWidth = 0.8f;
        view.viewHeight = 0.6f;
        vrEnvironment environment;
        std::vector<ibImage*> pictures;
        for (const auto& b : module_->backgrounds) pictures.push_back(b.get());
        environment.drawBackground(pictures.data(), static_cast<int>(pictures.size()), view, 0, 0, 0, context);
        environment.apply(&context, view);
        context.useModule(module_);
        room->render(1, &context);
        int black = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) black += surface.page()[y * surface.pitch + x] == 0 ? 1 : 0;
        EXPECT_LT(black, 320 * 200 / 200) << "uncovered pixels";
    }
    EXPECT_EQ(warnings(), "");
}

TEST_F(GameReaders, RouteLoadsWithSixteenBitTextures) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    select_texture_format(2, 0);
    EXPECT_EQ(load_route("circ2.b3d", "circ2.res"), "");
    expect_route_complete();
    EXPECT_EQ(warnings(), "");
    select_texture_format(1, 0);
}

// The route's description read against its material names (a scene file holding only those),
// in both texture formats: palette, textures with their levels, sky and material lines.
TEST_F(GameReaders, RouteResourcesLoadInBothTextureFormats) {
    std::vector<std::string> names;
    for (const auto& m : worldgen::circuit_materials()) names.push_back(m.name);
    const std::vector<uint8_t> materials_only = worldgen::SceneFile(names).bytes();
    for (const auto& [format, file] : {std::pair{1, worldgen::files::kCircuitResources},
                                       std::pair{2, worldgen::files::kCircuitResources16}}) {
        SCOPED_TRACE(file);
        select_texture_format(format, 0);
        auto module = std::make_unique<vrModule>("circ");
        scene_set_owner(module.get());
        ByteReader scene_in(materials_only.data(), materials_only.size());
        ASSERT_EQ(module->loadB3d(scene_in), 1);
        const std::vector<uint8_t> bytes = read_file(file);
        ByteReader in(bytes.data(), bytes.size());
        try {
            EXPECT_EQ(module->loadResources("circuit\\", in, 2, file), "");
        } catch (const Stopped& s) {
            FAIL() << s.message;
        }
        ASSERT_EQ(module->textures.size(), 18u);
        for (const auto& t : module->textures) {
            ASSERT_NE(t, nullptr);
            EXPECT_TRUE(t->flags & kImageLoaded);
            if (format == 1) {
                EXPECT_TRUE(t->flags & kImageLevels) << "mip levels";
            }
        }
        ASSERT_EQ(module->backgrounds.size(), 1u);
        EXPECT_EQ(module->backgrounds[0]->width, 512);
        ASSERT_EQ(module->palettes.size(), 1u);
        const ibMaterial& asphalt = module->materials[worldgen::material_index("road_asphalt")];
        EXPECT_EQ(asphalt.texture, module->textures[0].get());
        const ibMaterial& rail = module->materials[worldgen::material_index("rail")];
        EXPECT_TRUE(rail.flags & kMatTextured2) << "colour-keyed";
        const ibMaterial& lamp = module->materials[worldgen::material_index("truck_lamp")];
        EXPECT_FALSE(lamp.flags & kMatTextured);
        // The race's sound set and the start light's alarm, found by the names they are looked up by.
        ASSERT_EQ(module->samples.size(), 16u);
        for (const auto& sample : module->samples) EXPECT_NE(sample, nullptr);
        for (const char* name : {"breakSound", "hitSound", "crash2Sound", "crash4aSound", "crash9Sound", "shakeSound",
                                 "startSound", "explosSound", "idleSound", "fullSound", "gearSound", "hornSound",
                                 "extcarSound", "stonesSound", "waterSound", "alarmSound"})
            EXPECT_NE(scene_find(name), nullptr) << name;
        scene_set_owner(nullptr);
    }
    select_texture_format(1, 0);
    EXPECT_EQ(warnings(), "");
}

// The palette file's ready-made tables are exactly the ones the engine would build from its
// colours, so loading them instead changes no pixel.
TEST_F(GameReaders, PaletteTablesMatchTheEnginesOwnBuilders) {
    select_texture_format(1, 0);
    const std::vector<uint8_t> bytes = read_file(worldgen::files::kPalette);
    ByteReader in(bytes.data(), bytes.size());
    const std::unique_ptr<ibPalette> loaded = palette_read(in);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->intensityCount, 32);
    ASSERT_EQ(loaded->fogCount, 32);
    EXPECT_EQ(loaded->fogColourIndex, 8);
    ibPalette built;
    built.copy_colours(*loaded);
    built.build_intensity_tables(32);
    built.build_fog_tables(32, 8);
    for (int level = 0; level < 32; ++level) {
        SCOPED_TRACE(level);
        ASSERT_EQ(0, std::memcmp(loaded->intensity_table(level), built.intensity_table(level), 256));
        ASSERT_EQ(0, std::memcmp(loaded->fog_table(level), built.fog_table(level), 256));
    }
    EXPECT_GT(loaded->opacityCount, 0) << "built by the reader";
}

TEST_F(GameReaders, LoadingScreensAndFonts) {
    select_texture_format(1, 0);
    auto module = std::make_unique<vrModule>();
    scene_set_owner(module.get());
    const std::vector<uint8_t> bytes = read_file(worldgen::files::kLoadScreens);
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(module->loadResources(".\\", in, 2, "load.res"), "");
    EXPECT_NE(findTexture("screen1.txr"), nullptr);
    EXPECT_NE(findTexture("screen2.txr"), nullptr);
    ASSERT_EQ(module->palettes.size(), 1u);
    scene_set_owner(nullptr);
    module.reset();

    for (const auto& [file, cell] : {std::pair{worldgen::files::kMenuFont, 8}, std::pair{worldgen::files::kLargeFont, 16}}) {
        SCOPED_TRACE(file);
        const std::unique_ptr<ibFont> font = font_load(file);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->cellWidth, cell);
        EXPECT_EQ(font->glyphHeight, cell / 8 * 10);
        EXPECT_TRUE(font->flags & 0x1);
        ASSERT_EQ(font->first, 0);
        ASSERT_EQ(font->last, 255);
        // Printable ASCII, the game's arrows and key pictures, and the Cyrillic of code page 1251.
        std::vector<int> codes{0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0xA8, 0xB8};
        for (int c = 0x20; c < 0x7F; ++c) codes.push_back(c);
        for (int c = 0xC0; c <= 0xFF; ++c) codes.push_back(c);
        for (int code : codes) {
            const int width = font->widths[static_cast<size_t>(code)];
            EXPECT_GT(width, 1) << code;
            EXPECT_LE(width, cell) << code;
        }
        EXPECT_EQ(font->widths[10], 0);
        // Glyphs that differ must not be drawn alike: spot-check letters that share no shape.
        auto glyph = [&](int code) {
            return std::vector<uint8_t>(font->glyphBits.begin() + code * font->glyph_bytes(),
                                        font->glyphBits.begin() + (code + 1) * font->glyph_bytes());
        };
        EXPECT_NE(glyph('A'), glyph('B'));
        EXPECT_NE(glyph(0xC6), glyph(0xD8));  // Ж and Ш
        EXPECT_NE(glyph(0x80), glyph(0x81));  // the two horizontal arrows
    }
    EXPECT_EQ(warnings(), "");
}

TEST_F(GameReaders, TechnicalDataLoads) {
    ResetTechTables();
    try {
        LoadGameConfig();
        LoadTechGeometry("TECH%d");
        LoadTechGeometry("TECH%dL");
    } catch (const Stopped& s) {
        FAIL() << s.message;
    }
    EXPECT_EQ(tech_model_count, 1);
    EXPECT_EQ(trash_box_count, 0);
    EXPECT_STREQ(vehicle_nodes[0].car_node, "truck1");
    EXPECT_STREQ(vehicle_nodes[0].prefix, "Truck1");
    const Carv_Tech& t = carv_tech[0];
    EXPECT_FLOAT_EQ(t.mass, 9000.0f);
    EXPECT_FLOAT_EQ(t.gear_count, 6.0f);
    EXPECT_EQ(t.rs_all_defined, 1);
    EXPECT_EQ(t.com_defined, 1);
    EXPECT_EQ(t.corner_mark_count, 8);
    EXPECT_EQ(warnings(), "");
    ResetTechTables();
}
