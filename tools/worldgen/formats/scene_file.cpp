// Writer of binary scene files (.b3d).
#include "tools/worldgen/formats/scene_file.h"

#include <algorithm>

namespace worldgen {

using namespace b3d;

// Builds binary scene blocks from the bottom up and packs them into one file. Each block function
// calls block_start for the name and type, then appends its fields in a fixed order; children are
// copied in as finished bytes, so they must be complete before their parent is built.
// SceneFile::bytes frames the root blocks behind a header and the material names. Nothing in the
// output labels a field, so the order of the writes, constant words included, is the format.
Block block_start(const std::string& name, uint32_t type) {
    Block b;
    b.bytes.name(name);
    b.bytes.u32(type);
    return b;
}

void put_sphere(Bytes& out, const Sphere& s) {
    put_vec(out, s.centre);
    out.f32(static_cast<float>(s.radius));
}

void put_vec(Bytes& out, Vec3 v) {
    out.f32(static_cast<float>(v.x));
    out.f32(static_cast<float>(v.y));
    out.f32(static_cast<float>(v.z));
}

namespace {
// The two marks are the 8 extra bytes per block in the size sums of put_children and
// SceneFile::bytes.
void put_framed(Bytes& out, const Block& child) {
    out.u32(kOpenMark);
    out.append(child.bytes.data());
    out.u32(kCloseMark);
}

// Faces refer to vertices by their place in this list, so positions must go out in order, with
// duplicates kept.
void put_vertices(Bytes& out, const std::vector<Vec3>& positions) {
    out.u32(static_cast<uint32_t>(positions.size()));
    for (const Vec3& p : positions) {
        put_vec(out, p);
        out.f32(0.0f);  // the faces carry their own coordinates
        out.f32(0.0f);
    }
}
}  // namespace

void put_children(Bytes& out, const std::vector<Block>& children) {
    // The 4 is the count word. Children of 100 and 60 bytes add 4 + 108 + 68 = 180, reserved at
    // once so that the buffer need not grow child by child.
    size_t total = out.size() + 4;
    for (const Block& c : children) total += c.bytes.size() + 8;
    out.reserve(total);
    out.u32(static_cast<uint32_t>(children.size()));
    for (const Block& c : children) put_framed(out, c);
}

// The leading count is of blocks over all lists, not of lists. An empty list still keeps its
// separators, so later lists hold their positions: sizes 2, 0 and 1 give count 3, two blocks, two
// separators, one block.
void put_child_lists(Bytes& out, const std::vector<std::vector<Block>>& lists) {
    size_t total = 0;
    for (const auto& l : lists) total += l.size();
    out.u32(static_cast<uint32_t>(total));
    for (size_t i = 0; i < lists.size(); ++i) {
        for (const Block& c : lists[i]) put_framed(out, c);
        if (i + 1 < lists.size()) out.u32(kSeparatorMark);
    }
}

namespace {
// vertex_offset turns a mesh's own indices into indices of the vertex list it shares with other
// meshes.
void put_faces(Bytes& out, const Mesh& mesh, uint32_t vertex_offset) {
    Bytes& b = out;
    b.u32(static_cast<uint32_t>(mesh.faces.size()));
    for (const MeshFace& f : mesh.faces) {
        b.u32(f.lit ? kFaceOwnUV : kFaceUnlitOwnUv);
        b.f32(f.brightness);
        b.u32(kFaceLevelTextured);
        b.u32(static_cast<uint32_t>(f.material));
        b.u32(static_cast<uint32_t>(f.indices.size()));
        // u and v are read by corner number, so both must be at least as long as indices.
        for (size_t i = 0; i < f.indices.size(); ++i) {
            b.u32(vertex_offset + f.indices[i]);
            b.f32(f.u[i]);
            b.f32(f.v[i]);
        }
    }
}
}  // namespace

// Writes no vertices of its own: the faces index the list of the object that will hold this block,
// and vertex_offset must match the mesh's place in that list.
Block segment_block(const std::string& name, const Mesh& mesh, uint32_t vertex_offset) {
    Block b = block_start(name, kSegment);
    put_sphere(b.bytes, mesh.bounds());
    put_faces(b.bytes, mesh, vertex_offset);
    return b;
}

// Has the segment's layout with a draw kind and a material put before the faces; each face still
// writes its own material too.
Block batch_segment_block(const std::string& name, const Mesh& mesh, uint32_t vertex_offset, uint32_t draw_kind,
                          int material) {
    Block b = block_start(name, kBatchSegment);
    put_sphere(b.bytes, mesh.bounds());
    b.bytes.u32(draw_kind);
    b.bytes.u32(static_cast<uint32_t>(material));
    put_faces(b.bytes, mesh, vertex_offset);
    return b;
}

// The sphere is computed from absolute corners, while the corners are stored relative to
// `position`. With position (10, 5, 0), a corner 2 across and 3 up counts as (12, 5, 3) for the
// sphere but is written as 2 and 3. `up` and `uv` need an entry for each one in `across`.
Block outline_block(const std::string& name, Vec3 position, const std::vector<Outline>& outlines) {
    Block b = block_start(name, kOutlines);
    std::vector<Vec3> corners;
    for (const Outline& o : outlines)
        for (size_t i = 0; i < o.across.size(); ++i)
            corners.push_back(position + Vec3{o.across[i], 0, o.up[i]});
    put_sphere(b.bytes, bounds_of(corners));
    put_vec(b.bytes, position);
    b.bytes.u32(static_cast<uint32_t>(outlines.size()));
    for (const Outline& o : outlines) {
        b.bytes.u32(kFaceOwnUV);
        b.bytes.u32(0);
        b.bytes.u32(0);
        b.bytes.u32(static_cast<uint32_t>(o.material));
        b.bytes.u32(static_cast<uint32_t>(o.across.size()));
        for (size_t i = 0; i < o.across.size(); ++i) {
            b.bytes.f32(static_cast<float>(o.across[i]));
            b.bytes.f32(static_cast<float>(o.up[i]));
            b.bytes.f32(o.uv[i].first);
            b.bytes.f32(o.uv[i].second);
        }
    }
    return b;
}

// Joins the layers' vertices into one list and remembers where each layer starts. With layers of
// 100 and 40 vertices the offsets are 0 and 100, so index 5 of the second layer is written as 105.
Block static_object_block(const std::string& name, const std::vector<const Mesh*>& layers,
                          const std::string& collision_proxy, std::vector<Block> extra_children) {
    std::vector<Vec3> all;
    std::vector<uint32_t> offsets;
    for (const Mesh* m : layers) {
        offsets.push_back(static_cast<uint32_t>(all.size()));
        all.insert(all.end(), m->positions.begin(), m->positions.end());
    }
    Block b = block_start(name, kStaticObject);
    put_sphere(b.bytes, bounds_of(all));
    b.bytes.name(collision_proxy);
    put_vertices(b.bytes, all);
    // The last child is drawn first: layers go in reverse, extra children ahead of them.
    std::vector<Block> children = std::move(extra_children);
    // The test comes before the decrement, so the unsigned index visits 0 and then stops. An empty
    // layer gets no segment, but the offsets still match the layers by number.
    for (size_t i = layers.size(); i-- > 0;)
        if (!layers[i]->empty()) children.push_back(segment_block("", *layers[i], offsets[i]));
    put_children(b.bytes, children);
    return b;
}

// The mesh is the only source of vertices here, hence offset 0. Its segment goes after the extra
// children, which makes it the last child.
Block object_block(const std::string& name, const std::string& space, const Mesh& mesh,
                   std::vector<Block> extra_children) {
    Block b = block_start(name, kObject);
    put_sphere(b.bytes, mesh.bounds());
    b.bytes.name(space);
    b.bytes.name("");
    put_vertices(b.bytes, mesh.positions);
    extra_children.push_back(segment_block("", mesh, 0));
    put_children(b.bytes, extra_children);
    return b;
}

// The sphere is written as given and not compared with the children, so a caller that moves or
// adds children has to work it out again.
Block static_group_block(const std::string& name, const Sphere& sphere, const std::string& collision_proxy,
                         const std::vector<Block>& children) {
    Block b = block_start(name, kStaticGroup);
    put_sphere(b.bytes, sphere);
    b.bytes.name(collision_proxy);
    put_children(b.bytes, children);
    return b;
}

Block sort_block(const std::string& name, const Sphere& sphere, const std::vector<Block>& children) {
    Block b = block_start(name, kSort);
    put_sphere(b.bytes, sphere);
    put_children(b.bytes, children);
    return b;
}

Block group_block(const std::string& name, const Sphere& sphere, const std::string& space,
                  const std::vector<Block>& children) {
    Block b = block_start(name, kGroup);
    put_sphere(b.bytes, sphere);
    b.bytes.name(space);
    b.bytes.name("");  // no collision proxy
    put_children(b.bytes, children);
    return b;
}

// Unlike the groups, a room carries no sphere: its children follow the name and type directly.
Block room_block(const std::string& name, const std::vector<Block>& children) {
    Block b = block_start(name, kRoom);
    put_children(b.bytes, children);
    return b;
}

Block door_block(const std::string& name, const std::string& target, Vec3 a, Vec3 c) {
    Block b = block_start(name, kDoor);
    // a and c are opposite corners, and swapping their z gives the other two: (0, 0, 0) and (4, 0,
    // 3) add (0, 0, 3) and (4, 0, 0). Only a and c are stored.
    put_sphere(b.bytes, bounds_of({a, c, {a.x, a.y, c.z}, {c.x, c.y, a.z}}));
    b.bytes.name(target);
    put_vec(b.bytes, a);
    put_vec(b.bytes, c);
    return b;
}

// Faces hold full positions instead of vertex indices, and each has its own point count, so
// triangles and larger polygons can be mixed.
Block face_event_block(const std::string& name, uint32_t word0, uint32_t word1, const std::vector<float>& values,
                       const std::vector<CollisionFace>& faces) {
    Block b = block_start(name, kFaceEvent);
    b.bytes.u32(word0);
    b.bytes.u32(word1);
    b.bytes.u32(static_cast<uint32_t>(values.size()));
    for (float v : values) b.bytes.f32(v);
    b.bytes.u32(static_cast<uint32_t>(faces.size()));
    for (const CollisionFace& f : faces) {
        b.bytes.u32(static_cast<uint32_t>(f.points.size()));
        for (const Vec3& p : f.points) put_vec(b.bytes, p);
    }
    return b;
}

Block sphere_test_block(const std::string& name, const Sphere& test, const std::vector<Block>& inside) {
    Block b = block_start(name, kSphereTest);
    put_sphere(b.bytes, test);
    put_sphere(b.bytes, test);  // the test surface: centre and radius
    // The second list stays empty but still has to be passed, since it causes the separator after
    // the inside blocks.
    put_child_lists(b.bytes, {inside, {}});
    return b;
}

Block plain_event_block(const std::string& name, const Sphere& sphere, uint32_t code, uint32_t value,
                        const std::vector<float>& values) {
    Block b = block_start(name, kPlainEvent);
    put_sphere(b.bytes, sphere);
    b.bytes.u32(code);
    b.bytes.u32(value);
    b.bytes.u32(static_cast<uint32_t>(values.size()));
    for (float v : values) b.bytes.f32(v);
    return b;
}

// The name goes to the outer test; the event inside is unnamed and uses the same sphere.
Block zone_block(const std::string& name, const Sphere& zone, uint32_t code, uint32_t value,
                 const std::vector<float>& values) {
    return sphere_test_block(name, zone, {plain_event_block("", zone, code, value, values)});
}

// Values go out as raw words, so text packed by name_values and floats passed through float_bits
// both fit.
Block sphere_event_block(const std::string& name, const Sphere& zone, uint32_t code,
                         const std::vector<uint32_t>& values) {
    Block b = block_start(name, kSphereEvent);
    put_sphere(b.bytes, zone);
    put_sphere(b.bytes, zone);  // the test surface: centre and radius
    b.bytes.u32(code);
    b.bytes.u32(0);
    b.bytes.u32(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) b.bytes.u32(v);
    return b;
}

std::vector<uint32_t> name_values(const std::string& name) {
    // Adding 4 before dividing leaves room for at least one zero byte: three characters take one
    // word, four take two.
    std::vector<uint32_t> values((name.size() + 4) / 4, 0);
    // The first character goes in the lowest byte, so "AB" gives 0x4241. The cast to uint8_t stops
    // characters above 127 from spreading sign bits over the rest of the word.
    for (size_t i = 0; i < name.size(); ++i)
        values[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * (i % 4));
    return values;
}

// The light's range doubles as the radius of the block's sphere, so changing it alters both the
// reach and the falloff.
Block lamp_block(const std::string& name, const LampLight& light, bool global, const std::vector<Block>& children) {
    Block b = block_start(name, kLamp);
    put_sphere(b.bytes, {light.position, light.range});
    b.bytes.u32(1);  // enabled
    b.bytes.u32(global ? 1 : 0);
    b.bytes.u32(kLampPoint);
    put_vec(b.bytes, light.position);
    put_vec(b.bytes, {0, 0, -1});
    // Attenuation 1 + d^2 / range^2, full intensity, no cone, the lamp's colour.
    const float falloff = static_cast<float>(1.0 / (light.range * light.range));
    // For range 10 the falloff is 0.01, so at distance 10 the divisor is 1 + 1 = 2 and the light
    // is halved. The range must not be zero, since it is squared and divided by.
    for (float f : {1.0f, 0.0f, falloff, 1.0f, 3.1415927f, 0.0f, light.red, light.green, light.blue}) b.bytes.f32(f);
    put_children(b.bytes, children);
    return b;
}

Block point_sound_block(const std::string& name, const PointSound& s) {
    Block b = block_start(name, kSound);
    b.bytes.u32(s.priority);
    b.bytes.u32(2);  // point source
    b.bytes.u32(0);
    b.bytes.name(s.sound);
    put_vec(b.bytes, s.position);
    put_vec(b.bytes, {0, 0, 1});
    // The list is of doubles so that the distances and volume pass unchanged until the one cast to
    // float.
    for (double f : {0.0, 0.0, s.near_distance, s.far_distance, s.volume}) b.bytes.f32(static_cast<float>(f));
    return b;
}

Block environment_block(const std::string& name, const Sphere& sphere, double ambient, double fog_start,
                        double fog_end, int32_t fog_colour, const std::vector<Block>& children) {
    Block b = block_start(name, kEnvironment);
    put_sphere(b.bytes, sphere);
    b.bytes.f32(static_cast<float>(ambient));
    b.bytes.u32(0);  // not read
    b.bytes.f32(static_cast<float>(fog_start));
    b.bytes.f32(static_cast<float>(fog_end));
    b.bytes.i32(fog_colour);
    put_children(b.bytes, children);
    return b;
}

Block details_block(const std::string& name, const Sphere& reference, const std::vector<double>& thresholds,
                    const std::vector<std::vector<Block>>& lists) {
    Block b = block_start(name, kDetails);
    put_sphere(b.bytes, reference);
    b.bytes.u32(static_cast<uint32_t>(lists.size()));
    b.bytes.u32(0);  // measured by depth, no cross-fade
    put_sphere(b.bytes, reference);
    // thresholds pairs with lists by position. at() throws if there are fewer thresholds than
    // lists; surplus ones are ignored.
    for (size_t i = 0; i < lists.size(); ++i) b.bytes.f32(static_cast<float>(thresholds.at(i)));
    put_child_lists(b.bytes, lists);
    return b;
}

Block size_sprite_block(const std::string& name, Vec3 foot, const Sphere& size,
                        const std::vector<std::pair<double, int>>& levels) {
    Block b = block_start(name, kSizeSprite);
    put_sphere(b.bytes, size);
    b.bytes.u32(static_cast<uint32_t>(levels.size()));
    put_sphere(b.bytes, size);
    // The anchor number sits above bit 0, so the word written is 14.
    b.bytes.u32(7u << 1);  // projected (bit 0 clear); anchor 7: the mask's bottom centre
    put_vec(b.bytes, foot);
    // Levels are written in the order given, without sorting.
    for (const auto& [from, mask] : levels) {
        b.bytes.f32(static_cast<float>(from));
        b.bytes.i32(mask);
    }
    return b;
}

// Both lists are preceded by their lengths, so either may be empty and the words after it can
// still be found.
Block polyline_event_block(const std::string& name, const Sphere& sphere, uint32_t word0, uint32_t word1,
                           const std::vector<uint32_t>& values, const std::vector<Vec3>& points) {
    Block b = block_start(name, kWayEvent);
    put_sphere(b.bytes, sphere);
    b.bytes.u32(0);  // not used by the reader
    b.bytes.u32(word0);
    b.bytes.u32(word1);
    b.bytes.u32(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) b.bytes.u32(v);
    b.bytes.u32(static_cast<uint32_t>(points.size()));
    for (const Vec3& p : points) put_vec(b.bytes, p);
    return b;
}

// The type mask goes out as the first word and the road code as the second, the reverse of the
// parameter order here.
Block way_block(const std::string& name, const std::vector<Vec3>& points, uint32_t road_code, uint32_t type_mask,
                double width) {
    std::vector<uint32_t> values;
    // The values are words, so the width is stored as the bits of a float: 1.0 becomes 0x3F800000.
    // A width of zero or less leaves the list empty instead of storing 0.
    if (width > 0) values.push_back(float_bits(static_cast<float>(width)));
    return polyline_event_block(name, bounds_of(points), type_mask, road_code, values, points);
}

// Writes twelve floats, the three axes and then the position. The axes are not normalised or
// checked, so any scale in them reaches the file.
Block space_block(const std::string& name, Vec3 right, Vec3 forward, Vec3 up, Vec3 position,
                  const std::vector<Block>& children, bool relative) {
    Block b = block_start(name, kSpace);
    put_vec(b.bytes, right);
    put_vec(b.bytes, forward);
    put_vec(b.bytes, up);
    put_vec(b.bytes, position);
    b.bytes.u32(relative ? 1 : 0);
    put_children(b.bytes, children);
    return b;
}

// No list carries a number, only its place between separators, so an unused case needs an empty
// list to keep the later ones in place.
Block case_block(const std::string& name, const Sphere& sphere, uint32_t selector,
                 const std::vector<std::vector<Block>>& lists) {
    Block b = block_start(name, kCase);
    put_sphere(b.bytes, sphere);
    b.bytes.u32(static_cast<uint32_t>(lists.size()));
    b.bytes.u32(selector);
    put_child_lists(b.bytes, lists);
    return b;
}

// Stores only the name of the called block, so many calls can share one block without copying its
// contents.
Block call_block(const std::string& name, const Sphere& sphere, const std::string& space, const std::string& called) {
    Block b = block_start(name, kCall);
    put_sphere(b.bytes, sphere);
    b.bytes.name(space);
    b.bytes.name(called);
    return b;
}

// The block's own name is fixed; the arguments are names of a space and a room, not blocks.
Block viewer_block(const std::string& space, const std::string& room) {
    Block b = block_start("viewer", kViewer);
    b.bytes.name(space);
    b.bytes.name(room);
    return b;
}

// Offsets and sizes in the header are in 4-byte words, so everything appended must come to whole
// words or the divisions by 4 would lose bytes. Fields not known in advance are written as 0 and
// patched later.
std::vector<uint8_t> SceneFile::bytes() const {
    Bytes out;
    size_t total = 32 + 32 * materials_.size();
    for (const Block& root : roots_) total += root.bytes.size() + 8;
    out.reserve(total);
    out.tag("b3d\0");
    const size_t size_field = out.size();
    out.u32(0);  // file size in words (not read by the game)
    out.u32(6);  // materials right after the 24-byte header
    // One word for the count and 8 for each 32-byte name: three materials give 25.
    out.u32(static_cast<uint32_t>(1 + 8 * materials_.size()));  // material section size in words
    const size_t data_field = out.size();
    out.u32(0);
    const size_t data_size_field = out.size();
    out.u32(0);
    out.u32(static_cast<uint32_t>(materials_.size()));
    for (const std::string& m : materials_) out.name(m);
    const size_t data_start = out.size();
    // With three materials the data starts at byte 24 + 4 + 96 = 124, word 31, which is also 6 +
    // 25 from the two fields above.
    out.patch_u32(data_field, static_cast<uint32_t>(data_start / 4));
    out.u32(kBeginMark);
    // Roots are framed like children but have no count before them; the begin and end marks bound
    // the list.
    for (const Block& root : roots_) put_framed(out, root);
    out.u32(kEndMark);
    // Patched after the end mark because the size includes both marks.
    out.patch_u32(data_size_field, static_cast<uint32_t>((out.size() - data_start) / 4));
    out.patch_u32(size_field, static_cast<uint32_t>(out.size() / 4));
    return out.take();
}

}  // namespace worldgen
