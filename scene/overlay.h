// Overlays: a module's deferred resources grouped in clusters and paged in and out by room.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/element.h"

class vrEnvironment;
class vrRenderContext;
struct ViewerView;

struct vrModule;
class vrNode;
class vrRenderContext;
struct ibImage;
struct ibMask;
struct SoundSample;

// Item states.
constexpr uint32_t OVL_RESIDENT = 0x1;
constexpr uint32_t OVL_TEXTURES = 0x2;

class OverlayItem : public Element {
public:
    OverlayItem(vrModule* module, const char* name, int capacity);
    ~OverlayItem() override = default;

    virtual int addChild(OverlayItem* child);
    virtual void map(uint8_t* memory);
    virtual void childLoaded(OverlayItem* child);
    virtual void childTexturesCreated(int flag);
    virtual int unload();
    virtual int load();
    virtual int releaseTextures();
    virtual int createTextures();

    bool resident() const { return state & OVL_RESIDENT; }

    vrModule* module;
    size_t size = 0;
    uint32_t state = 0;
    int capacity;
    std::vector<OverlayItem*> children;  // owned by the overlay system
    std::string name;
    OverlayItem* parent = nullptr;
};

class Cluster : public OverlayItem {
public:
    Cluster(vrModule* module, const char* name, int children, int images, int masks, int sounds);

    int addChild(OverlayItem* child) override;
    void map(uint8_t* memory) override;
    void childLoaded(OverlayItem* child) override;
    int unload() override;
    int load() override;
    int releaseTextures() override;
    int createTextures() override;

    std::vector<ibImage*> images;
    std::vector<ibMask*> masks;
    std::vector<SoundSample*> sounds;
};

class Overlay : public OverlayItem {
public:
    Overlay(vrModule* module, const char* name, int capacity) : OverlayItem(module, name, capacity) {}

    int addChild(OverlayItem* child) override;
    void map(uint8_t* memory) override;
    void childLoaded(OverlayItem* child) override;
    void childTexturesCreated(int flag) override;

    OverlayItem* current = nullptr;
    std::unique_ptr<uint8_t[]> memory;  // a root's block: one address while the system exists
};

class OverlayRoom : public Element {
public:
    vrNode* room = nullptr;
    uint32_t paletteMask = 0;
    OverlayItem* item = nullptr;
    int32_t background = 0;
};

class OverlaySystem {
public:
    explicit OverlaySystem(vrModule* module) : module(module) {}
    ~OverlaySystem();

    // The room's overlay record, or null for a room the description does not name.
    OverlayRoom* roomFor(const vrNode* room) const;
    // Makes the room's item resident (evicting its siblings) and narrows the palette request.
    int enterRoom(OverlayRoom* room);

    std::vector<Overlay*> roots;
    std::vector<Cluster*> clusters;
    std::vector<std::unique_ptr<OverlayRoom>> rooms;
    std::vector<std::unique_ptr<OverlayItem>> items;  // every cluster and overlay; owns them
    vrModule* module;
    uint32_t paletteRequest = 0xFFFFFFFFu;
    bool soundStarted = false;
};

// Fills the system from an overlay description; a null name or a missing file leaves it empty.
// Mode 1 allocates and maps the roots' memory blocks, mode 0 neither.
void overlay_read(OverlaySystem& system, const char* fileName, vrModule* module, int mode);
void overlay_allocate(OverlaySystem& system, int mode);
// Selects the palette that the rooms entered since the last call agree on; the new index or -1.
int applyRoomPalette(OverlaySystem& system);
// The environment applied to the context for the view, then the palette request of the module
// that holds the room drawn (the rooms entered since the last call) applied: the world pass's end.
void applyWithRoom(vrModule* holder, const ViewerView& view, const vrEnvironment& environment,
                   vrRenderContext* context);
// Moves the upper half of an item's children into a new overlay of the same size.
Overlay* overlay_split(OverlaySystem& system, OverlayItem& item);
