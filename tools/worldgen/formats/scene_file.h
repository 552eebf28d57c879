// Writer of binary scene files (.b3d): the header, the material names and node blocks framed
// by the begin, open, separator, close and end marks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/face.h"
#include "tools/worldgen/formats/bytes.h"
#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/mesh.h"

namespace worldgen {

namespace b3d {
inline constexpr uint32_t kBeginMark = 111, kEndMark = 222, kOpenMark = 333, kSeparatorMark = 444,
                          kCloseMark = 555;

// Block types this writer uses (the factory's table).
enum BlockType : uint32_t {
    kViewer = 1,
    kSort = 3,
    kGroup = 4,        // placed by a named space node
    kStaticGroup = 5,
    kObject = 6,
    kStaticObject = 7,
    kSegment = 8,
    kSphereTest = 10,  // test node: inside a sphere
    kPlainEvent = 13,  // event of kind 0: handed to the view whenever it is drawn
    kSphereEvent = 14, // event of kind 1: holds while the point is inside a sphere
    kCall = 18,        // draws another node where a space node places it
    kRoom = 19,
    kCase = 21,
    kWayEvent = 20,   // event of kind 7: a road path's key points
    kFaceEvent = 23,  // event of kind 6: convex faces
    kSpace = 24,
    kSprite = 27,
    kOutlines = 28,     // upright outlines at a point that turn to face the viewer
    kBatchSegment = 35, // a segment drawn by a device as one batch of its draw kind
    kDetails = 29,
    kSound = 25,
    kDoor = 30,
    kSizeSprite = 31,
    kLamp = 33,
    kEnvironment = 39,
};

// Code of the event record that asks for a world part to be loaded; its values hold the part's
// name, four bytes to a value, NUL-terminated.
inline constexpr uint32_t kPartRequestCode = 0xFFF;
// Lamp kinds of the light record.
inline constexpr uint32_t kLampDirectional = 1, kLampPoint = 2, kLampSpot = 3;

// Face flags as stored: the lit bit is stored inverted, so setting it here means "not lit by
// lamps, drawn at its brightness"; and the face carries its own texture coordinates.
inline constexpr uint32_t kFaceUnlitOwnUv = kFaceLit | kFaceOwnUV;
// Face level above every detail threshold: always drawn textured.
inline constexpr uint32_t kFaceLevelTextured = 255;
}  // namespace b3d

// One block without its open and close marks: name, block type, payload.
struct Block {
    Bytes bytes;
};

Block block_start(const std::string& name, uint32_t type);

// Payload pieces.
void put_sphere(Bytes& out, const Sphere& s);
void put_vec(Bytes& out, Vec3 v);
// One child list: the count, then each child between the open and close marks.
void put_children(Bytes& out, const std::vector<Block>& children);
// Several child lists: total count, the children of each list, the separator mark after every
// list but the last.
void put_child_lists(Bytes& out, const std::vector<std::vector<Block>>& lists);

// Node blocks.
Block segment_block(const std::string& name, const Mesh& mesh, uint32_t vertex_offset);
// A segment a device draws as one batch: draw kind 2 (a list of the faces' first three corners,
// lit in the file) or 5 and 8 (a strip or fan: face 0's first two corners, then every face's
// third), all in one material; drawn face by face elsewhere.
Block batch_segment_block(const std::string& name, const Mesh& mesh, uint32_t vertex_offset, uint32_t draw_kind,
                          int material);
// An outline standing upright at a point: corners across (sideways, as the viewer sees it) and up
// from the point, with texture coordinates; the whole turns about the vertical to face the viewer.
struct Outline {
    std::vector<double> across, up;
    std::vector<std::pair<float, float>> uv;
    int material = 0;
};
Block outline_block(const std::string& name, Vec3 position, const std::vector<Outline>& outlines);
// A static object holding the meshes of `layers` as one segment each over one vertex array;
// layer 0 is drawn first (lists are drawn from their last node back to the first).
Block static_object_block(const std::string& name, const std::vector<const Mesh*>& layers,
                          const std::string& collision_proxy = "", std::vector<Block> extra_children = {});
// An object placed by a named space node.
Block object_block(const std::string& name, const std::string& space, const Mesh& mesh,
                   std::vector<Block> extra_children = {});
Block static_group_block(const std::string& name, const Sphere& sphere, const std::string& collision_proxy,
                         const std::vector<Block>& children);
Block sort_block(const std::string& name, const Sphere& sphere, const std::vector<Block>& children);
// A group whose children lie in the frame of the space node `space` (sphere in that frame too).
Block group_block(const std::string& name, const Sphere& sphere, const std::string& space,
                  const std::vector<Block>& children);
// An event of kind 7 (a polyline of points) with its parameter record: words and raw values.
Block polyline_event_block(const std::string& name, const Sphere& sphere, uint32_t word0, uint32_t word1,
                           const std::vector<uint32_t>& values, const std::vector<Vec3>& points);
Block room_block(const std::string& name, const std::vector<Block>& children);
// An upright door from corner a (bottom) to corner b (top); its target is a room name.
Block door_block(const std::string& name, const std::string& target, Vec3 a, Vec3 b);
// A collision event of convex faces with its parameter record (word 0, word 1, float values).
Block face_event_block(const std::string& name, uint32_t word0, uint32_t word1, const std::vector<float>& values,
                       const std::vector<CollisionFace>& faces);
// A test node whose first list is drawn while the viewer is inside a sphere (its second list,
// drawn otherwise, is left empty).
Block sphere_test_block(const std::string& name, const Sphere& test, const std::vector<Block>& inside);
// An event that hands its record (code, value) to the view each time it is drawn.
Block plain_event_block(const std::string& name, const Sphere& sphere, uint32_t code, uint32_t value,
                        const std::vector<float>& values = {});
// A scene event for whatever passes within a sphere: a test node whose first list holds an event
// of the code and value (and further values) that is handed over while the point is inside.
Block zone_block(const std::string& name, const Sphere& zone, uint32_t code, uint32_t value,
                 const std::vector<float>& values = {});
// An event of kind 1 (inside a sphere) with its parameter record: code, value 0 and raw values.
Block sphere_event_block(const std::string& name, const Sphere& zone, uint32_t code,
                         const std::vector<uint32_t>& values);
// A name as the values of an event record: four bytes to a value, little-endian, NUL-terminated.
std::vector<uint32_t> name_values(const std::string& name);
// A local (or global) lamp: a point light of the given range and colour lighting its children.
struct LampLight {
    Vec3 position;
    double range = 20;
    float red = 1, green = 1, blue = 1;
};
Block lamp_block(const std::string& name, const LampLight& light, bool global, const std::vector<Block>& children);
// A sound source heard around a point: at full level within near_distance, fading to silence at
// far_distance; its priority is `priority` times its mean level.
struct PointSound {
    std::string sound;  // the resource description's name of the sound
    Vec3 position;
    double near_distance = 5, far_distance = 50;
    double volume = 1;
    uint32_t priority = 100;
};
Block point_sound_block(const std::string& name, const PointSound& s);
// Fog from fog_start to fog_end towards a palette entry (negative: no fog) and an ambient level
// for the children.
Block environment_block(const std::string& name, const Sphere& sphere, double ambient, double fog_start,
                        double fog_end, int32_t fog_colour, const std::vector<Block>& children);
// Detail levels chosen by the depth of a reference sphere: list i is drawn while the depth is
// below thresholds[i] (and not below an earlier one); list 0 is the nearest form.
Block details_block(const std::string& name, const Sphere& reference, const std::vector<double>& thresholds,
                    const std::vector<std::vector<Block>>& lists);
// A sprite whose mask is chosen by the size on the screen of the sphere `size`: each level is
// the size in pixels from which it is drawn and its mask index, smallest first. The mask is
// drawn projected, its foot centred on `foot`.
Block size_sprite_block(const std::string& name, Vec3 foot, const Sphere& size,
                        const std::vector<std::pair<double, int>>& levels);
// A road path that the loader turns into the room's road network (name beginning "way"):
// its key points, its road code, its type mask (0: any traffic) and its width parameter (the
// half-width the trucks are kept within; none: the reader's 10).
Block way_block(const std::string& name, const std::vector<Vec3>& points, uint32_t road_code = 0,
                uint32_t type_mask = 0, double width = 0);
// A transform node: rotation rows right, forward, up and the position (p' = p R + t). An absolute
// one places in the world; a relative one in the frame of whatever draws through it (a truck
// model's wheel spaces, in the frame of the truck's call node).
Block space_block(const std::string& name, Vec3 right, Vec3 forward, Vec3 up, Vec3 position,
                  const std::vector<Block>& children = {}, bool relative = false);
Block case_block(const std::string& name, const Sphere& sphere, uint32_t selector,
                 const std::vector<std::vector<Block>>& lists);
// A call node: draws `called` where the space node `space` places it.
Block call_block(const std::string& name, const Sphere& sphere, const std::string& space, const std::string& called);
// The viewer record: the space node that places the camera and the room it starts in.
Block viewer_block(const std::string& space, const std::string& room);

class SceneFile {
public:
    explicit SceneFile(std::vector<std::string> materials) : materials_(std::move(materials)) {}
    void add_root(Block block) { roots_.push_back(std::move(block)); }
    std::vector<uint8_t> bytes() const;
    const std::vector<std::string>& materials() const { return materials_; }

private:
    std::vector<std::string> materials_;
    std::vector<Block> roots_;
};

}  // namespace worldgen
