// The race's 2D pictures in every route's resources: the cab panel, wheel and gauges, the
// monitor frame, the map icons, the notices and the effects' sprites, found through the game's
// resource reader by the names the race forms, each a mask the blitter can read.
#include <algorithm>
#include <map>

#include "display/font.h"
#include "display/mask.h"
#include "display/widget_paint.h"
#include "engine/widgets/widget_item.h"
#include "engine/widgets/widget_scroll.h"
#include "game_readers.h"
#include "menus/menu_looks.h"
#include "race/cockpit/cockpit_gauges.h"
#include "race/game_settings.h"
#include "scene/formats/byte_reader.h"
#include "scene/formats/readers.h"
#include "tools/worldgen/formats/font_file.h"
#include "tools/worldgen/formats/mask_canvas.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/pictures/race_menu_pictures.h"
#include "tools/worldgen/pictures/race_pictures.h"

using namespace worldgen_test;

namespace {

std::string two(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

ibMask* mask_named(const std::string& name) { return static_cast<ibMask*>(findMask(name.c_str())); }

// Every name the race looks up, as the cockpit, the monitor, the overlay and the effects form it.
std::vector<std::string> race_picture_names() {
    std::vector<std::string> names;
    for (const std::string set : {"msk", "m16"}) {
        for (const char* side : {"m_panel", "lfase_2", "lfase_4", "fase_2", "fase_4"}) names.push_back(set + "\\" + side + ".msk");
        for (int k = 1; k <= 39; ++k) names.push_back(set + "\\m_rul_" + two(k) + ".msk");
    }
    for (const std::string set : {"msk", "m15", "m16"}) {
        for (int d = 0; d <= 9; ++d)
            for (const char* kind : {"big", "small", "smallr"}) names.push_back(set + "\\" + kind + std::to_string(d) + ".msk");
        names.push_back(set + "\\gear_r.msk");
        for (int g = 0; g <= 9; ++g) names.push_back(set + "\\gear" + two(g) + ".msk");
        for (int k = 0; k <= 17; ++k) names.push_back(set + "\\rpm" + two(k) + ".msk");
        for (const char* one : {"autogear", "park", "monitor0", "ic_flagw", "ic_flagr", "ic_trucy", "ic_trucw", "smoke154",
                                "vapor154", "drop7", "sun_01", "moon_01", "f0114", "vtrpanel", "vtrled1", "colon"})
            names.push_back(set + "\\" + one + ".msk");
        // The replay panel's buttons, up and pressed.
        for (const char* button : {"off", "res", "jsr", "jsl", "ffr", "cmm", "frw", "cma", "stp", "cmf", "bck", "cmb", "fbc"})
            for (const char* state : {"0", "1"}) names.push_back(set + "\\vtr" + button + state + ".msk");
        for (const char* language : {"e_", "r_"})
            for (const char* notice : {"congrat", "end_car1"}) names.push_back(language + set + "\\" + notice + ".msk");
    }
    for (const char* one : {"msk\\rain.msk", "msk\\rainm.msk", "e_msk\\pause.msk", "r_msk\\pause.msk"}) names.push_back(one);
    for (const worldgen::TruckModel& truck : worldgen::truck_models()) names.push_back(truck.names.panel_mask);
    return names;
}

// Calls `run`(row, x, count, pixels) for each opaque run of a mask's rows, in order; a mask's
// rows are runs of a count byte (top bit: see-through, no pixels follow) and that many pixels.
template <class Run>
void for_each_opaque_run(const ibMask* mask, Run run) {
    const uint8_t* p = mask->pixels;
    for (int row = 0; row < mask->height; ++row)
        for (int x = 0; x < mask->width;) {
            const uint8_t b = *p++;
            const int n = b & 0x7F;
            if (!(b & 0x80)) {
                run(row, x, n, p);
                p += size_t(n) * size_t(mask->pixelFormat);
            }
            x += n;
        }
}

// A place's resources loaded as the game loads them, over a scene file of the world's materials
// alone, in the texture format of the file's suffix ("" 8-bit, "2" and "3" the others). The module
// owns the scene's names while it lives; they go with it, also when an assertion ends a test early.
class SceneResources {
public:
    SceneResources(const worldgen::Place& place, const std::string& suffix) : module_(std::make_unique<vrModule>(place.scene)) {
        static const std::vector<uint8_t> scene = [] {
            std::vector<std::string> materials;
            for (const auto& m : worldgen::world_materials()) materials.push_back(m.name);
            return worldgen::SceneFile(materials).bytes();
        }();
        const worldgen::RoutePlan plan = place.plan();
        const std::string file = plan.folder + "/" + place.scene + suffix + ".res";
        select_texture_format(suffix.empty() ? 1 : 2, 0);
        scene_set_owner(module_.get());
        ByteReader scene_in(scene.data(), scene.size());
        if (module_->loadB3d(scene_in) != 1) {
            error_ = "the materials' scene file did not load";
            return;
        }
        const std::vector<uint8_t> bytes = read_file(file);
        ByteReader in(bytes.data(), bytes.size());
        error_ = module_->loadResources((plan.folder + "\\").c_str(), in, 2, file.c_str());
    }
    ~SceneResources() {
        scene_set_owner(nullptr);
        module_.reset();
        name_registry().purge();
    }
    SceneResources(const SceneResources&) = delete;
    SceneResources& operator=(const SceneResources&) = delete;

    // Empty when the scene and its resources loaded.
    const std::string& error() const { return error_; }
    const vrModule& module() const { return *module_; }

private:
    std::unique_ptr<vrModule> module_;
    std::string error_;
};

}  // namespace

TEST_F(GameReaders, EveryRouteHoldsTheRacesPictures) {
    const std::vector<std::string> names = race_picture_names();
    for (const worldgen::Place& place : worldgen::places()) {
        const worldgen::RoutePlan plan = place.plan();
        for (const std::string& suffix : {std::string(), std::string("2")}) {
            const std::string file = plan.folder + "/" + place.scene + suffix + ".res";
            SCOPED_TRACE(file);
            const SceneResources loaded(place, suffix);
            ASSERT_EQ(loaded.error(), "");
            const vrModule& module = loaded.module();
            auto index_of = [&](const ibMask* mask) {
                for (size_t i = 0; i < module.masks.size(); ++i)
                    if (module.masks[i].get() == mask) return static_cast<long>(i);
                return -1L;
            };
            for (const std::string& name : names) {
                ibMask* mask = mask_named(name);
                ASSERT_NE(mask, nullptr) << name;
                EXPECT_TRUE(mask->check_coding()) << name;
                EXPECT_GE(index_of(mask), 0) << name << " in the route's own table";
            }
            for (const auto& [name, width, height] :
                 {std::tuple{"msk\\m_panel.msk", worldgen::kPanelWidth, worldgen::kPanelHeight},
                  std::tuple{"m16\\monitor0.msk", 172, 133}})
                EXPECT_EQ(std::pair(mask_named(name)->width, mask_named(name)->height), std::pair(width, height)) << name;
            // The effects' runs: the pictures after the named first one in the table, each a mask
            // (the clouds' 64, the drops' splash and runner, the sun's 4, the moon's 7, the flame's 384).
            for (const std::string set : {"msk", "m15", "m16"})
                for (const auto& [first, count] :
                     {std::pair{"smoke154", worldgen::kCloudPictures}, std::pair{"vapor154", worldgen::kCloudPictures},
                      std::pair{"drop7", 2}, std::pair{"sun_01", worldgen::kSunPictures},
                      std::pair{"moon_01", worldgen::kMoonPictures}, std::pair{"f0114", worldgen::kFlamePictures}}) {
                    const long at = index_of(mask_named(set + "\\" + first + ".msk"));
                    ASSERT_GE(at, 0) << first;
                    ASSERT_LE(at + count, static_cast<long>(module.masks.size())) << first;
                    for (long i = 0; i < count; ++i) {
                        const ibMask* mask = module.masks[static_cast<size_t>(at + i)].get();
                        ASSERT_NE(mask, nullptr) << first << " + " << i;
                        EXPECT_GT(mask->width, 0) << first << " + " << i;
                    }
                }
            // Drawn see-through, the 8-bit clouds and the sun's flare spots keep to the palette's five
            // blended base colours (black, three greys, white).
            auto at_most = [](const ibMask* mask, int top) {
                bool within = true;
                for_each_opaque_run(mask, [&](int, int, int n, const uint8_t* pixels) {
                    within = within && std::all_of(pixels, pixels + n, [top](uint8_t c) { return c <= top; });
                });
                return within;
            };
            for (const auto& [first, from, count] : {std::tuple{"msk\\smoke154.msk", 0, worldgen::kCloudPictures},
                                                     std::tuple{"msk\\vapor154.msk", 0, worldgen::kCloudPictures},
                                                     std::tuple{"msk\\sun_01.msk", 1, 3}}) {
                const long at = index_of(mask_named(first));
                for (long i = from; i < from + count; ++i) {
                    const ibMask* mask = module.masks[static_cast<size_t>(at + i)].get();
                    EXPECT_EQ(mask->pixelFormat, 1) << first << " + " << i;
                    EXPECT_TRUE(at_most(mask, 4)) << first << " + " << i;
                }
            }
            // The drops hold the glass's sideways offsets, not colours: kept as stored at every
            // depth, none above 7 pixels.
            for (const std::string set : {"msk", "m15", "m16"})
                for (const char* drop : {"drop7", "drop8"}) {
                    const ibMask* mask = mask_named(set + "\\" + drop + ".msk");
                    EXPECT_TRUE(mask->flags & kMaskRaw) << set << drop;
                    EXPECT_EQ(mask->pixelFormat, 1) << set << drop;
                    EXPECT_TRUE(at_most(mask, 7)) << set << drop;
                }
            // The falling rain is drawn only see-through: in the blended base colours and kept as
            // stored, which is what see-through drawing reads at 16 bits too.
            for (const char* rain : {"msk\\rain.msk", "msk\\rainm.msk"}) {
                const ibMask* mask = mask_named(rain);
                EXPECT_TRUE(mask->flags & kMaskRaw) << rain;
                EXPECT_TRUE(at_most(mask, 4)) << rain;
            }
            // The drops the 3D cab's windscreen takes into its texture.
            for (const char* drop : {"txr\\glass_1.msk", "txr\\glass_2.msk"}) EXPECT_GT(mask_named(drop)->width, 0) << drop;
        }
    }
    select_texture_format(1, 0);
    EXPECT_EQ(warnings(), "");
}

// The effects, audio, controls, save and race-over screens of a race or of the town are built
// once the scene is in, when the front end's pictures may be gone (after a visit to the town):
// each scene's resources hold their buttons, switches, sliders and name field in both languages,
// in the picture sets of the scene's depth, under the names the menus form.
TEST_F(GameReaders, EveryScenesResourcesHoldTheInSceneMenusPicturesOfItsDepth) {
    std::vector<const worldgen::Place*> scenes;
    for (const worldgen::Place& place : worldgen::places()) scenes.push_back(&place);
    scenes.push_back(&worldgen::town_place());
    for (const worldgen::Place* place : scenes) {
        const worldgen::RoutePlan plan = place->plan();
        // The 8-bit file's set is "msk" (set 1), the others' "m15" and "m16" (sets 2, 3).
        for (const auto& [suffix, sets] : {std::pair{std::string(), std::vector<int>{1}},
                                           std::pair{std::string("2"), std::vector<int>{2, 3}},
                                           std::pair{std::string("3"), std::vector<int>{2, 3}}}) {
            const std::string file = plan.folder + "/" + place->scene + suffix + ".res";
            SCOPED_TRACE(file);
            const SceneResources loaded(*place, suffix);
            ASSERT_EQ(loaded.error(), "");
            for (int set : sets)
                for (bool english : {false, true}) {
                    std::vector<std::string> names;
                    for (const char* button : {"effect_", "audio_", "contrl_", "restar_", "main_", "todep_", "recov_",
                                               "exit_", "save_", "replay_", "ok_", "cancel_", "canc_"})
                        for (const std::string& n : menu_button_names(button, english, set).look) names.push_back(n);
                    // The small options size's CANCEL is the short one.
                    ibMask* shortCancel = mask_named(menu_button_names("canc_", english, set).look[0]);
                    ibMask* cancel = mask_named(menu_button_names("cancel_", english, set).look[0]);
                    ASSERT_TRUE(shortCancel && cancel);
                    EXPECT_LT(shortCancel->width, cancel->width);
                    for (const char* toggle : {"ligh", "shad", "drop", "trac", "blin", "exha", "auto", "vrec"})
                        for (const std::string& n : toggle_button_names(toggle, english, set).look) names.push_back(n);
                    const std::string folder = std::string(mask_set_folder(set)) + "\\";
                    for (const char* piece : {"scrb0", "scrb1", "input"}) names.push_back(folder + piece + ".msk");
                    for (const std::string& name : names) {
                        ibMask* mask = mask_named(name);
                        ASSERT_NE(mask, nullptr) << name;
                        EXPECT_TRUE(mask->check_coding()) << name;
                    }
                }
        }
    }
    select_texture_format(1, 0);
    EXPECT_EQ(warnings(), "");
}

// The cab view of every window size the video setting offers leaves no pixel to the frame's clear
// colour: each is in the 3D view, under the panel picture of its look direction, or in the plain
// boxes above and below it, however far the panel sways (the generated truck.ini's layout keys).
TEST_F(GameReaders, TheCabPicturesAndTheViewCoverEveryWindowSize) {
    LoadGameConfig();
    PanelGeometry g;
    for (int i = 0; i < 5; ++i) {
        g.xView0[i] = car_settings.maskXview0[i];
        g.yView0[i] = car_settings.maskYview0[i];
        g.yView1[i] = car_settings.maskYview1[i];
        g.yTile[i] = car_settings.maskYtile[i];
    }
    const SceneResources loaded(worldgen::places().at(1), "");  // the circuit
    ASSERT_EQ(loaded.error(), "");

    // Every picture of a look direction: the sides' in both sets, ahead the panel of each make too.
    std::vector<std::pair<int, std::string>> pictures;
    for (const std::string set : {"msk", "m16"}) {
        pictures.push_back({0, set + "\\m_panel.msk"});
        for (const auto& [look, side] : {std::pair{1, "lfase_2"}, std::pair{2, "lfase_4"}, std::pair{-1, "fase_2"}, std::pair{-2, "fase_4"}})
            pictures.push_back({look, set + "\\" + side + ".msk"});
    }
    for (const worldgen::TruckModel& truck : worldgen::truck_models()) pictures.push_back({0, truck.names.panel_mask});

    for (const auto& [look, name] : pictures) {
        ibMask* source = mask_named(name);
        ASSERT_NE(source, nullptr) << name;
        ASSERT_TRUE(source->check_coding()) << name;
        // The window sizes of the video setting and of truck.ini, the picture scaled as the cab draws it.
        for (const auto& [W, H] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}, std::pair{1280, 1024},
                                   std::pair{320, 200}, std::pair{400, 225}, std::pair{640, 360}, std::pair{800, 450}}) {
            const double k = panel_scale(W, H);
            const std::unique_ptr<ibMask> scaled = scaled_mask(*source, k);
            ASSERT_NE(scaled, nullptr) << name;
            const ibMask* mask = scaled.get();
            // Opaque pixels, from the mask's runs.
            const size_t width = size_t(mask->width);
            std::vector<uint8_t> opaque(width * size_t(mask->height));
            for_each_opaque_run(mask, [&](int row, int x, int n, const uint8_t*) {
                std::fill_n(opaque.begin() + long(size_t(row) * width + size_t(x)), n, uint8_t(1));
            });
            for (const auto& [swayX, swayY] : {std::pair{0, 0}, std::pair{-30, -30}, std::pair{30, 30}, std::pair{-30, 30}, std::pair{30, -30}}) {
                const ViewRect view = cab_view_rect(g, W, H, look, swayX, swayY);
                int x0 = 0, y0 = 0;
                panel_origin(W, H, swayX, swayY, x0, y0);
                const int foot = y0 + int(k * g.yTile[look + 2]);
                int undrawn = 0, first_x = -1, first_y = -1;
                for (int y = 0; y < H; ++y) {
                    if ((y0 > 0 && y <= y0) || y >= foot) continue;  // the plain boxes
                    const bool view_row = y >= view.top && y < view.bottom;
                    const int py = y - y0;
                    for (int x = 0; x < W; ++x) {
                        if (view_row && x >= view.left && x < view.right) {
                            x = view.right - 1;
                            continue;
                        }
                        const int px = x - x0;
                        if (px >= 0 && py >= 0 && px < mask->width && py < mask->height &&
                            opaque[size_t(py) * width + size_t(px)])
                            continue;
                        if (undrawn++ == 0) first_x = x, first_y = y;
                    }
                }
                EXPECT_EQ(undrawn, 0) << name << " at " << W << "x" << H << " swayed " << swayX << "," << swayY
                                      << ": first at " << first_x << "," << first_y;
            }
        }
    }
    EXPECT_EQ(warnings(), "");
}

// A slider's pictures fit the bar the menus build: its track is a plate for the label (a line of
// the generated menu font) over a groove that holds both arrows and the thumb at every value.
TEST(SliderPictures, TheTrackHoldsTheLabelAndEveryPartOfTheBar) {
    select_texture_format(1, 0);  // the sheet read as the 8-bit game reads it
    const std::vector<uint8_t> fontFile = worldgen::font_file(1, worldgen::Palette());
    ByteReader fontBytes(fontFile.data(), fontFile.size());
    const std::unique_ptr<ibFont> font = font_read_sheet(fontBytes);
    ASSERT_NE(font, nullptr);
    // The widgets read both globals: put them back however the test ends.
    struct Restore {
        itPaint* paint;
        ibFont* font = it_state().font;
        ~Restore() {
            it_state().font = font;
            it_set_paint(paint);
        }
    } restore{it_set_paint(&display_widget_paint())};
    it_state().font = font.get();
    std::map<std::string, const worldgen::MenuMask*> named;
    const std::vector<worldgen::MenuMask> masks = worldgen::paint_race_menu_masks("msk");
    for (const worldgen::MenuMask& m : masks) named[m.name] = &m;
    for (int16_t value : {int16_t(0), int16_t(50), int16_t(100)}) {
        const std::unique_ptr<itScrollBar> bar(make_scroll_bar("LEVEL", &value, -1));
        for (const char* track : {"msk\\scrb0.msk", "msk\\scrb1.msk"}) {
            ASSERT_TRUE(named.count(track)) << track;
            const worldgen::Picture& t = named[track]->picture;
            EXPECT_GE(t.height(), bar->y1 - bar->y0) << track;
            struct Part {
                int id;
                const char* picture;
            } parts[] = {{itScrollBar::kNearArrow, "msk\\scrl0.msk"}, {itScrollBar::kThumb, "msk\\scrc0.msk"},
                         {itScrollBar::kFarArrow, "msk\\scrr0.msk"}};
            bar->place_thumb();
            for (const Part& p : parts) {
                const itItem* item = bar->part(p.id);
                ASSERT_NE(item, nullptr);
                ASSERT_TRUE(named.count(p.picture)) << p.picture;
                const worldgen::Picture& piece = named[p.picture]->picture;
                SCOPED_TRACE(std::string(p.picture) + " at value " + std::to_string(value));
                EXPECT_GE(item->y0, it_font_height(font.get()) + 1);  // under the label's line
                EXPECT_LE(item->x0 + piece.width(), t.width());
                EXPECT_LE(item->y0 + piece.height(), t.height());
            }
        }
    }
}
