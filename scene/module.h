// A loaded module (vrModule): a scene's root nodes with the resources it draws and plays with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/image.h"
#include "display/mask.h"
#include "display/material.h"
#include "display/palette.h"
#include "engine/element.h"
#include "scene/formats/data_file.h"
#include "scene/node.h"
#include "scene/sound_sample.h"
#include "scene/viewer.h"

class ByteReader;
class vrRenderContext;
class OverlaySystem;

// Bit 0 of a module's flags: the resource file is memory-mapped.
constexpr uint32_t MODULE_MAPPED = 0x1;

using ProgressHook = void (*)();

struct vrModule : public Element {
public:
    vrModule();
    explicit vrModule(const char* name);
    vrModule(int palettes, int materials, int textures, int backgrounds, int masks, int sampleSlots,
             int sounds);
    ~vrModule() override;
    vrModule(const vrModule&) = delete;
    vrModule& operator=(const vrModule&) = delete;

    // Reads a scene file; 1 on success, 0 when the file is bad.
    int loadB3d(ByteReader& in);
    // Reads the resource description; the problem text, or empty when it was read completely.
    std::string loadResources(const char* directory, ByteReader& in, int form, const char* path);

    void addRoot(vrNode* node);
    int addPalette(std::unique_ptr<ibPalette> palette);
    int addMaterial(const ibMaterial& material);
    int indexOf(const ibMask* mask) const;
    void forEachRoot(const vrVisitCallback& callback);
    // Runs the callback on every room among the top-level nodes (linking each room's road paths).
    void forEachRoom(const vrVisitCallback& callback);
    bool checkParentLinks(vrNode* node) const;
    vrNode* findObject(const char* name);

    int32_t materialFill = 0;
    int32_t paletteFill = 0;
    std::unique_ptr<ResourceFile> resources;  // the packed file (.res read whole, .rmp mapped)
    ProgressHook progressHook = nullptr;
    std::string name;
    vrNode* roots = nullptr;
    vrNode* spaceRoots = nullptr;
    int32_t materialCount = 0;
    std::unique_ptr<ibMaterial[]> materials;
    std::vector<std::unique_ptr<ibImage>> textures;
    std::vector<std::unique_ptr<ibImage>> backgrounds;
    std::vector<std::unique_ptr<ibPalette>> palettes;
    std::vector<std::unique_ptr<ibMask>> masks;
    std::vector<std::unique_ptr<SoundSample>> samples;  // the sample slots of SOUNDFILES
    std::vector<std::unique_ptr<SoundVoice>> sounds;    // the named sounds of SOUNDS
    int32_t soundBase = -1;  // the sound library's table entry of sample 0, -1 while it has none
    std::vector<std::unique_ptr<vrViewer>> viewers;     // the first is the module's viewer
    std::vector<std::string> effectNames;
    std::vector<std::unique_ptr<std::string>> effectParameters;
    std::unique_ptr<OverlaySystem> overlays;
    uint32_t frameCounter = 0;
    uint32_t flags = 0;
    int32_t currentPalette = 0;

    vrViewer* viewer() const { return viewers.empty() ? nullptr : viewers.front().get(); }

    // Makes this module's tables the ones a render context draws with.
    void attachToContext(vrRenderContext& context);
    // Recodes a loaded 8-bit mask of this module for the screen with the module's first palette
    // (nothing at 8 bits or without a palette): a 16- or 32-bit screen draws no 8-bit mask.
    void convertMaskForScreen(ibMask& mask) const;
};
