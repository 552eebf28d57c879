// The circuit's building site: the track, the land, the rooms' layout and everything placed so
// far, cut into drawing chunks and collision faces by room. Its parts are built in turn by the
// ground (terrain, road ribbon, fences), the features (start area, buildings, trees) and the
// rooms (doors, collision trees, road paths) of the circuit.
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/worldgen/circuit.h"
#include "tools/worldgen/mesh.h"
#include "tools/worldgen/scene_file.h"
#include "tools/worldgen/terrain.h"
#include "tools/worldgen/track.h"

namespace worldgen {

inline constexpr double kChunk = 64.0;      // side of the drawing chunks the rooms' sort nodes order
inline constexpr double kFenceHeight = 1.4;
// The ribbon's grass shoulder reaches this far from the centreline; the ground grid is cut
// finer within kNearRoad of the road, and its triangles that reach under the ribbon are left out.
inline constexpr double kShoulder = 22.0;
inline constexpr double kNearRoad = 36.0;
// The start apron: stations behind and ahead of the start line.
inline constexpr size_t kApronBehind = 30, kApronAhead = 14;

// What one chunk draws, in drawing order: the ground, the road on it, the objects on both; then
// its tree crowns in a near and a far form, its distant trees as sprites, and its lamps.
struct ChunkMeshes {
    Mesh ground, road, objects;
    Mesh crowns_near, crowns_far;
    std::vector<Block> lamps;
    std::vector<Block> sprites;  // distant trees
};

// Crowns are drawn in their full form nearer than this, in their plain form out to the far
// limit, and not at all beyond it (the fog has hidden them there).
// Trees farther than this from the road are sprites.
inline constexpr double kDistantTrees = 120.0;
inline constexpr double kCrownNear = 220.0, kCrownFar = 3000.0;
// The environment of every room: hazy fog towards the sky's horizon colour (palette entry 8)
// and the ambient light level.
inline constexpr double kFogStart = 600.0, kFogEnd = 2800.0, kAmbient = 0.35;

// Collision faces of one room, by kind.
struct RoomCollision {
    std::map<uint32_t, std::vector<CollisionFace>> ground;  // by surface type
    std::vector<CollisionFace> objects;
};

// The rooms are wedges around the middle of the circuit, room 0 centred on the start line.
struct RoomLayout {
    Vec3 centre;
    double first_angle = 0;  // start of room 0's wedge
    double wedge = 2 * kPi / kRoomCount;
    int room_of(double x, double y) const {
        double a = std::atan2(y - centre.y, x - centre.x) - first_angle;
        while (a < 0) a += 2 * kPi;
        while (a >= 2 * kPi) a -= 2 * kPi;
        return std::min(kRoomCount - 1, static_cast<int>(a / wedge));
    }
    // Angular distance of a point from the nearest wedge boundary, as a distance in metres.
    double boundary_distance(double x, double y) const {
        const double r = std::hypot(x - centre.x, y - centre.y);
        double a = std::atan2(y - centre.y, x - centre.x) - first_angle;
        while (a < 0) a += 2 * kPi;
        const double within = std::fmod(a, wedge);
        return r * std::sin(std::min(within, wedge - within));
    }
};

// Room 0 holds the start line and is the finish room the race counts laps by ("room_099");
// the others are numbered on from 2.
inline std::string room_name(int k) {
    if (k == 0) return kFinishRoom;
    std::string digits = std::to_string(k + 1);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return "room_" + digits;
}
// The room name less its first four characters: the collision queries' key ("_001").
inline std::string key_of(int k) { return room_name(k).substr(4); }

class CircuitSite {
public:
    explicit CircuitSite(uint64_t seed);

    // Ground (circuit_ground.cpp).
    void build_terrain();
    void build_ribbon();
    void build_fences();
    // Features (circuit_features.cpp).
    void build_start_area();
    void build_buildings();
    void build_trees();
    void build_distant_trees();
    // Rooms (circuit.cpp).
    std::vector<Block> road_paths(int room) const;
    const Station& checkpoint_station() const;
    int checkpoint_room() const;
    Block checkpoint() const;
    Block thrown_dirt(const std::string& name, int material) const;
    Block part_request(int part_room, const std::string& module, double reach) const;
    Block chunk_block(const ChunkMeshes& c) const;
    void emit(SceneFile& scene, const std::string& scene_name, std::vector<WorldPart>* parts);
    // A lamp on a post: the post and a glowing head, lit by a point light of its own.
    void lamp_post(Vec3 foot, double height, ChunkMeshes& c);

    ChunkMeshes& chunk(int room, double x, double y);
    ChunkMeshes& chunk_at(const std::vector<Vec3>& corners);
    int room_at(const std::vector<Vec3>& corners);
    void ground_face(const std::vector<Vec3>& tri, uint32_t type);
    void object_face(const std::vector<Vec3>& poly);
    void band(const Vec3 (&q)[4], const std::pair<double, double> (&uv)[4], int material, uint32_t type);
    void box(const std::vector<Vec3>& footprint, double z0, double z1, int wall, int top, ChunkMeshes& c,
             bool collide, double tile = 8.0, bool bottom = false);
    std::vector<Vec3> footprint(Vec3 centre, Vec3 forward, double half_len, double half_depth) const;
    Vec3 kerb_outer(const Station& st, double side) const;
    Vec3 verge_outer(const Station& st, double side) const;
    Vec3 shoulder_outer(const Station& st, double side) const;
    bool on_apron(size_t station) const;

    uint64_t seed_;
    Track track_;
    Terrain terrain_;
    RoomLayout layout_;
    double step_ = 6, road_tile_ = 16, small_tile_ = 8;
    std::map<std::tuple<int, int, int>, ChunkMeshes> chunks_;
    std::vector<RoomCollision> collision_ = std::vector<RoomCollision>(kRoomCount);
    std::vector<std::pair<Vec3, double>> obstacles_;  // buildings and trees: centre, radius
    std::vector<Block> start_lights_;  // the start light's three lamps
    const ChunkMeshes* start_light_chunk_ = nullptr;
    int start_room_ = 0;
    CircuitSummary summary_;
};

}  // namespace worldgen
