// A strict walker of the scene files the generator writes, for the tests: it follows the
// framing marks and the payload of every block type the generator uses and fails on anything
// out of place.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace scene_walk {

// Parses a binary b3d scene held in memory into a tree of Node values and throws
// std::runtime_error at the first thing that breaks the expected layout. Walker::walk checks the
// header, follows its offsets to the material names and the block data, and reads the top-level
// blocks between framing marks. Its block method reads one node's payload by type and hands nested
// nodes to children, which calls block again. The reads share one cursor, so a payload read one
// field too long or too short usually surfaces as a wrong mark just after it. Once the tree is
// built, collect flattens a subtree into pointers.
struct V3 {
    float x = 0, y = 0, z = 0;
};

// Holds one polygon of a segment or outline block. For outlines, brightness stays 0 and indices
// stays empty, because block reads past those values.
struct Face {
    uint32_t flags = 0, level = 0, material = 0;
    float brightness = 0;
    std::vector<uint32_t> indices;
};

// One record serves all block types: block fills the fields its type carries and the rest keep
// their defaults, so check type before trusting a field. The same field can mean different things,
// such as target, which is a called node for type 18 and a sound for type 25.
struct Node {
    std::string name;
    uint32_t type = 0;
    // Stays all zero for types 1, 19, 23, 24 and 25, whose payloads have no sphere.
    float sphere[4] = {0, 0, 0, 0};
    std::string proxy, space, target, viewer_space, viewer_room;  // call nodes: space, called node
    std::vector<V3> vertices;                       // objects
    std::vector<Face> faces;                        // segments; outlines (their corners not kept)
    uint32_t draw_kind = 0;                         // preset segments: draw kind (material in word0)
    V3 position;                                    // outlines: the point they stand on
    uint32_t word0 = 0, word1 = 0;                  // face events
    std::vector<std::vector<V3>> collision_faces;   // face events
    std::vector<V3> keys;                           // way events
    V3 corner_a, corner_b;                          // doors
    float matrix[12] = {};                          // spaces
    uint32_t selector = 0;                          // cases
    float test[4] = {0, 0, 0, 0};                   // sphere tests and events: centre, radius
    std::vector<uint32_t> values;                   // sphere and polyline events
    uint32_t enabled = 0, global = 0, lamp_kind = 0; // lamps
    float light[9] = {};                            // lamps: the light record's nine floats
    float ambient = 0, fog_start = 0, fog_end = 0;  // environments
    int32_t fog_colour = 0;
    uint32_t measure = 0;                           // detail levels: the flags word
    std::vector<float> thresholds;                  // detail levels; size sprites' sizes; events' values
    std::vector<uint32_t> masks;                    // size sprites: mask index per level
    uint32_t mode = 0;                              // size sprites, sounds
    // Children are owned by value, one inner vector per list in file order; adding to or moving
    // these vectors can invalidate pointers gathered by collect.
    std::vector<std::vector<Node>> lists;
};

// Both vectors keep file order. RouteScene appends the roots of world parts to the main scene's
// roots, but leaves materials as the main file gave them.
struct Scene {
    std::vector<std::string> materials;
    std::vector<Node> roots;
};

class Walker {
public:
    explicit Walker(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    Scene walk() {
        Scene s;
        expect_magic();
        pos_ = 8;
        // The header holds four words from byte 8 to byte 24; only the first and third, the two
        // offsets, are used.
        const uint32_t material_pos = u32();
        u32();
        const uint32_t data_pos = u32();
        u32();
        // Offsets count 4-byte words, not bytes: a value of 6 means byte 24, right after the
        // header.
        pos_ = material_pos * 4;
        const uint32_t n = u32();
        for (uint32_t i = 0; i < n; ++i) s.materials.push_back(name());
        pos_ = data_pos * 4;
        if (u32() != 111) fail("no begin mark");
        for (;;) {
            const uint32_t mark = u32();
            if (mark == 222) break;
            // At the top level a separator carries no meaning for the tree and is skipped, whereas
            // inside children it ends a list.
            if (mark == 444) continue;
            if (mark != 333) fail("bad top-level mark");
            s.roots.push_back(block(0));
            if (u32() != 555) fail("no close mark");
        }
        // The end mark must be the last four bytes, so trailing data is an error even when every
        // block was read.
        if (pos_ != b_.size()) fail("bytes after the end mark");
        return s;
    }

private:
    // Reports the cursor, not the start of the faulty item. A wrong mark read by u32 at byte 100
    // is reported at byte 104, while a bad name or a read past the end is reported where that read
    // began.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + " at byte " + std::to_string(pos_));
    }
    // Must run before the bytes are touched; since it throws before the cursor moves, the reported
    // position is where the short read began.
    void need(size_t n) const {
        if (pos_ + n > b_.size()) fail("read past the end");
    }
    uint32_t u32() {
        need(4);
        uint32_t v;
        // Copying the bytes avoids alignment and aliasing trouble; the value is taken in the
        // host's byte order.
        std::memcpy(&v, &b_[pos_], 4);
        pos_ += 4;
        return v;
    }
    float f32() {
        need(4);
        float v;
        std::memcpy(&v, &b_[pos_], 4);
        pos_ += 4;
        return v;
    }
    V3 vec() {
        V3 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }
    // Names fill a fixed 32-byte field, so at most 31 characters fit. The bytes after the
    // terminator must be zero too, which catches leftover data as well as a misplaced cursor.
    std::string name() {
        need(32);
        const char* p = reinterpret_cast<const char*>(&b_[pos_]);
        const size_t len = strnlen(p, 32);
        if (len == 32) fail("name without its terminating zero");
        for (size_t i = len; i < 32; ++i)
            if (p[i] != 0) fail("name field not zero-padded");
        pos_ += 32;
        return std::string(p, len);
    }
    void expect_magic() {
        // Covers the whole header, the magic and the four words walk reads next, though only the
        // first three bytes are compared.
        need(24);
        if (std::memcmp(b_.data(), "b3d", 3) != 0) fail("magic");
    }
    void sphere(Node& n) {
        for (float& f : n.sphere) f = f32();
    }
    // Reads the child count, which covers all lists together, then the lists with a separator
    // between neighbours. With 2 lists and a count of 3, the file may hold two children, 444, then
    // one child. An empty list still needs its separator, and the last list has none: it ends when
    // the count reaches zero.
    void children(Node& n, uint32_t lists) {
        uint32_t count = u32();
        n.lists.resize(lists);
        for (uint32_t i = 0; i < lists; ++i) {
            for (;;) {
                if (count == 0 && i + 1 == lists) break;
                const uint32_t mark = u32();
                if (mark == 444) {
                    if (i + 1 == lists) fail("separator in the last list");
                    break;
                }
                if (mark != 333) fail("bad child mark");
                // Reached when an earlier list goes on after the announced total is used up.
                if (count == 0) fail("more children than announced");
                n.lists[i].push_back(block(depth_ + 1));
                --count;
                if (u32() != 555) fail("child without close mark");
            }
        }
        // The last list can only end at a count of zero, so this catches a block with no lists
        // that still announces children.
        if (count != 0) fail("fewer children than announced");
    }
    // Keeps only the positions; the two floats after each one are read to move the cursor and then
    // dropped.
    void vertices(Node& n) {
        const uint32_t count = u32();
        for (uint32_t i = 0; i < count; ++i) {
            n.vertices.push_back(vec());
            f32();
            f32();
        }
    }
    // Reads name, type and payload, but not the marks around them: the caller consumes 333 before
    // the call and checks 555 after it. Field order in each case is the file's order, so reads
    // that look unused must stay.
    Node block(int depth) {
        depth_ = depth;
        Node n;
        n.name = name();
        n.type = u32();
        switch (n.type) {
            case 1:
                // Only walk passes depth 0; children passes at least 1, so a viewer is accepted
                // only as a root.
                if (depth != 0) fail("viewer inside a node");
                n.viewer_space = name();
                n.viewer_room = name();
                break;
            case 3:
                sphere(n);
                children(n, 1);
                break;
            case 4:  // group placed by a space
                sphere(n);
                n.space = name();
                n.proxy = name();
                children(n, 1);
                break;
            case 5:
                sphere(n);
                n.proxy = name();
                children(n, 1);
                break;
            case 6:
            case 7:
                sphere(n);
                // Type 6 has one more name than type 7, and it comes before the proxy name.
                if (n.type == 6) n.space = name();
                n.proxy = name();
                vertices(n);
                children(n, 1);
                break;
            case 8:
            case 35: {
                sphere(n);
                // Type 35 puts two extra words before the face count; after that both types share
                // the same face layout.
                if (n.type == 35) {
                    n.draw_kind = u32();
                    n.word0 = u32();
                }
                const uint32_t faces = u32();
                for (uint32_t i = 0; i < faces; ++i) {
                    Face f;
                    f.flags = u32();
                    f.brightness = f32();
                    f.level = u32();
                    f.material = u32();
                    const uint32_t count = u32();
                    // Number of float pairs that follow each corner index: bits 8 to 15 give a
                    // count and bit 1 adds one more. Flags of 0x102 give 1 + 1 = 2 sets, so each
                    // corner is one index and four floats.
                    const uint32_t sets = ((f.flags >> 8) & 0xFF) + ((f.flags & 2) ? 1 : 0);
                    for (uint32_t k = 0; k < count; ++k) {
                        f.indices.push_back(u32());
                        for (uint32_t s = 0; s < sets; ++s) {
                            f32();
                            f32();
                        }
                        // With both bits set the walker refuses the face instead of guessing at
                        // further corner data.
                        if ((f.flags & 0x10) && (f.flags & 0x20)) fail("lighting data not expected");
                    }
                    n.faces.push_back(f);
                }
                break;
            }
            case 28: {  // outlines standing at a point
                sphere(n);
                n.position = vec();
                const uint32_t faces = u32();
                for (uint32_t i = 0; i < faces; ++i) {
                    Face f;
                    f.flags = u32();
                    u32();
                    f.level = u32();
                    f.material = u32();
                    const uint32_t count = u32();
                    const uint32_t sets = ((f.flags >> 8) & 0xFF) + ((f.flags & 2) ? 1 : 0);
                    // Outline corners carry two floats of their own instead of an index, plus two
                    // per set. Four corners with flags 0x102 make 4 * (2 + 2 * 2) = 24 floats to
                    // step over.
                    for (uint32_t k = 0; k < count * (2 + 2 * sets); ++k) f32();
                    n.faces.push_back(f);
                }
                break;
            }
            case 10:  // test node, inside a sphere
                sphere(n);
                for (float& f : n.test) f = f32();
                // Two lists, so a separator must stand between them even if one is empty.
                children(n, 2);
                break;
            case 13: {  // event of kind 0
                sphere(n);
                n.word0 = u32();
                n.word1 = u32();
                const uint32_t values = u32();
                for (uint32_t i = 0; i < values; ++i) n.thresholds.push_back(f32());
                break;
            }
            case 14: {  // event of kind 1: inside a sphere
                sphere(n);
                for (float& f : n.test) f = f32();
                n.word0 = u32();
                n.word1 = u32();
                const uint32_t values = u32();
                for (uint32_t i = 0; i < values; ++i) n.values.push_back(u32());
                break;
            }
            case 18:  // call node: draws another node where a space places it
                sphere(n);
                n.space = name();
                n.target = name();
                break;
            case 19:
                children(n, 1);
                break;
            case 27:  // sprite
                sphere(n);
                n.mode = u32();
                n.corner_a = vec();
                n.values.push_back(u32());  // material
                break;
            case 29: {
                sphere(n);
                // The list count comes from the payload and is needed twice: for one threshold per
                // list, and to tell children how many lists to split the nodes into.
                const uint32_t lists = u32();
                n.measure = u32();
                for (float& f : n.test) f = f32();
                for (uint32_t i = 0; i < lists; ++i) n.thresholds.push_back(f32());
                children(n, lists);
                break;
            }
            case 31: {
                sphere(n);
                const uint32_t levels = u32();
                for (float& f : n.test) f = f32();
                n.mode = u32();
                n.corner_a = vec();  // position
                // Threshold and mask alternate in the file, so entry i of both vectors describes
                // the same level.
                for (uint32_t i = 0; i < levels; ++i) {
                    n.thresholds.push_back(f32());
                    n.masks.push_back(u32());
                }
                break;
            }
            case 33:
                sphere(n);
                n.enabled = u32();
                n.global = u32();
                n.lamp_kind = u32();
                n.corner_a = vec();  // position
                n.corner_b = vec();  // direction
                for (float& f : n.light) f = f32();
                children(n, 1);
                break;
            case 39:
                sphere(n);
                n.ambient = f32();
                u32();
                n.fog_start = f32();
                n.fog_end = f32();
                n.fog_colour = static_cast<int32_t>(u32());
                children(n, 1);
                break;
            case 21: {
                sphere(n);
                // The number of lists precedes the selector and is not stored; read it back as the
                // size of lists.
                const uint32_t lists = u32();
                n.selector = u32();
                children(n, lists);
                break;
            }
            case 23: {
                n.word0 = u32();
                // For road collision faces this word is the surface type that road_faces hands out
                // and room_under filters by.
                n.word1 = u32();
                const uint32_t values = u32();
                for (uint32_t i = 0; i < values; ++i) f32();
                const uint32_t faces = u32();
                for (uint32_t i = 0; i < faces; ++i) {
                    std::vector<V3> pts;
                    const uint32_t count = u32();
                    for (uint32_t k = 0; k < count; ++k) pts.push_back(vec());
                    n.collision_faces.push_back(pts);
                }
                break;
            }
            case 20: {  // polyline event (road paths, sharp objects): words, parameters, points
                sphere(n);
                u32();
                n.word0 = u32();
                n.word1 = u32();
                const uint32_t values = u32();
                for (uint32_t i = 0; i < values; ++i) {
                    // Each value is kept twice, as the raw word in values and as the same bits
                    // viewed as a float in thresholds, because the walker does not know which
                    // reading applies. The word 0x3F800000 appears as 1.0 in thresholds.
                    n.values.push_back(u32());
                    float f;
                    std::memcpy(&f, &n.values.back(), 4);
                    n.thresholds.push_back(f);
                }
                const uint32_t count = u32();
                for (uint32_t i = 0; i < count; ++i) n.keys.push_back(vec());
                break;
            }
            case 24:
                for (float& m : n.matrix) m = f32();
                if (u32() > 2) fail("space mode");
                children(n, 1);
                break;
            case 25:
                n.word0 = u32();  // priority
                n.mode = u32();
                u32();
                n.target = name();  // the sound
                n.corner_a = vec();  // position
                n.corner_b = vec();  // direction
                for (int i = 0; i < 5; ++i) n.thresholds.push_back(f32());  // angles, distances, volume
                break;
            case 30:
                sphere(n);
                n.target = name();
                n.corner_a = vec();
                n.corner_b = vec();
                break;
            case 40: {  // function node: proxy, function (target), two words, values
                sphere(n);
                n.proxy = name();
                n.target = name();
                n.word0 = u32();
                n.word1 = u32();
                const uint32_t values = u32();
                for (uint32_t i = 0; i < values; ++i) n.thresholds.push_back(f32());
                break;
            }
            default:
                // Blocks carry no length, so an unknown type cannot be skipped. A new block type
                // needs a case here that consumes its payload exactly.
                fail("block type the generator does not write: " + std::to_string(n.type));
        }
        return n;
    }

    // A reference, not a copy: the bytes must outlive the walker. RouteScene passes a temporary,
    // which works because walk finishes within the same full expression and the returned Scene
    // owns its data.
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    int depth_ = 0;
};

// Every node of a subtree, the node itself first.
inline void collect(const Node& n, std::vector<const Node*>& out) {
    // Appends without clearing, so calls for several roots can build up one vector, as
    // RouteScene::all_nodes does. The pointers refer into the tree and last only while it stays in
    // place.
    out.push_back(&n);
    for (const auto& list : n.lists)
        for (const Node& c : list) collect(c, out);
}

}  // namespace scene_walk
