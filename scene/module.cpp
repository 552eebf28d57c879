// The module: its tables, its root lists, reading a scene file into it and freeing it all at once.
#include "scene/module.h"

#include <algorithm>
#include <cstring>

#include "display/render_context.h"
#include "engine/diagnostics.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/names.h"
#include "scene/node_factory.h"
#include "scene/node_room.h"
#include "scene/overlay.h"
#include "scene/sound_modules.h"

// Keeps a scene's nodes in two root lists, one for space nodes and one for the rest, next to the
// resource tables they draw with. Tables sized by the counting constructor are filled in order by
// the add methods, while loadB3d makes its own material table and adds each top-level node through
// addRoot. Walks and searches start from the two lists. The module owns all of it, and the
// destructor's order matters because names, references and records point at one another.
vrModule::vrModule() = default;

vrModule::vrModule(const char* n) : name(n ? n : "") {}

// Negative counts become empty tables, and a palette count of exactly 0 is reported as an error.
// Slots start out empty; addPalette and addMaterial fill theirs from index 0.
vrModule::vrModule(int paletteCount, int materialCount_, int textureCount, int backgroundCount,
                   int maskCount, int sampleSlots, int soundCount) {
    if (paletteCount == 0) internal_error("Palettes may be 1 or more!");
    materialCount = materialCount_ > 0 ? materialCount_ : 0;
    if (materialCount) materials = std::make_unique<ibMaterial[]>(size_t(materialCount));
    textures.resize(size_t(std::max(textureCount, 0)));
    backgrounds.resize(size_t(std::max(backgroundCount, 0)));
    palettes.resize(size_t(std::max(paletteCount, 0)));
    masks.resize(size_t(std::max(maskCount, 0)));
    samples.resize(size_t(std::max(sampleSlots, 0)));
    sounds.resize(size_t(std::max(soundCount, 0)));
}

vrModule::~vrModule() {
    // Sounds still playing from this module stop before their records go.
    if (soundBase >= 0 && sound_modules().detach) sound_modules().detach(*this);
    // The registry holds names of this module's nodes and addresses inside its viewers, so it has
    // to let go of them before either is freed below.
    scene_remove_owner(this);
    materials.reset();
    materialCount = 0;
    textures.clear();
    backgrounds.clear();
    palettes.clear();
    masks.clear();
    sounds.clear();
    samples.clear();
    effectNames.clear();
    effectParameters.clear();
    viewers.clear();
    deleteNodeList(spaceRoots);
    deleteNodeList(roots);
    overlays.reset();
    // The packed file goes last, after the masks and samples that may still refer to it for a
    // later read.
    resources.reset();
}

void vrModule::addRoot(vrNode* node) {
    // A reference to the member itself, so that assigning the first node below sets the head of
    // the right list. The module owns the node from here on.
    vrNode*& list = node->nodeType() == NT_SPACE ? spaceRoots : roots;
    if (!list) {
        node->prev = node->next = nullptr;
        list = node;
    } else {
        node->linkAfter(list);
    }
}

// Returns the index the palette was given. The table does not grow, so its size must have been
// declared beforehand.
int vrModule::addPalette(std::unique_ptr<ibPalette> palette) {
    if (paletteFill >= int32_t(palettes.size())) internal_error("Palettes more then declared.");
    palettes[size_t(paletteFill)] = std::move(palette);
    return paletteFill++;
}

// The material is copied into the next slot, and the index of that slot is returned.
int vrModule::addMaterial(const ibMaterial& material) {
    if (materialFill >= materialCount) internal_error("Materials more then declared.");
    ibMaterial::assign(materials[size_t(materialFill)], material);
    return materialFill++;
}

int vrModule::indexOf(const ibMask* mask) const {
    for (size_t i = 0; i < masks.size(); ++i) {
        if (masks[i].get() == mask) return int(i);
    }
    // A mask outside the table gives 0, the same answer as the first mask, so the result alone
    // does not tell the two apart.
    return 0;
}

void vrModule::forEachRoot(const vrVisitCallback& callback) {
    for (vrNode* list : {roots, spaceRoots}) {
        for (vrNode* n = list; n;) {
            // The successor is taken before the visit, so the loop does not touch the node again
            // after its callback has run.
            vrNode* successor = n->nextNode();
            n->visit(callback);
            n = successor;
        }
    }
}

// Only the rooms themselves are passed, not their children, and what the callback returns is
// ignored. The next link is read after the call, so a callback must not unlink or delete its room.
void vrModule::forEachRoom(const vrVisitCallback& callback) {
    for (vrNode* n = roots; n; n = n->nextNode()) {
        if (n->nodeType() == NT_ROOM) callback(n);
    }
}

// Checks that each child names the node whose list holds it, going down by recursion and along the
// attached nodes by the loop. A null node passes.
bool vrModule::checkParentLinks(vrNode* node) const {
    for (; node; node = static_cast<vrNode*>(node->getAttached())) {
        for (int i = 0; i < node->listCount(); ++i) {
            for (vrNode* child = node->getList(i); child; child = child->nextNode()) {
                if (child->parent != node || !checkParentLinks(child)) return false;
            }
        }
        // Only containers name an attached node of their own kind; leaves stop here.
        if (node->listCount() < 0) break;
    }
    return true;
}

vrNode* vrModule::findObject(const char* wanted) {
    vrNode* found = nullptr;
    if (!wanted) return nullptr;
    for (vrNode* list : {roots, spaceRoots}) {
        for (vrNode* n = list; n; n = n->nextNode()) {
            n->visit([&](vrNode* v) {
                // A hit does not end the search of the lists: of several nodes with the same name
                // the last one visited is returned, and spaceRoots come after roots.
                if (v->name() && std::strcmp(v->name(), wanted) == 0) found = v;
                return 0;
            });
        }
    }
    return found;
}

int vrModule::loadB3d(ByteReader& in) {
    vrSceneLoadState& state = sceneLoadState();
    state.faceSerial = 0;
    in.skip(4);
    // Braces evaluate their elements from left to right, so the five words are stored in file
    // order.
    const uint32_t header[5] = {in.u32(), in.u32(), in.u32(), in.u32(), in.u32()};
    if (in.failed()) return 0;
    // Offsets count 4-byte words: 6 means byte 24. The 64-bit product keeps a large offset from
    // wrapping round to a small, valid-looking one.
    const uint64_t materialPos = uint64_t(header[1]) * 4, dataPos = uint64_t(header[3]) * 4;
    if (materialPos) {
        // Capping at one past the size keeps a bad offset out of range even where size_t has only
        // 32 bits.
        if (!in.seek(size_t(std::min<uint64_t>(materialPos, in.size() + 1)))) return 0;
        const uint32_t count = in.u32();
        // The names must all be in the file before the table is made.
        if (in.failed() || count > in.remaining() / 32) return 0;
        materialCount = int32_t(count);
        materials = count ? std::make_unique<ibMaterial[]>(count) : nullptr;
        for (uint32_t i = 0; i < count; ++i) in.name32(materials[i].name);
    }
    state.materialCount = materialCount;
    // A data offset of 0 means a file without blocks, which is still a good load.
    if (!dataPos) return 1;
    if (!in.seek(size_t(std::min<uint64_t>(dataPos, in.size() + 1)))) return 0;
    if (in.u32() != MARK_BEGIN) return 0;
    // Separators are skipped, the end mark finishes the load, and anything else must open a block.
    // Running out of input before the end mark is a failure.
    for (;;) {
        const uint32_t word = in.u32();
        if (in.failed()) return 0;
        if (word == MARK_SEPARATOR) continue;
        if (word == MARK_END) return 1;
        if (word != MARK_OPEN) return 0;
        int32_t blockType = -1;
        // When no node comes back, blockType decides: 0 is a block of 44 bytes to skip, 1 is a
        // viewer, and any other value, including the initial -1, fails the load.
        vrNode* node = vrNode::createFromStream(in, this, blockType);
        if (node) {
            addRoot(node);
        } else if (blockType == 0) {
            if (!in.skip(44)) return 0;
        } else if (blockType == 1) {
            auto viewer = std::make_unique<vrViewer>();
            char a[32], b[32];
            in.name32(a);
            in.name32(b);
            if (in.failed()) return 0;
            // The registry is given the address of a field. Moving the unique_ptr into the list
            // later leaves the viewer where it is, so that address stays good.
            scene_refer(a, &viewer->firstObject);
            // A name that splits into module and room is kept as two strings; any other is
            // registered as a reference to be filled in.
            if (!splitWorldPartName(b, viewer->moduleName, viewer->roomName)) scene_refer(b, &viewer->room);
            viewer->factors[0] = 0.6f;
            viewer->factors[1] = 0.8f;
            viewer->words[0] = viewer->words[1] = 0;
            // A later viewer block becomes the module's viewer; the earlier one stays owned
            // by the list because pending references still point into it.
            viewers.insert(viewers.begin(), std::move(viewer));
        } else {
            return 0;
        }
        // Each kind of block must have been read exactly to its closing mark, so a wrong length
        // shows up here.
        if (in.u32() != MARK_CLOSE || in.failed()) return 0;
    }
}

void vrModule::attachToContext(vrRenderContext& context) {
    context.setModuleTables(materials.get(), materialCount, nullptr, 0, this);
    context.setModuleMasks(&masks);
}

void vrModule::convertMaskForScreen(ibMask& mask) const {
    if (!palettes.empty() && palettes[0]) mask.convert_to_screen_format(*palettes[0]);
}
