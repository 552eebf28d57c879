// Making modules: from a scene file, from a resource description alone, or in code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "scene/module.h"

struct ibPalette;

// What the application supplies to loading: its hooks and switches.
struct ModuleLoadOptions {
    ProgressHook progress = nullptr;
    bool soundEnabled = false;
    void (*startSound)() = nullptr;   // the sound library's start, when sound is enabled
    uint32_t renderFlags = 0;         // bit 11: the first background picture gets a device texture
    bool direct3d = false;            // a hardware device is in use
    bool deviceLighting = false;      // render option 0x40
    const ibPalette* palette = nullptr;  // the colours of the channel's first module (device vertices)
    bool uploadTextures = true;       // false on the loader thread: textures are made when the part is placed
};

// A channel's modules: the channel's own module first, then the world parts.
using ModuleList = std::vector<std::unique_ptr<vrModule>>;

constexpr uint32_t RENDER_BACKGROUND_TEXTURE = 1u << 11;

vrModule* load_b3d(ModuleList& modules, const char* directory, const char* sceneFile,
                   const char* description, const ModuleLoadOptions& options);
vrModule* load_res_module(ModuleList& modules, const char* directory, const char* description,
                          const ModuleLoadOptions& options);
vrModule* make_code_module(ModuleList& modules, int palettes, int materials, int textures, int backgrounds,
                           int masks, int sampleSlots, int sounds, const ModuleLoadOptions& options);
std::unique_ptr<vrModule> load_resources_only(const char* directory, const char* description);

// The file names of a world part: directory ".\", name + ".b3d", name + ".res".
void moduleFileNames(const char* part, std::string& directory, std::string& sceneFile, std::string& description);

// rotation_y(c) x rotation_x(-b) x rotation_z(a) x translation(x, y, z), angles in radians.
T_Matrix& matrix_from_pose(T_Matrix& out, double x, double y, double z, double a, double b, double c);

// Prepares what a device draws a loaded module from: every segment's faces and batch and every
// object's vertices (the walk reaches an object before its segments). Any thread.
void prepare_device_geometry(vrModule& module, const ModuleLoadOptions& options);

// Makes the device textures of a loaded module's textured materials and the surfaces of its
// masks (on the main thread, where the device lives).
void prepare_device_textures(vrModule& module);

// Connects the display's deferred images and masks to the scene's readers (done by the loaders).
void install_deferred_readers();
