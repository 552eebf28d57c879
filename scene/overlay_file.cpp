// Reading the overlay description: CLUSTER, OVERLAY and ROOM sections.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/stream.h"
#include "scene/formats/data_file.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node_room.h"
#include "scene/overlay.h"

namespace {

constexpr size_t kLineLimit = 70;  // 69 characters and the end mark
constexpr int kMaxPerKind = 500;

// Cuts the file into lines of at most 69 characters, newline included. The rest of a longer line
// comes back as the next line, so 100 characters and a newline give pieces of 69 and 32, and the
// second is parsed as an entry of its own. A last line without a newline is still returned.
class OverlayLines {
public:
    explicit OverlayLines(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // The next line, or false at the end of the file.
    bool next(std::string& line) {
        if (pos_ >= bytes_.size()) return false;
        line.clear();
        while (pos_ < bytes_.size() && line.size() + 1 < kLineLimit) {
            const char c = char(bytes_[pos_++]);
            line.push_back(c);
            if (c == '\n') break;
        }
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// The first token of a line (and the second in `second`), or empty.
std::string first_token(const std::string& line, std::string* second = nullptr) {
    // The tokenizer works through a movable pointer to writable text, so the line is copied. The
    // end mark is written by hand because strncpy adds none when it fills its limit.
    char buffer[kLineLimit + 1];
    std::strncpy(buffer, line.c_str(), kLineLimit);
    buffer[kLineLimit] = 0;
    char* cursor = buffer;
    const char* a = next_token(&cursor);
    if (second) {
        // A second token is looked for only if there was a first and the cursor still points at
        // text.
        const char* b = a && cursor ? next_token(&cursor) : nullptr;
        *second = b ? b : "";
    }
    return a ? a : "";
}

// The extension after the last ".", or null when the name has none.
const char* extension(const std::string& name) {
    // "a.b.txr" gives "txr", while "name." gives an empty extension, which is not null and matches
    // no known kind. Any dot makes a token a resource name, so a cluster or overlay with a dot in
    // its name cannot be listed as a child.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? nullptr : name.c_str() + dot + 1;
}

// The comparison is case-sensitive, and the extension must not be null.
bool is_image(const char* ext) { return !std::strcmp(ext, "txr") || !std::strcmp(ext, "tga"); }

// Registry lookups confined to this module's own tables, so that a name registered for an
// object of another kind never comes back as this kind.
template <typename T>
T* find_in(const std::vector<std::unique_ptr<T>>& table, const char* name) {
    void* object = scene_find(name);
    for (const auto& entry : table) {
        if (entry && entry.get() == object) return entry.get();
    }
    return nullptr;
}

// Searches the items read so far, so a cluster or overlay has to be defined in the file before a
// section that lists it. Unnamed items are skipped.
OverlayItem* find_item(OverlaySystem& system, const char* name) {
    void* object = scene_find(name);
    for (const auto& item : system.items) {
        if (item.get() == object && !item->name.empty()) return item.get();
    }
    return nullptr;
}

// The names in the messages come from the file: a damaged one must not put its raw bytes on the screen.
[[noreturn]] void fail(const char* format, const char* a = "", const char* b = "") {
    char text[640];
    // Both names are passed even when the format uses fewer, since printf ignores surplus
    // arguments. Callers rely on this function not returning: they use a pointer right after the
    // check that found it non-null.
    std::snprintf(text, sizeof text, format, printable_name(a).c_str(), printable_name(b).c_str());
    internal_error(text);
}

// Gathers the entries first and builds the cluster at END, because the constructor wants the
// counts. An end of file before END is fatal.
void read_cluster(OverlaySystem& system, OverlayLines& lines, const std::string& clusterName) {
    vrModule& module = *system.module;
    std::vector<ibImage*> images;
    std::vector<ibMask*> masks;
    std::vector<SoundSample*> sounds;
    std::vector<OverlayItem*> children;
    const char* cname = clusterName.c_str();
    std::string line;
    for (;;) {
        if (!lines.next(line)) fail("Unrecognize error in cluster %s.", cname);
        const std::string token = first_token(line);
        if (token.empty()) continue;
        if (token == "END") break;
        const char* ext = extension(token);
        if (!ext) {
            if (children.size() >= size_t(kMaxPerKind)) fail("Too many clasters in overlay.");
            OverlayItem* child = find_item(system, token.c_str());
            if (!child) fail("Not found %s cluster.", token.c_str());
            // A child used by an earlier section is caught here. One listed twice in this same
            // section still has no parent at this point and is caught by addChild below.
            if (child->parent) fail("Twice using cluster %s.", token.c_str());
            children.push_back(child);
        } else if (is_image(ext)) {
            if (images.size() >= size_t(kMaxPerKind)) fail("Too many images in cluster %s.", cname);
            ibImage* image = find_in(module.textures, token.c_str());
            // Textures are searched before backgrounds; the cluster treats both alike afterwards.
            if (!image) image = find_in(module.backgrounds, token.c_str());
            if (!image) fail("Not found %s image in cluster %s.", token.c_str(), cname);
            // Deferred images are those not loaded; in a mapped file their header already points at their data.
            if (image->flags & kImageLoaded)
                fail("Image %s in cluster %s has not \"noload\".", token.c_str(), cname);
            images.push_back(image);
        } else if (!std::strcmp(ext, "msk")) {
            if (masks.size() >= size_t(kMaxPerKind)) fail("Too many masks in cluster %s.", cname);
            ibMask* mask = find_in(module.masks, token.c_str());
            if (!mask) fail("Not found %s mask in cluster %s.", token.c_str(), cname);
            masks.push_back(mask);
        } else if (!std::strcmp(ext, "wav")) {
            // Without sound the line is skipped before any lookup, so samples add nothing to the
            // size and their names are not checked.
            if (!system.soundStarted) continue;
            if (sounds.size() >= size_t(kMaxPerKind)) fail("Too many sounds in cluster %s.", cname);
            SoundSample* sound = find_in(module.samples, token.c_str());
            if (!sound) fail("Not found %s sound in cluster %s.", token.c_str(), cname);
            sounds.push_back(sound);
        } else {
            fail("Unrecognize error in cluster %s.", cname);
        }
    }
    // The capacity is exactly the number of children, so a refusal by addChild means a child that
    // already has a parent.
    auto cluster = std::make_unique<Cluster>(&module, cname, int(children.size()), int(images.size()),
                                             int(masks.size()), int(sounds.size()));
    for (ibImage* image : images) {
        cluster->images.push_back(image);
        // These sums must use the same sizes by which Cluster::map advances, or its closing check
        // fails. The children's sizes are added by addChild.
        cluster->size += size_t(image->data_size());
    }
    for (ibMask* mask : masks) {
        cluster->masks.push_back(mask);
        cluster->size += size_t(mask->data_size());
    }
    for (SoundSample* sound : sounds) {
        cluster->sounds.push_back(sound);
        cluster->size += sound->dataSize;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        if (!cluster->addChild(children[i])) {
            char text[640];
            std::snprintf(text, sizeof text, "Error in using %d overlay in cluster %s.", int(i),
                          printable_name(cname).c_str());
            internal_error(text);
        }
    }
    // The plain pointers are taken before the move below; moving the owner does not move the
    // cluster, so they stay valid.
    system.clusters.push_back(cluster.get());
    scene_register(cname, cluster.get());
    system.items.push_back(std::move(cluster));
}

// The entries are alternatives that will share one region. A section without a name becomes a
// root, which later gets its own memory block; a named one is registered so that a later section
// can place it inside a cluster or another overlay.
void read_overlay(OverlaySystem& system, OverlayLines& lines, const std::string& overlayName) {
    std::vector<OverlayItem*> children;
    const char* oname = overlayName.c_str();
    std::string line;
    for (;;) {
        if (!lines.next(line)) fail("Unrecognize error in overlay %s.", oname);
        const std::string token = first_token(line);
        if (token.empty()) continue;
        if (token == "END") break;
        // Only clusters and overlays may be listed here, so a token with an extension is an error.
        if (extension(token)) fail("Unrecognize error in overlay %s.", oname);
        if (children.size() >= size_t(kMaxPerKind)) fail("Too many clasters in overlay.");
        OverlayItem* child = find_item(system, token.c_str());
        if (!child) fail("Not found %s cluster.", token.c_str());
        if (child->parent) fail("Twice using cluster %s.", token.c_str());
        children.push_back(child);
    }
    auto overlay = std::make_unique<Overlay>(system.module, oname, int(children.size()));
    for (OverlayItem* child : children) {
        // Catches an item listed twice in this section, since the first addChild has given it a
        // parent.
        if (!overlay->addChild(child)) fail("Error in using cluster in overlay %s.", oname);
    }
    if (overlayName.empty()) system.roots.push_back(overlay.get());
    else scene_register(oname, overlay.get());
    system.items.push_back(std::move(overlay));
}

// Ties a room node of the module to its item, background and palettes. The node must already exist
// in the module. If several items are listed the last one stays, while palettes accumulate.
void read_room(OverlaySystem& system, OverlayLines& lines, const std::string& roomName) {
    vrModule& module = *system.module;
    if (roomName.empty()) fail("Room have not name.");
    vrNode* node = module.findObject(roomName.c_str());
    if (!node || node->nodeType() != NT_ROOM) fail("Not found room %s.", roomName.c_str());
    auto room = std::make_unique<OverlayRoom>();
    room->room = node;
    std::string line;
    for (;;) {
        if (!lines.next(line)) fail("Unrecognize error in ROOM OVL DESCRIPTION %s.", roomName.c_str());
        const std::string token = first_token(line);
        if (token.empty()) continue;
        if (token == "END") break;
        const char* ext = extension(token);
        if (!ext) {
            OverlayItem* item = find_item(system, token.c_str());
            if (!item) fail("Not found cluster %s.", token.c_str());
            room->item = item;
        } else if (is_image(ext)) {
            // A placeholder name: the line is accepted without a lookup and the background index
            // keeps its value, 0 unless an earlier line set it.
            if (token == "null.txr") continue;
            ibImage* image = find_in(module.textures, token.c_str());
            if (!image) fail("Not found %s image", token.c_str());
            // The room stores the position in the texture table, not the pointer, so the table's
            // order must not change afterwards.
            for (size_t i = 0; i < module.textures.size(); ++i) {
                if (module.textures[i].get() == image) room->background = int32_t(i);
            }
        } else if (!std::strcmp(ext, "plm")) {
            ibPalette* palette = find_in(module.palettes, token.c_str());
            // Stays at -1 when the name is not one of this module's palettes, which the range
            // check below turns into an error.
            int index = -1;
            for (size_t i = 0; i < module.palettes.size(); ++i) {
                if (palette && module.palettes[i].get() == palette) index = int(i);
            }
            // The mask has a bit for each of the first 32 palettes only.
            if (index < 0 || index >= 32) fail("Not found Palette %s.", token.c_str());
            // Palettes 0 and 3 give 1001 in binary, and enterRoom combines this mask with those of
            // the other rooms entered. A room that lists no palette keeps a zero mask.
            room->paletteMask |= 1u << index;
        } else {
            fail("Unrecognize error in ROOM OVL DESCRIPTION %s.", roomName.c_str());
        }
    }
    // The room finds its overlays when it is drawn.
    if (auto* roomNode = dynamic_cast<vrNodeRoom*>(node)) roomNode->overlayRoom = room.get();
    // Moving the owner keeps the record's address, so the pointer given to the room node holds for
    // as long as the system keeps the record.
    system.rooms.push_back(std::move(room));
}

}  // namespace

// Names are resolved against the module's tables as the lines are read, so those must be filled
// first, and soundStarted must be set beforehand if wav lines are to count. Without a readable
// file the function returns before any allocation, with the module already stored.
void overlay_read(OverlaySystem& system, const char* fileName, vrModule* module, int mode) {
    system.module = module;
    std::vector<uint8_t> bytes;
    if (!fileName || !read_data_file(fileName, bytes, false)) return;
    OverlayLines lines(std::move(bytes));
    std::string line;
    // Each section reader consumes its lines up to END, so this loop sees only what lies between
    // sections. Lines there that start with another word are ignored.
    while (lines.next(line)) {
        std::string second;
        const std::string token = first_token(line, &second);
        if (token == "CLUSTER") {
            if (second.empty()) fail("Cluster have not name.");
            read_cluster(system, lines, second);
        } else if (token == "OVERLAY") {
            read_overlay(system, lines, second);
        } else if (token == "ROOM") {
            read_room(system, lines, second);
        }
    }
    // Done after the last section, because the blocks are sized from the roots, and those are
    // complete only once the whole file is read.
    overlay_allocate(system, mode);
}
