// The palette, textures, sounds, fonts, loading screens and technical data that the generator
// writes load through the game's own readers without a warning.
#include "game_readers.h"

#include <algorithm>

#include "physics/car_v.h"
#include "tools/worldgen/pictures/menu_pictures.h"
#include "tools/worldgen/textures/textures.h"
#include "tools/worldgen/routes/trash_boxes.h"

using namespace worldgen_test;

// Above the sky picture the view shows its top-left pixel: every one of its plain top rows is a
// single colour, with no star or wisp of cloud, in every kind of sky.
TEST(SkyPicture, TheTopRowsArePlain) {
    for (const auto kind : {worldgen::SkyKind::kClear, worldgen::SkyKind::kOvercast, worldgen::SkyKind::kNight})
        for (const uint64_t seed : {1u, 7u, 1234u}) {
            const worldgen::Picture sky = worldgen::paint_sky(seed, kind);
            for (int y = 0; (y + 0.5) / sky.height() <= worldgen::kSkyPlainTop; ++y)
                for (int x = 1; x < sky.width(); ++x) {
                    const worldgen::Colour a = sky.at(0, y), b = sky.at(x, y);
                    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b)
                        << "sky " << int(kind) << " seed " << seed << " row " << y << " column " << x;
                }
        }
}

TEST_F(GameReaders, RouteResourcesLoadInBothTextureFormats) {
    std::vector<std::string> names;
    for (const auto& m : worldgen::world_materials()) names.push_back(m.name);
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
        // The world's textures, then the makes' cab boards, deferred for their overlay clusters.
        ASSERT_EQ(module->textures.size(), worldgen::kWorldTextures + worldgen::truck_makes().size());
        for (size_t i = 0; i < module->textures.size(); ++i) {
            const auto& t = module->textures[i];
            ASSERT_NE(t, nullptr);
            EXPECT_EQ((t->flags & kImageLoaded) != 0, i < worldgen::kWorldTextures) << t->name;
            if (format == 1) {
                EXPECT_TRUE(t->flags & kImageLevels) << "mip levels";
            }
        }
        ASSERT_EQ(module->backgrounds.size(), worldgen::kSkyCases);
        EXPECT_EQ(module->backgrounds[0]->width, 512);
        ASSERT_EQ(module->palettes.size(), 1u);
        const ibMaterial& asphalt = module->materials[worldgen::material_index("road_asphalt")];
        EXPECT_EQ(asphalt.texture, module->textures[0].get());
        const ibMaterial& rail = module->materials[worldgen::material_index("rail")];
        EXPECT_TRUE(rail.flags & kMatTextured2) << "colour-keyed";
        // The falling rain's streaks fall: their keyed texture scrolls down its sheets (rows
        // top first, so towards smaller v at a fixed corner).
        const ibMaterial& rain = module->materials[worldgen::material_index("rain_streaks")];
        EXPECT_TRUE(rain.flags & kMatTextured2) << "colour-keyed";
        ASSERT_NE(rain.texture, nullptr);
        EXPECT_TRUE(rain.texture->flags & kImageLoaded);
        EXPECT_TRUE(rain.flags & kMatMove);
        EXPECT_EQ(rain.moveU, 0.0f);
        EXPECT_LT(rain.moveV, 0.0f);
        // The exhaust clouds show puffs, not the squares they are drawn on: their sheets are keyed.
        for (const char* name : {"msmoke", "mvapor"}) {
            const ibMaterial& cloud = module->materials[worldgen::material_index(name)];
            EXPECT_TRUE(cloud.flags & kMatTextured2) << name << " colour-keyed";
            ASSERT_NE(cloud.texture, nullptr) << name;
            EXPECT_TRUE(cloud.texture->flags & kImageLoaded) << name;
        }
        // The windscreen's drops stay drops on the screen, not blots: the glass texture stretches
        // over the whole pane (a texel some four screen pixels wide), so each drop the race
        // paints on it is a sliver of the pane, and the world shows through it.
        const ibMaterial& glass = module->materials[worldgen::material_index("glass")];
        EXPECT_TRUE(glass.flags & kMatTextured2) << "colour-keyed";
        EXPECT_TRUE(glass.flags & kMatTransparent);
        ASSERT_NE(glass.texture, nullptr);
        for (const char* drop : {"txr\\glass_1.msk", "txr\\glass_2.msk"}) {
            const auto* mask = static_cast<const ibMask*>(findMask(drop));
            ASSERT_NE(mask, nullptr) << drop;
            EXPECT_LE(double(mask->width) / glass.texture->width, 1.0 / 50) << drop;
        }
        const ibMaterial& lamp = module->materials[worldgen::material_index("truck_lamp")];
        EXPECT_FALSE(lamp.flags & kMatTextured);
        // What the world effects look up by name.
        for (const char* name : {"msmoke", "mvapor", "flash", "firework", "glass", "tr0_top", "tr1_top", "trace", "shadow"}) {
            bool found = false;
            for (int32_t i = 0; i < module->materialCount; ++i) found = found || std::string(module->materials[i].name) == name;
            EXPECT_TRUE(found) << name;
        }
        // The race's sound set, the start light's alarm and the generator by the start, found by the
        // names they are looked up by.
        ASSERT_EQ(module->samples.size(), 26u);
        for (const auto& sample : module->samples) EXPECT_NE(sample, nullptr);
        for (const char* name : {"breakSound", "hitSound", "crash2Sound", "crash4aSound", "crash9Sound", "shakeSound",
                                 "startSound", "explosSound", "idleSound", "fullSound", "gearSound", "hornSound",
                                 "extcarSound", "stonesSound", "waterSound", "alarmSound", "generatorSound", "liftSound",
                                 "fanfareSound", "gameoverSound", "firewrk1Sound", "firewrk2Sound", "thunderSound",
                                 "wipersSound", "riverSound", "harbourSound"})
            EXPECT_NE(scene_find(name), nullptr) << name;
        scene_set_owner(nullptr);
    }
    select_texture_format(1, 0);
    EXPECT_EQ(warnings(), "");
}

// Each of the 4 x 4 pictures of the smoke's and the vapour's sheets is a puff: its cell's
// corners are the see-through key, its middle is covered.
TEST(PuffSheets, EveryCellIsARoundPuffOnTheKey) {
    for (const worldgen::NamedPicture& t : worldgen::paint_world_textures(7)) {
        if (t.name != "smoke.txr" && t.name != "vapor.txr") continue;
        SCOPED_TRACE(t.name);
        ASSERT_EQ(t.picture.width(), worldgen::kPuffSheetSide);
        const int side = t.picture.width() / 4;
        auto key = [&](int x, int y) {
            const worldgen::Colour& c = t.picture.at(x, y);
            return c.r == 0 && c.g == 0 && c.b == 0;
        };
        for (int k = 0; k < 16; ++k) {
            const int x0 = (k % 4) * side, y0 = (k / 4) * side;
            for (const auto& [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}})
                EXPECT_TRUE(key(x0 + x, y0 + y)) << "cell " << k << " corner " << x << "," << y;
            EXPECT_FALSE(key(x0 + side / 2, y0 + side / 2)) << "cell " << k;
        }
    }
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
    // The front end's pictures, by the names its screens form: backgrounds, buttons in their
    // states and both languages, pause pictures, the loading indicator and the cursor; the
    // summary's and the choice screens' title strips.
    std::vector<std::string> backgrounds{"m\\back_mai.txr", "em\\back_mai.txr"};
    for (const auto& b : worldgen::front_end_backgrounds()) backgrounds.push_back(b.name), backgrounds.push_back("e" + std::string(b.name));
    for (const std::string& name : backgrounds) EXPECT_NE(findTexture(name.c_str()), nullptr) << name;
    std::vector<std::string> masks{"m\\pause.msk", "em\\pause.msk", "cursor.msk", "i\\ind00.msk", "i\\ind10.msk",
                                   "summary.msk", "ch_race.msk", "ch_trck.msk"};
    for (const auto& b : worldgen::front_end_buttons()) {
        std::vector<const char*> states{"p", "a", "b"};
        if (b.radio) states.push_back("bp");
        // A picture button named "w..." keeps its name in English; a radio button never does.
        const std::string english = (b.prefix[0] == 'w' && !b.radio) ? "" : "e";
        for (const char* state : states)
            for (const std::string& language : {std::string(), english}) masks.push_back(language + b.prefix + state + ".msk");
    }
    EXPECT_GT(masks.size(), 250u);
    for (const std::string& name : masks) EXPECT_NE(findMask(name.c_str()), nullptr) << name;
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
        EXPECT_NE(glyph(0x80), glyph(0x81));  // the two vertical arrows
        // The key names and the binding rows draw the arrow keys with these four codes: each must
        // point its own way (its head, where the pixels crowd, on that side of its middle).
        const struct {
            int code, dx, dy;
        } arrows[] = {{0x80, 0, -1}, {0x81, 0, 1}, {0x82, -1, 0}, {0x83, 1, 0}};
        for (const auto& a : arrows) {
            const std::vector<uint8_t> bits = glyph(a.code);
            double sx = 0, sy = 0, n = 0;
            int x0 = 99, x1 = -1, y0 = 99, y1 = -1;
            for (int y = 0; y < font->glyphHeight; ++y)
                for (int x = 0; x < 8 * font->row_bytes(); ++x)
                    if (bits[static_cast<size_t>(y * font->row_bytes() + x / 8)] & (0x80 >> (x % 8))) {
                        sx += x, sy += y, ++n;
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            ASSERT_GT(n, 0) << a.code;
            const double lean_x = sx / n - 0.5 * (x0 + x1), lean_y = sy / n - 0.5 * (y0 + y1);
            EXPECT_GT(lean_x * a.dx + lean_y * a.dy, 0.25) << std::hex << a.code;
            EXPECT_LT(std::abs(lean_x * a.dy) + std::abs(lean_y * a.dx), 0.25) << std::hex << a.code;
        }
    }
    EXPECT_EQ(warnings(), "");
}

// The cockpit's packed glyph font: printable ASCII, proportional, rows as the reader reads them.
TEST_F(GameReaders, CockpitFontLoads) {
    const std::unique_ptr<ibFont> font = font_load(worldgen::files::kDebugFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->first, 32);
    EXPECT_EQ(font->last, 125);
    EXPECT_TRUE(font->flags & 0x1);
    EXPECT_EQ(font->cellWidth, 8);
    EXPECT_EQ(font->glyphHeight, 10);
    for (int c = 32; c <= 125; ++c) EXPECT_GT(font->widths[static_cast<size_t>(c - 32)], 1) << c;
    auto glyph = [&](int code) {
        return std::vector<uint8_t>(font->glyphBits.begin() + (code - 32) * font->glyph_bytes(),
                                    font->glyphBits.begin() + (code - 31) * font->glyph_bytes());
    };
    EXPECT_NE(glyph('0'), glyph('8'));
    EXPECT_EQ(glyph(' '), std::vector<uint8_t>(static_cast<size_t>(font->glyph_bytes()), 0));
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
    // Nine makes, each with its geometry with and without the cargo body, and three kinds of
    // loose cargo.
    ASSERT_EQ(tech_model_count, static_cast<int>(worldgen::truck_makes().size()));
    EXPECT_EQ(trash_box_count, static_cast<int>(worldgen::trash_kinds().size()));
    for (int i = 0; i < tech_model_count; ++i) {
        const worldgen::TruckMake& make = worldgen::truck_makes()[static_cast<size_t>(i)];
        SCOPED_TRACE(make.car_node);
        EXPECT_STREQ(vehicle_nodes[i].car_node, make.car_node);
        std::string prefix = make.car_node;
        prefix[0] = char(std::toupper(prefix[0]));
        EXPECT_STREQ(vehicle_nodes[i].prefix, prefix.c_str()) << "the car node with a capital stands in";
        const Carv_Tech& t = carv_tech[i];
        EXPECT_FLOAT_EQ(t.mass, float(make.mass));
        EXPECT_FLOAT_EQ(t.gear_count, float(make.gears + 1));
        EXPECT_EQ(t.horse_power, make.horse_power);
        // The engine's peak power, over the physics' own torque curve, is its rated power.
        {
            _Car_V car(nullptr, T_Matrix(), i);
            double watts = 0;
            for (float w = 0; w < 5 * car.max_power_speed; w += 0.01f)
                watts = std::max(watts, double(car.engine_torque(w)) * 2.0 * M_PI * double(w));
            EXPECT_NEAR(watts / 745.7, double(make.horse_power), 0.01 * make.horse_power);
        }
        EXPECT_EQ(t.rs_all_defined, 1);
        EXPECT_EQ(t.com_defined, 1);
        EXPECT_EQ(t.corner_mark_count, 8);
        EXPECT_EQ(t.corner_mark_w_count, 4);
        EXPECT_EQ(t.collision_plane_count, 6);
        EXPECT_EQ(t.tv_camera_count, 4);
    }
    for (int k = 0; k < trash_box_count; ++k) {
        EXPECT_FLOAT_EQ(trash_box_ini[k].mass, float(worldgen::trash_kinds()[size_t(k)].mass));
        EXPECT_EQ(trash_box_ini[k].corner_mark_count, 8);
        EXPECT_EQ(trash_box_ini[k].collision_plane_count, 6);
    }
    EXPECT_EQ(warnings(), "");
    ResetTechTables();
}
