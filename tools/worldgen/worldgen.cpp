// The default world: every file the game reads, written deterministically from a seed.
#include "tools/worldgen/worldgen.h"

#include <tuple>

#include "tools/worldgen/bitmap_file.h"
#include "tools/worldgen/config_files.h"
#include "tools/worldgen/font_file.h"
#include "tools/worldgen/glare_nodes.h"
#include "tools/worldgen/mask_file.h"
#include "tools/worldgen/output.h"
#include "tools/worldgen/palette.h"
#include "tools/worldgen/places.h"
#include "tools/worldgen/resource_file.h"
#include "tools/worldgen/route.h"
#include "tools/worldgen/scene_file.h"
#include "tools/worldgen/sounds.h"
#include "tools/worldgen/sprites.h"
#include "tools/worldgen/texture_file.h"
#include "tools/worldgen/textures.h"
#include "tools/worldgen/trash_boxes.h"
#include "tools/worldgen/truck_model.h"
#include "tools/worldgen/wave_file.h"

namespace worldgen {

namespace {

enum class Depth { k8, k16 };

std::vector<uint8_t> texture(const Picture& p, const Palette& palette, Depth depth) {
    return depth == Depth::k8 ? texture_file_8bit(p, palette) : texture_file_16bit(p);
}

// The route's resource description: the common palette, the textures, the sky, the race's
// sounds and the material parameters, every file packed inside.
std::vector<uint8_t> circuit_resources(const Palette& palette, const std::vector<NamedPicture>& textures,
                                       const Picture& sky, const std::vector<NamedSound>& sounds, Depth depth) {
    ResourceFile res;
    res.section("PALETTEFILES", {{files::kPalette, palette_file(palette)}}, true);
    std::vector<ResourceItem> items;
    for (const NamedPicture& t : textures) items.push_back({t.name, texture(t.picture, palette, depth)});
    res.section("TEXTUREFILES", std::move(items), true);
    res.section("BACKFILES", {{"sky.txr", texture(sky, palette, depth)}}, true);
    // Masks stay 8-bit in both depths; the game converts them for a 16-bit screen.
    std::vector<ResourceItem> masks;
    std::vector<TreeSilhouette> pictures = paint_tree_silhouettes();
    pictures.push_back(paint_flare());
    for (const TreeSilhouette& t : pictures) masks.push_back({t.file, mask_file(t.picture, t.covered, palette)});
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
    if (variant.hardware)
        for (Block& b : glare_nodes()) scene.add_root(std::move(b));
    for (Block& b : dashboard_blocks()) scene.add_root(std::move(b));
}

}  // namespace

GeneratedWorld generate_world(const std::filesystem::path& folder, uint64_t seed) {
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

    ResourceFile load;
    load.section("PALETTEFILES", {{files::kPalette, palette_file(palette)}}, true);
    load.section("TEXTUREFILES",
                 {{"screen1.txr", texture_file_8bit(paint_loading_screen(seed, 0), palette)},
                  {"screen2.txr", texture_file_8bit(paint_loading_screen(seed, 1), palette)}},
                 true);
    put(files::kLoadScreens, load.bytes());
    put(files::kTitleRussian, bitmap_file(paint_title(seed, false)));
    put(files::kTitleEnglish, bitmap_file(paint_title(seed, true)));

    std::vector<std::string> material_names;
    for (const MaterialDef& m : world_materials()) material_names.push_back(m.name);
    const std::vector<NamedPicture> textures = paint_world_textures(seed);
    const Picture sky = paint_sky(seed);
    const std::vector<NamedSound> sounds = synthesise_race_sounds(seed);
    const std::vector<uint8_t> res8 = circuit_resources(palette, textures, sky, sounds, Depth::k8);
    const std::vector<uint8_t> res16 = circuit_resources(palette, textures, sky, sounds, Depth::k16);

    // Each texture depth has its scene file, and the world parts it leads into, each with a
    // copy of the route's resources in that depth. The 8-bit file's rooms have the software
    // renderer's names; the other file's the hardware names, and the nodes only hardware
    // rendering looks for.
    const Route circuit(circuit_plan(), seed);
    for (const auto& [scene_file, res_file, variant, res] :
         {std::tuple{files::kCircuitScene, files::kCircuitResources, SceneVariant{"circ", false}, &res8},
          std::tuple{files::kCircuitScene16, files::kCircuitResources16, SceneVariant{"circ2", true}, &res16}}) {
        SceneFile scene(material_names);
        std::vector<WorldPart> parts;
        circuit.emit(scene, variant, &parts);
        add_shared_nodes(scene, trucks, variant);
        put(scene_file, scene.bytes());
        put(res_file, *res);
        for (const WorldPart& part : parts) {
            // The module name is the part's path from the game's folder, "\\" between folders.
            std::string path = part.module;
            for (char& c : path)
                if (c == '\\') c = '/';
            put(path + ".b3d", part.scene.bytes());
            put(path + ".res", *res);
        }
    }
    put(files::kCircuitResourcesAccel, res16);
    return world;
}

}  // namespace worldgen
