// Overlay items, clusters and overlays: residency, memory slices and entering rooms.
#include "scene/overlay.h"

#include <algorithm>
#include <cstdio>

#include "display/image.h"
#include "display/mask.h"
#include "display/view_environment.h"
#include "engine/diagnostics.h"
#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/sound_modules.h"

// A null name is stored as an empty one, which marks an item that the description's lookups by
// name will not return.
OverlayItem::OverlayItem(vrModule* m, const char* n, int cap) : module(m), capacity(cap), name(n ? n : "") {}

// Refusing a child that has a parent keeps the items a tree. Code that moves a child must clear
// its parent first, as overlay_split does.
int OverlayItem::addChild(OverlayItem* child) {
    if (int(children.size()) >= capacity || child->parent) return 0;
    children.push_back(child);
    child->parent = this;
    return 1;
}

void OverlayItem::map(uint8_t*) {}

void OverlayItem::childLoaded(OverlayItem*) {
    // Passes itself on, not the child it was given, so that the parent receives one of its own
    // direct children to compare.
    if (parent) parent->childLoaded(this);
}

void OverlayItem::childTexturesCreated(int flag) {
    if (parent) parent->childTexturesCreated(flag);
}

// The return value tells the overrides whether anything changed, so they drop their resources once
// for each load.
int OverlayItem::unload() {
    if (!resident()) return 0;
    state &= ~OVL_RESIDENT;
    for (OverlayItem* child : children) child->unload();
    return 1;
}

int OverlayItem::load() {
    if (resident()) return 0;
    // Set before the children load, because each child reports back through childLoaded and a
    // cluster answers that by calling load again. The bit makes that second call return 0 and ends
    // the recursion.
    state |= OVL_RESIDENT;
    for (OverlayItem* child : children) child->load();
    if (parent) parent->childLoaded(this);
    return 1;
}

int OverlayItem::releaseTextures() {
    if (!(state & OVL_TEXTURES)) return 0;
    state &= ~OVL_TEXTURES;
    for (OverlayItem* child : children) child->releaseTextures();
    return 1;
}

int OverlayItem::createTextures() {
    if (state & OVL_TEXTURES) return 0;
    for (OverlayItem* child : children) child->createTextures();
    if (parent) parent->childTexturesCreated(1);
    // Set last on purpose. An overlay told of new textures releases those of its children, this
    // one included, and with the bit still clear the release returns 0 here and affects only the
    // siblings.
    state |= OVL_TEXTURES;
    return 1;
}

Cluster::Cluster(vrModule* m, const char* n, int childCount, int imageCount, int maskCount, int soundCount)
    : OverlayItem(m, n, childCount) {
    images.reserve(size_t(imageCount));
    masks.reserve(size_t(maskCount));
    sounds.reserve(size_t(soundCount));
}

int Cluster::addChild(OverlayItem* child) {
    if (!OverlayItem::addChild(child)) return 0;
    // Children lie one after another, so sizes add up: 100 and 60 need 160. The child's size is
    // read now, so it must be final before the child is added.
    size += child->size;
    return 1;
}

namespace {
[[noreturn]] void twice_mapped(const char* format, size_t index, const std::string& cluster) {
    char text[256];
    std::snprintf(text, sizeof text, format, int(index), cluster.c_str());
    internal_error(text);
}
}  // namespace

// Hands out consecutive slices of the block: images, masks, sounds, then children. With images of
// 64 and 32 bytes, a mask of 16 and a child of 100, they start at 0, 64, 96 and 112, and the end
// is 212. The advances must match the sums that made up size.
void Cluster::map(uint8_t* memory) {
    uint8_t* p = memory;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i]->set_pixels(p, nullptr, 0))
            twice_mapped("Twice mapped image.Image %d in cluster %s.", i, name);
        p += images[i]->data_size();
    }
    for (size_t i = 0; i < masks.size(); ++i) {
        if (!masks[i]->set_data(p, 0))
            twice_mapped("Twice mapped mask.Mask %d in cluster %s.", i, name);
        p += masks[i]->data_size();
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (!sound_modules().share_buffer(*sounds[i], p))
            twice_mapped("Twice mapped wav.Wav %d in cluster %s.", i, name);
        p += sounds[i]->dataSize;
    }
    for (OverlayItem* child : children) {
        child->map(p);
        p += child->size;
    }
    // Using less than size passes; going past it means size was not built from the same parts.
    if (p > memory + size) internal_error("Incorrect attach.");
}

// Loading any child brings in the whole cluster. If the cluster is already resident, load returns
// 0 and nothing repeats.
void Cluster::childLoaded(OverlayItem*) { load(); }

int Cluster::unload() {
    if (!OverlayItem::unload()) return 0;
    for (ibImage* image : images) image->unload();
    for (ibMask* mask : masks) mask->unload();
    for (SoundSample* sound : sounds) sound_modules().drop(*sound);
    return 1;
}

int Cluster::load() {
    // This must come before the reads: it reports to the parent, and an overlay there unloads the
    // previous alternative, whose data occupies the same memory.
    if (!OverlayItem::load()) return 0;
    // The current data file is shared state, so it is switched to this module's file for the reads
    // and put back afterwards.
    const ResourceFile* previous = current_data_file();
    if (module && module->resources) set_current_data_file(module->resources.get());
    // The module's progress hook is told of each resource read.
    auto progress = [this] {
        if (module && module->progressHook) module->progressHook();
    };
    for (ibImage* image : images) {
        image->load_deferred();
        progress();
    }
    // Masks paged in are recoded for the screen as a module's masks are when it loads.
    for (ibMask* mask : masks) {
        mask->load_deferred();
        if (module && (mask->flags & kMaskLoaded)) module->convertMaskForScreen(*mask);
        progress();
    }
    for (SoundSample* sound : sounds) {
        sound_modules().fetch(*sound);
        progress();
    }
    set_current_data_file(previous);
    return 1;
}

int Cluster::releaseTextures() {
    if (!OverlayItem::releaseTextures()) return 0;
    for (ibImage* image : images) release_texture(*image);
    return 1;
}

int Cluster::createTextures() {
    if (!OverlayItem::createTextures()) return 0;
    for (ibImage* image : images) create_texture(*image, 1);
    return 1;
}

int Overlay::addChild(OverlayItem* child) {
    if (!OverlayItem::addChild(child)) return 0;
    // Children are alternatives for the same bytes, so the largest decides: 100 and 60 need 100.
    size = std::max(size, child->size);
    return 1;
}

// Every child gets the same start address, so only the resident one's data is meaningful.
void Overlay::map(uint8_t* at) {
    for (OverlayItem* child : children) child->map(at);
}

void Overlay::childLoaded(OverlayItem* child) {
    // The alternatives share one region: the one resident before is evicted first.
    if (current && current != child) current->unload();
    current = child;
    // Set before the parent is told: a parent cluster loads all its children in answer, and
    // without the bit this overlay would load every alternative in turn.
    state |= OVL_RESIDENT;
    if (parent) parent->childLoaded(this);
}

void Overlay::childTexturesCreated(int flag) {
    // The child that reports has not set its texture bit yet, so it keeps its textures while its
    // siblings lose theirs.
    for (OverlayItem* child : children) child->releaseTextures();
    state |= OVL_TEXTURES;
    if (parent) parent->childTexturesCreated(flag);
}

OverlaySystem::~OverlaySystem() {
    for (Overlay* root : roots) {
        // Items are still alive here, since the members that own them are destroyed after this
        // body.
        if (root->parent) internal_error("Root OVL used as child");
    }
}

OverlayRoom* OverlaySystem::roomFor(const vrNode* room) const {
    for (const auto& r : rooms) {
        if (r->room == room) return r.get();
    }
    return nullptr;
}

int OverlaySystem::enterRoom(OverlayRoom* room) {
    if (!room) return 0;
    // Keeps the palettes that all entered rooms accept: masks 0110 and 0011 leave 0010, which is
    // palette 1. A room with an empty mask clears the request, and the palette then stays as it
    // is.
    paletteRequest &= room->paletteMask;
    if (room->item) room->item->load();
    return 1;
}

int applyRoomPalette(OverlaySystem& system) {
    if (system.rooms.empty()) return -1;
    const uint32_t request = system.paletteRequest;
    // Reset before the exits below, so that a request which cannot be met does not narrow the next
    // pass.
    system.paletteRequest = 0xFFFFFFFFu;
    if (!request) return -1;
    // The lowest set bit wins: 1100 gives palette 2. The search ends because a zero request has
    // already returned.
    int index = 0;
    while (!(request & (1u << index))) ++index;
    vrModule* module = system.module;
    if (!module || index == module->currentPalette || size_t(index) >= module->palettes.size()) return -1;
    module->currentPalette = index;
    if (module->palettes[size_t(index)]) select_palette(*module->palettes[size_t(index)]);
    return index;
}

// An untouched request must not be passed on: all its bits are set, so palette 0 would be chosen.
void applyWithRoom(vrModule* holder, const ViewerView& view, const vrEnvironment& environment,
                   vrRenderContext* context) {
    environment.apply(context, view);
    // Only rooms entered since the last pass narrow the request: without one the palette stays.
    if (holder && holder->overlays && holder->overlays->paletteRequest != 0xFFFFFFFFu)
        applyRoomPalette(*holder->overlays);
}

// The first half stays and the rest moves: of five children, two stay and three go. The system
// owns the new overlay and the caller gets a borrowed pointer; it is not entered among the roots
// here.
Overlay* overlay_split(OverlaySystem& system, OverlayItem& item) {
    if (item.children.size() < 2) return nullptr;
    const size_t half = item.children.size() / 2;
    auto split = std::make_unique<Overlay>(item.module, nullptr, item.capacity);
    for (size_t i = half; i < item.children.size(); ++i) {
        item.children[i]->parent = nullptr;
        split->addChild(item.children[i]);
    }
    // Replaces the maximum that addChild worked out from the moved children, so both halves claim
    // the same room.
    split->size = item.size;
    item.children.resize(half);
    Overlay* result = split.get();
    system.items.push_back(std::move(split));
    return result;
}

// Mode 1 allocates and then maps; another nonzero mode maps only roots that already have a block.
void overlay_allocate(OverlaySystem& system, int mode) {
    if (mode == 1) {
        for (Overlay* root : system.roots) {
            // An empty root still gets one byte. The non-throwing form returns null on failure,
            // which lets the check below report it.
            root->memory.reset(new (std::nothrow) uint8_t[root->size ? root->size : 1]);
            if (!root->memory) internal_error("Not enough memory for overlay system.");
        }
    }
    if (mode) {
        for (Overlay* root : system.roots) {
            if (root->memory) root->map(root->memory.get());
        }
    }
}
