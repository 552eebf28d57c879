// The block factory: builds the node of a scene-file block, registers its name and lets it read its payload.
#include "scene/node_factory.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "scene/formats/byte_reader.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/node_kinds.h"
#include "scene/segment.h"

namespace {

constexpr int32_t kMaxBlockType = 40;

vrNode* makeSegment(const char* name, int32_t) { return new vrNodeSegment(name); }
vrNode* makePresetSegment(const char* name, int32_t) {
    auto* segment = new vrNodeSegment(name);
    segment->readsDrawKind = true;
    return segment;
}
vrNode* makeSpace(const char* name, int32_t) { return new vrNodeSpace(name); }

// Read by the loader thread while the main thread may register classes.
using MakerTable = std::array<std::atomic<vrBlockMaker>, kMaxBlockType + 1>;

struct Makers {
    MakerTable table;
    Makers() {
        for (auto& entry : table) entry.store(nullptr);
        table[8].store(makeSegment);
        table[35].store(makePresetSegment);
        table[24].store(makeSpace);
    }
};

MakerTable& makers() {
    static Makers instance;
    return instance.table;
}

// Types 32 and 38 are not blocks of the scene file.
bool isBlockType(uint32_t type) { return type <= uint32_t(kMaxBlockType) && type != 32 && type != 38; }

thread_local int tDepth = 0;

std::atomic<vrChildListHook> gChildHook{nullptr};

struct DepthGuard {
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
};

}  // namespace

void setChildListHook(vrChildListHook hook) { gChildHook.store(hook); }
vrChildListHook childListHook() { return gChildHook.load(); }

void registerBlockClass(int32_t blockType, vrBlockMaker maker) {
    if (blockType >= 2 && isBlockType(uint32_t(blockType))) makers()[size_t(blockType)].store(maker);
}

vrNode* vrNode::createFromStream(ByteReader& in, void* owner, int32_t& blockType) {
    static const bool kindsRegistered = (registerNodeKinds(), true);
    (void)kindsRegistered;
    blockType = -1;
    char name[32];
    in.name32(name);
    const uint32_t type = in.u32();
    if (in.failed()) return nullptr;
    if (!isBlockType(type)) return nullptr;
    if (type == 0 || type == 1) {
        blockType = int32_t(type);
        return nullptr;
    }
    vrBlockMaker maker = makers()[type].load();
    if (!maker) return nullptr;
    DepthGuard depth;
    if (tDepth > kMaxBlockDepth) return nullptr;
    // Held until loaded: a fatal error met while reading the payload (stopped by a test or a
    // fuzzer instead of ending the process) must not leave the node behind.
    std::unique_ptr<vrNode> node(maker(name, int32_t(type)));
    if (!node) return nullptr;
    node->owner = owner;
    if (name[0]) scene_register_node(node->name(), node.get());
    if (!node->load(in)) return nullptr;
    return node.release();
}
