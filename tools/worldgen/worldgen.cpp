// The default world: every file the game reads, written deterministically from a seed.
#include "tools/worldgen/worldgen.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "tools/worldgen/formats/bitmap_file.h"
#include "tools/worldgen/config_files.h"
#include "tools/worldgen/formats/font_file.h"
#include "tools/worldgen/pictures/race_menu_pictures.h"
#include "tools/worldgen/routes/glare_nodes.h"
#include "tools/worldgen/formats/mask_file.h"
#include "tools/worldgen/media/media.h"
#include "tools/worldgen/pictures/menu_pictures.h"
#include "tools/worldgen/formats/output.h"
#include "tools/worldgen/trucks/overlays.h"
#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/pictures/race_pictures.h"
#include "tools/worldgen/formats/resource_file.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/formats/scene_file.h"
#include "tools/worldgen/media/sounds.h"
#include "tools/worldgen/textures/sprites.h"
#include "tools/worldgen/formats/texture_file.h"
#include "tools/worldgen/textures/textures.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_model.h"
#include "tools/worldgen/media/wave_file.h"
#include "tools/worldgen/routes/world_objects.h"

namespace worldgen {

namespace {

enum class Depth { k8, k16 };

std::vector<uint8_t> texture(const Picture& p, const Palette& palette, Depth depth, int last = 255) {
    return depth == Depth::k8 ? texture_file_8bit(p, palette, true, last) : texture_file_16bit(p);
}

// A route's resource description: the common palette, the textures, the skies, the scene's
// masks and the race's pictures (none in a world part's: the race finds them in the route's
// own), the race's sounds and the material parameters, every file packed inside. The skies are
// the six sky cases the race selects: the day's (0), the second sky of hardware rendering (1)
// and of software rendering and its TV monitor (4, 5), and two more the race leaves unused (2, 3).
std::vector<uint8_t> route_resources(const Palette& palette, const std::vector<NamedPicture>& textures,
                                     const Picture& sky, const Picture& second_sky,
                                     const std::vector<NamedSound>& sounds, const std::vector<ResourceItem>& race_masks,
                                     Depth depth, bool night, bool part, bool town) {
    ResourceFile res;
    // The windscreen's effects, started where the scene has glass to draw them on (the race's
    // cab view in rain or at night): the rain's drops and wipers everywhere, the city's light on
    // the glass by night. The four words of the light's line are not read.
    if (!part) {
        std::vector<ResourceItem> effects{{"drops 50 Wiper WiperSpace", {}}};
        if (night) effects.push_back({"lightonglass 0 0 0 0", {}});
        res.section("EFFECTS", std::move(effects), false);
    }
    res.section("PALETTEFILES", {{files::kPalette, palette_file(palette)}}, true);
    std::vector<ResourceItem> items;
    // The town's name-board sheets wait for the language cluster that holds them.
    for (const NamedPicture& t : textures)
        items.push_back({town && is_town_sign_sheet(t.name) ? t.name + " noload" : t.name, texture(t.picture, palette, depth)});
    for (const NamedPicture& t : paint_cab_boards()) items.push_back({t.name + " noload", texture(t.picture, palette, depth)});
    res.section("TEXTUREFILES", std::move(items), true);
    const std::vector<uint8_t> first = texture(sky, palette, depth, pal::kGlareWhitened),
                               second = texture(second_sky, palette, depth, pal::kGlareWhitened);
    res.section("BACKFILES",
                {{"sky0.txr", first}, {"sky1.txr", second}, {"sky2.txr", first}, {"sky3.txr", second},
                 {"sky4.txr", second}, {"sky5.txr", second}},
                true);
    // Masks stay 8-bit in both depths; the game converts them for a 16-bit screen.
    std::vector<ResourceItem> masks;
    std::vector<TreeSilhouette> pictures = paint_tree_silhouettes();
    pictures.push_back(paint_flare());
    for (const TreeSilhouette& t : pictures) masks.push_back({t.file, mask_file(t.picture, t.covered, palette)});
    // The race's own pictures after the scene's (whose materials number them from the first).
    masks.insert(masks.end(), race_masks.begin(), race_masks.end());
    res.section("MASKFILES", std::move(masks), true);
    // The race's sounds: the wave files, then the records the race looks up by name.
    std::vector<ResourceItem> waves, records;
    for (size_t i = 0; i < sounds.size(); ++i) {
        waves.push_back({sounds[i].file, wave_file(sounds[i].samples)});
        records.push_back({sounds[i].sound + " " + std::to_string(i + 1), {}});
    }
    res.section("SOUNDFILES", std::move(waves), true);
    res.section("SOUNDS", std::move(records), false);
    std::vector<ResourceItem> materials;
    for (const MaterialDef& m : world_materials()) materials.push_back({m.name + " " + m.parameters, {}});
    res.section("MATERIALS", std::move(materials), false);
    return res.bytes();
}

// What every scene holds besides its place: the nine truck models with their cabs, the loose
// cargo's models, the hardware renderer's sun and moon, and last the dashboard (so that a look-up
// of its keys by name finds its own, not a cab's).
void add_shared_nodes(SceneFile& scene, const std::vector<TruckModel>& trucks, const SceneVariant& variant) {
    for (const TruckModel& truck : trucks)
        for (Block& b : truck_model_blocks(truck)) scene.add_root(std::move(b));
    for (Block& b : trash_model_blocks()) scene.add_root(std::move(b));
    for (Block& b : world_object_model_blocks()) scene.add_root(std::move(b));
    if (variant.hardware)
        for (Block& b : glare_nodes()) scene.add_root(std::move(b));
    for (Block& b : dashboard_blocks()) scene.add_root(std::move(b));
}

}  // namespace

GeneratedWorld generate_world(const std::filesystem::path& folder, uint64_t seed,
                              const std::function<void()>& circuit_written) {
    Output out(folder);
    GeneratedWorld world;
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        out.write(name, bytes);
        world.files.push_back(name);
    };
    auto put_text = [&](const std::string& name, const std::string& text) {
        out.write_text(name, text);
        world.files.push_back(name);
    };

    const std::vector<TruckModel> trucks = truck_models();
    put_text(files::kIni, truck_ini_text());
    put_text(kTechFileName, tech_file_text(trucks));
    put_text(files::kNetTable, net_cfg_text());

    const Palette palette;
    put(files::kPalette, palette_file(palette));
    put(files::kMenuFont, font_file(1, palette));
    put(files::kLargeFont, font_file(2, palette));
    put(files::kDebugFont, glyph_font_file());

    ResourceFile load;
    load.section("PALETTEFILES", {{files::kPalette, palette_file(palette)}}, true);
    std::vector<ResourceItem> front_end{{"screen1.txr", texture_file_8bit(paint_loading_screen(seed, 0), palette)},
                                        {"screen2.txr", texture_file_8bit(paint_loading_screen(seed, 1), palette)}};
    for (const NamedPicture& b : paint_front_end_backgrounds(seed))
        front_end.push_back({b.name, texture_file_8bit(b.picture, palette)});
    load.section("TEXTUREFILES", std::move(front_end), true);
    auto add_masks = [&](std::vector<ResourceItem>& items, const std::vector<MenuMask>& masks) {
        for (const MenuMask& m : masks) items.push_back({m.name, mask_file(m.picture, m.covered, palette)});
    };
    // The menus inside a race, painted once for each picture set: load.res holds every set, a
    // scene's resources those of its depth (below), each with the notice box's background.
    const char* const kMenuSets[] = {"msk", "m15", "m16"};
    std::map<std::string, std::vector<ResourceItem>> race_menu_masks;
    for (const char* set : kMenuSets) add_masks(race_menu_masks[set], paint_race_menu_masks(set));
    const MenuMask notice = paint_notice_box();
    const ResourceItem notice_box{notice.name, mask_file(notice.picture, notice.covered, palette)};
    std::vector<ResourceItem> front_end_masks;
    add_masks(front_end_masks, paint_front_end_masks(seed));
    for (const char* set : kMenuSets)
        front_end_masks.insert(front_end_masks.end(), race_menu_masks[set].begin(), race_menu_masks[set].end());
    front_end_masks.push_back(notice_box);
    load.section("MASKFILES", std::move(front_end_masks), true);
    put(files::kLoadScreens, load.bytes());
    put(files::kTitleRussian, bitmap_file(paint_title(seed, false)));
    put(files::kTitleEnglish, bitmap_file(paint_title(seed, true)));

    std::vector<std::string> material_names;
    for (const MaterialDef& m : world_materials()) material_names.push_back(m.name);
    const std::vector<NamedPicture> textures = paint_world_textures(seed);
    const std::vector<NamedSound> sounds = synthesise_race_sounds(seed);
    std::vector<MakePanel> panels;
    for (const TruckModel& truck : trucks) panels.push_back({truck.names.panel_mask, truck.make.paint});
    const std::vector<ResourceItem> race_masks = race_mask_files(seed, palette, panels), no_masks;
    // The race's and the town's effects, audio and controls screens: their buttons, switches and
    // sliders come with the scene too (in the picture sets of its depth), for the front end's
    // pictures are gone once the town has been entered.
    std::map<Depth, std::vector<ResourceItem>> scene_masks;
    for (const auto& [depth, sets] : {std::pair{Depth::k8, std::vector<std::string>{"msk"}},
                                      std::pair{Depth::k16, std::vector<std::string>{"m15", "m16"}}}) {
        std::vector<ResourceItem>& masks = scene_masks[depth];
        masks = race_masks;
        for (const std::string& set : sets)
            masks.insert(masks.end(), race_menu_masks[set].begin(), race_menu_masks[set].end());
        masks.push_back(notice_box);
    }
    // The day's and the night's resources in each depth, for a route or a world part, made once
    // for every route that uses them.
    std::map<std::tuple<bool, Depth, bool, bool>, std::vector<uint8_t>> resources;
    auto resources_of = [&](bool night, Depth depth, bool part, bool town) -> const std::vector<uint8_t>& {
        auto& r = resources[{night, depth, part, town}];
        if (r.empty()) {
            const Picture sky = paint_sky(seed, night ? SkyKind::kNight : SkyKind::kClear);
            const Picture second = paint_sky(seed + 1, night ? SkyKind::kNight : SkyKind::kOvercast);
            r = route_resources(palette, textures, sky, second, sounds, part ? no_masks : scene_masks.at(depth), depth,
                                night, part, town);
        }
        return r;
    };

    // Each place, and the town between races, has a scene file for each texture depth, and the world parts it leads into, each
    // with a copy of the route's resources in that depth. The 8-bit file's rooms have the software
    // renderer's names; the other file's the hardware names, and the nodes only hardware
    // rendering looks for.
    // The circuit first: a race on it reads nothing written after it (the other places, the town,
    // the movies and the music), so that the demonstration can be recorded while they are made.
    std::vector<const Place*> every_place;
    for (const Place& place : places()) every_place.push_back(&place);
    std::stable_partition(every_place.begin(), every_place.end(),
                          [](const Place* p) { return p->plan == &circuit_plan; });
    every_place.push_back(&town_place());
    for (const Place* place_of : every_place) {
        const Place& place = *place_of;
        const Route route(place.plan(), seed);
        const std::string folder = route.plan().folder + "/";
        const bool night = route.plan().ambience.night;
        const bool town = place_of == &town_place();
        for (const auto& [variant, depth] : {std::pair{SceneVariant{place.scene, false}, Depth::k8},
                                             std::pair{SceneVariant{std::string(place.scene) + "2", true}, Depth::k16}}) {
            const std::vector<uint8_t>& res = resources_of(night, depth, false, town);
            SceneFile scene(material_names);
            std::vector<WorldPart> parts;
            route.emit(scene, variant, &parts);
            add_shared_nodes(scene, trucks, variant);
            put(folder + variant.module + ".b3d", scene.bytes());
            put(folder + variant.module + ".res", res);
            put_text(folder + variant.module + ".ovl", overlay_description(trucks, town));
            for (const WorldPart& part : parts) {
                // The module name is the part's path from the game's folder, "\\" between folders.
                std::string path = part.module;
                for (char& c : path)
                    if (c == '\\') c = '/';
                put(path + ".b3d", part.scene.bytes());
                put(path + ".res", resources_of(night, depth, true, false));
            }
        }
        // The accelerated renderer's description: the other renderers' one.
        put(folder + place.scene + "3.res", resources_of(night, Depth::k16, false, town));
        put_text(folder + place.scene + "3.ovl", overlay_description(trucks, town));
        if (place.plan == &circuit_plan && circuit_written) circuit_written();
    }
    write_media(seed, palette, put);
    return world;
}

}  // namespace worldgen
