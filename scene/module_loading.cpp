// The three ways a module is made and the preparation of a loaded module for drawing.
#include "scene/module_loading.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/diagnostics.h"
#include "display/device.h"
#include "display/mask.h"
#include "display/material.h"
#include "platform/file.h"
#include "scene/face_geometry.h"
#include "scene/node_object.h"
#include "scene/segment.h"
#include "scene/formats/readers.h"
#include "scene/names.h"
#include "scene/overlay.h"
#include "scene/resource_description.h"

namespace {

// Each loader installs the deferred readers, gets a module, opens an owner scope so that names
// registered meanwhile belong to that module, and then reads the files. load_b3d reads the scene
// first, since the description and overlays add to the same module, and prepares device data last,
// when materials have their textures. Modules kept in a ModuleList are owned by it, and the
// pointers returned for them only borrow. Images and masks whose data was not read at load time
// are fetched later through the small read functions.
constexpr size_t kPathSize = 128;

// directory + name in the game's 128-byte path; ".\" contributes nothing.
std::string build_path(const char* directory, const char* name) {
    const char* dir = (directory && std::strcmp(directory, ".\\") != 0) ? directory : "";
    // The extra 1 leaves room for a terminating zero, and the test is "at least", so the longest
    // path accepted is 126 characters. The directory may be null, the name may not.
    if (std::strlen(dir) + std::strlen(name) + 1 >= kPathSize) internal_error("The path is too long.");
    return std::string(dir) + name;
}

// Replaces what follows the last dot: "city.res" with "ovl" becomes "city.ovl". A path without a
// dot is left as it is.
void with_extension(std::string& path, const char* ext) {
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) path = path.substr(0, dot + 1) + ext;
}

// Form 3 gives 0 in any case, form 2 gives 0 only with direct3d, and every other form gives 1,
// including the 0 of a description that failed.
int overlay_mode(int form, const ModuleLoadOptions& options) {
    return (form == 3 || (form == 2 && options.direct3d)) ? 0 : 1;
}

void background_texture(vrModule& module, const ModuleLoadOptions& options) {
    if (!module.backgrounds.empty() && module.backgrounds[0] && (options.renderFlags & RENDER_BACKGROUND_TEXTURE))
        create_texture(*module.backgrounds[0], 0);
}

void memory_check() {
    // The block is only a trial and is freed on return. The nothrow form makes a shortage arrive
    // as null, so it is reported here instead of being thrown.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[50000]);
    if (!block) internal_error("Not enough memory\n");
}

void start_sound(const ModuleLoadOptions& options) {
    if (options.soundEnabled && options.startSound) options.startSound();
}

int read_image_at(ibImage& image, ResourceHandle file, int32_t position) {
    auto* resources = static_cast<const ResourceFile*>(file);
    if (!resources) return 0;
    // Pixels are allocated on the first read and reused by later ones.
    if (!image.pixels && !image.allocate_pixels()) return 0;
    ByteReader in = resources->reader();
    // The call below takes no offset, so the position is handed over in the image itself.
    image.filePosition = position;
    return txr_read_pixels(image, in);
}

int read_image_by_name(ibImage& image, const char* name) {
    if (!image.pixels && !image.allocate_pixels()) return 0;
    return txr_load_pixels(image, name);
}

int read_mask_at(ibMask& mask, int32_t position) {
    auto* resources = static_cast<const ResourceFile*>(mask.resourceFile);
    if (!resources) return 0;
    // The buffer is sized from dataSize, which must therefore be known before the rows are read.
    if (!mask.pixels && !mask.allocate_data(mask.dataSize)) return 0;
    ByteReader in = resources->reader();
    return mask_read_data(mask, in, size_t(position));
}

int read_mask_by_name(ibMask& mask, const char* name) {
    if (!mask.pixels && !mask.allocate_data(mask.dataSize)) return 0;
    return mask_load_data(mask, name);
}

// The module's loaded 8-bit masks recoded for the screen (nothing at 8 bits): every load that
// reads masks does this, or a 16-bit screen draws none of them. A mask not loaded may have rows
// that nobody has walked (a mapped one, or one in the overlays' memory): its cluster recodes it
// when it pages it in.
void convert_masks(vrModule& module) {
    for (auto& mask : module.masks)
        if (mask && (mask->flags & kMaskLoaded)) module.convertMaskForScreen(*mask);
}

}  // namespace

// The palette from the options comes first, then the module's first one; with neither, the meshes
// are built with a null palette. Segments also need the material table, while the object nodes
// only build vertices.
void prepare_device_geometry(vrModule& module, const ModuleLoadOptions& options) {
    const ibPalette* palette = options.palette;
    if (!palette && !module.palettes.empty()) palette = module.palettes[0].get();
    const ibMaterial* materials = module.materials.get();
    // currentObject is shared state, so the walk starts from a fresh one, and it is reset again
    // afterwards so that nothing of the last object carries over.
    currentObject = vrCurrentObject();
    module.forEachRoot([&](vrNode* n) {
        switch (n->nodeType()) {
        case NT_SEGMENT:
            static_cast<vrNodeSegment*>(n)->buildDeviceMesh(materials, module.materialCount, palette,
                                                            options.deviceLighting);
            break;
        case NT_OBJECT:
            static_cast<vrNodeObject*>(n)->buildDeviceVertices(true, options.deviceLighting);
            break;
        case NT_STOBJECT:
            static_cast<vrNodeStObject*>(n)->buildDeviceVertices(true, options.deviceLighting);
            break;
        default:
            break;
        }
        return 0;
    });
    currentObject = vrCurrentObject();
}


// Must run after the resource description has given the materials their textures, and after
// convert_masks, because mask surfaces are made from the recoded rows.
void prepare_device_textures(vrModule& module) {
    for (int32_t i = 0; i < module.materialCount; ++i) {
        ibMaterial& material = module.materials[size_t(i)];
        if (!(material.flags & kMatTextured) || !material.texture) continue;
        ibImage& texture = *material.texture;
        // This flag belongs to the image, so it also holds for other materials that share the
        // texture. It is set before the device texture is made.
        if (material.flags & kMatNoTile) texture.flags |= 0x100;
        // The 4444 format has four bits of alpha, so a material using such an image is drawn as
        // transparent whatever its line said.
        if (texture.format == kFormat4444) material.flags |= kMatTransparent;
        // Only images with their pixels in memory and not yet marked as textures are uploaded
        // here.
        if ((texture.flags & kImageLoaded) && !(texture.flags & kImageTexture)) {
            if (!create_texture(texture, (texture.flags & kImageDirectRead) ? 1 : 0))
                warn_log_count(material.name, int64_t(i));
        }
        // An image still waiting for its pixels may lack a device texture at this point, but for a
        // loaded one that is fatal. A failed creation above is thus first logged and then stops
        // here.
        if (!texture.texture && (texture.flags & kImageLoaded)) {
            char text[64];
            std::snprintf(text, sizeof text, "%s img ddsf==NULL", material.name);
            internal_error(text);
        }
    }
    for (auto& mask : module.masks) {
        if (mask && (mask->flags & kMaskLoaded)) create_mask_surface(*mask);
    }
}

void install_deferred_readers() {
    static std::once_flag once;
    // Loads can be repeated or come from several threads; the readers are installed once, and a
    // second caller waits until that is done.
    std::call_once(once, [] {
        install_node_walker();
        ImageReaders images;
        images.load_by_name = read_image_by_name;
        images.read_at = read_image_at;
        set_image_readers(images);
        MaskReaders masks;
        masks.load_by_name = read_mask_by_name;
        masks.read_at = read_mask_at;
        set_mask_readers(masks);
    });
}

// Adds a module to the list without removing the others. A missing or bad scene file is a fatal
// error, not a null result.
vrModule* load_b3d(ModuleList& modules, const char* directory, const char* sceneFile,
                   const char* description, const ModuleLoadOptions& options) {
    install_deferred_readers();
    const std::string file = sceneFile ? sceneFile : "";
    // Five characters are the least that leave a name once the four of ".b3d" are cut off: "a.b3d"
    // gives the module name "a".
    if (file.size() < 5) internal_error("Incorrect b3d file name");
    auto owned = std::make_unique<vrModule>(file.substr(0, file.size() - 4).c_str());
    vrModule* module = owned.get();
    // A new module goes in second place, so the module at the front stays there. The raw pointer
    // taken above remains valid because only the owning pointer moves.
    if (modules.empty()) modules.push_back(std::move(owned));
    else modules.insert(modules.begin() + 1, std::move(owned));

    const std::string path = build_path(directory, file.c_str());
    // Mapped, not read: the scene file is read once from start to end and megabytes long, and a
    // copy of it cost the first load more than the reading itself.
    platform::MappedFile bytes;
    if (!bytes.open(path.c_str())) internal_error(path.c_str(), " is not found");
    if (options.progress) options.progress();
    SceneOwnerScope owner(module);
    // The load state is shared by all loads, so the lighting choice and the current vertex array
    // are set anew before the first block is read.
    sceneLoadState().deviceLighting = options.deviceLighting;
    sceneLoadState().current = vrVertexArray();
    ByteReader in(bytes.data(), bytes.size());
    // Named, so that a player (or whoever mends the world) knows which of a route's many parts it is.
    if (!module->loadB3d(in)) FatalErrorf("The scene file \"%s\" is bad", printable_name(path.c_str()).c_str());
    // Unmaps the file, after which the reader above must not be used any more.
    bytes.close();

    // Without a description the scene's own path is used, and the overlay name is derived from
    // whichever path was chosen.
    std::string descriptionPath = description ? build_path(directory, description) : path;
    module->progressHook = options.progress;
    start_sound(options);
    const int form = load_resource_description(*module, directory, descriptionPath);

    std::string overlayPath = descriptionPath;
    with_extension(overlayPath, "ovl");
    module->overlays = std::make_unique<OverlaySystem>(module);
    module->overlays->soundStarted = options.soundEnabled;
    overlay_read(*module->overlays, overlayPath.c_str(), module, overlay_mode(form, options));
    background_texture(*module, options);

    for (int32_t i = 0; i < module->materialCount; ++i) {
        ibMaterial& material = module->materials[size_t(i)];
        if (!material.texture) continue;
        if (material.flags & 0x2) material.texture->flags |= 0x8;
        // Bit 0x8 takes precedence: a texture that already has it does not get 0x40. Materials are
        // taken in table order, so an earlier one can decide this for a later one.
        if ((material.flags & 0x40) && !(material.texture->flags & 0x8)) material.texture->flags |= 0x40;
    }
    // Comes before the device textures, which make surfaces from the loaded masks.
    convert_masks(*module);
    if (options.direct3d) {
        prepare_device_geometry(*module, options);
        if (options.uploadTextures) prepare_device_textures(*module);
    }
    memory_check();
    return module;
}

// Replaces every module in the list with one that has resources but no scene. If the description
// cannot be read, the list is left empty and null is returned.
vrModule* load_res_module(ModuleList& modules, const char* directory, const char* description,
                          const ModuleLoadOptions& options) {
    install_deferred_readers();
    // The old modules are destroyed before the new one is made, so pointers into them are no
    // longer valid from here on.
    modules.clear();
    modules.push_back(std::make_unique<vrModule>());
    vrModule* module = modules.front().get();
    std::string path = build_path(directory, description ? description : "");
    if (options.progress) options.progress();
    start_sound(options);
    module->progressHook = options.progress;
    SceneOwnerScope owner(module);
    const int form = load_resource_description(*module, directory, path);
    if (!form) {
        modules.clear();
        return nullptr;
    }
    std::string overlayPath = path;
    with_extension(overlayPath, "ovl");
    module->overlays = std::make_unique<OverlaySystem>(module);
    module->overlays->soundStarted = options.soundEnabled;
    overlay_read(*module->overlays, overlayPath.c_str(), module, overlay_mode(form, options));
    background_texture(*module, options);
    convert_masks(*module);
    memory_check();
    return module;
}

// Builds a module without any files: empty tables of the given sizes, one space node and a viewer
// looking from it. As in load_res_module, the list's former modules are destroyed.
vrModule* make_code_module(ModuleList& modules, int paletteCount, int materials, int textures,
                           int backgrounds, int masks, int sampleSlots, int sounds,
                           const ModuleLoadOptions& options) {
    start_sound(options);
    std::unique_ptr<ibPalette> palette;
    if (paletteCount < 1) {
        // The colours are set before the tables, because the opacity, intensity and fog tables are
        // worked out from them.
        palette = std::make_unique<ibPalette>();
        palette->set_grey_ramp();
        palette->set_base_colours();
        palette->build_opacity_tables(4, 8);  // the eight base colours blended at four levels
        palette->build_intensity_tables(32);
        palette->build_fog_tables(32, 4);
        // One slot is declared for the palette just built, which addPalette fills once the module
        // exists.
        paletteCount = 1;
    }
    modules.clear();
    modules.push_back(std::make_unique<vrModule>(paletteCount, materials, textures, backgrounds, masks,
                                                 sampleSlots, sounds));
    vrModule* module = modules.front().get();
    if (const char* unresolved = scene_resolve()) internal_error(unresolved);
    // A plain new is enough because addRoot hands the node to the module, whose destructor deletes
    // both root lists.
    auto* space = new vrNodeSpace("r_obs");
    T_Matrix::translation(space->local, T_Vector(0.0f, -10.0f, 0.0f));
    module->addRoot(space);
    auto viewer = std::make_unique<vrViewer>();
    viewer->firstObject = space;
    module->viewers.push_back(std::move(viewer));
    {
        // Under the module, so that the name goes with it and never outlives the node.
        SceneOwnerScope owner(module);
        scene_register_node("r_obs", space);
    }
    // When the caller asked for one or more palettes, the slots stay empty for the caller to fill.
    if (palette) module->addPalette(std::move(palette));
    return module;
}

// The module is in no list and belongs to the caller. It gets no overlays, and null means that the
// description could not be read.
std::unique_ptr<vrModule> load_resources_only(const char* directory, const char* description) {
    install_deferred_readers();
    std::string path = build_path(directory, description ? description : "");
    auto module = std::make_unique<vrModule>();
    SceneOwnerScope owner(module.get());
    if (!load_resource_description(*module, directory, path)) return nullptr;
    convert_masks(*module);
    return module;
}

// For "city" this gives ".\", "city.b3d" and "city.res"; build_path later drops the ".\" again.
// The part must not be null.
void moduleFileNames(const char* part, std::string& directory, std::string& sceneFile, std::string& description) {
    directory = ".\\";
    sceneFile = std::string(part) + ".b3d";
    description = std::string(part) + ".res";
}

T_Matrix& matrix_from_pose(T_Matrix& out, double x, double y, double z, double a, double b, double c) {
    T_Matrix ry, rx, rz, t;
    T_Matrix::rotation_y(ry, float(c));
    T_Matrix::rotation_x(rx, float(-b));
    T_Matrix::rotation_z(rz, float(a));
    T_Matrix::translation(t, T_Vector(float(x), float(y), float(z)));
    // Matrix products depend on their order, so these factors cannot be rearranged: c turns about
    // y, b with its sign reversed about x, a about z, and the translation stands last.
    out = ry * rx * rz * t;
    return out;
}
