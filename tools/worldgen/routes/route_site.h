// A route's building site: the track, the land, the rooms and everything placed so far, cut
// into drawing chunks and collision faces by room. The route builder lays the ground (terrain,
// road ribbon, rails), the place's layout module dresses it (start area, buildings, trees,
// lamps), and the builder then writes the rooms (doors, collision trees, road paths, tests).
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/worldgen/formats/mesh.h"
#include "tools/worldgen/routes/room_cells.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/formats/scene_file.h"
#include "tools/worldgen/routes/terrain.h"
#include "tools/worldgen/routes/track.h"

namespace worldgen {

inline constexpr double kChunk = 64.0;      // side of the drawing chunks the rooms' sort nodes order
inline constexpr double kFenceHeight = 1.4;
// A guard rail stands this far out on the verge, at the top of its fall: its foot nearly level
// with the kerb, so that a truck meets it square, its top above the truck's hull, with its wheels
// still on the flat. Further down the verge a truck rolled down the slope into it, leaning its way,
// and its hull went over the rail's top or lay pressed against it.
inline constexpr double kRailOffVerge = 0.3;
// A guard rail's depth, from its face towards the road to its face towards the field.
inline constexpr double kRailDepth = 0.2;
// The ribbon's grass shoulder reaches this far from the centreline; the ground grid is cut
// finer within kNearRoad of the road, and its triangles that reach under the ribbon are left out.
inline constexpr double kShoulder = 22.0;
inline constexpr double kNearRoad = 36.0;
// The road paths' width: within it, less the trucks' RoadWidthReducement (1 m), a truck's hull
// meets only the road's own surfaces, not the objects beside it. The carriageway with its kerbs:
// the corridor ends (at 8 m, the reader keeps whole metres) short of the guard rails (8.5 m), which
// the hull must meet. As wide as the verges, it hid every rail from the hull: only the wheels met
// them, and a truck drove through.
inline constexpr double kPathWidth = 9.0;
static_assert(kPathWidth - 1.0 < road::kHalfWidth + road::kKerbWidth + kRailOffVerge,
              "the trucks' road corridor must end before the guard rails");
static_assert(kPathWidth - 1.0 > road::kHalfWidth, "the corridor must take in the carriageway");

// What one chunk draws, in drawing order: the ground, the road on it, the objects on both; then
// its tree crowns in a near and a far form, its distant trees as sprites, and its lamps.
struct ChunkMeshes {
    Mesh ground, road, objects;
    Mesh crowns_near, crowns_far;
    std::vector<Block> lamps;
    std::vector<Block> sprites;  // distant trees
    std::vector<Block> extra;    // switched nodes drawn after the rest (the start light)
};

// Crowns are drawn in their full form nearer than this, in their plain form out to the far
// limit, and not at all beyond it (the fog has hidden them there).
// Trees farther than this from the road are sprites.
inline constexpr double kDistantTrees = 120.0;
inline constexpr double kCrownNear = 220.0, kCrownFar = kDayViewDistance;

// Collision faces of one room, by kind.
struct RoomCollision {
    std::map<uint32_t, std::vector<CollisionFace>> ground;  // by surface type
    std::vector<CollisionFace> objects;
    // The guard rails' fences: polylines along each rail's top edge on the road's side, the road
    // to the left of their direction.
    std::vector<std::vector<Vec3>> fences;
};

// The depot past the finish: the yard's size along the road and away from it.
inline constexpr double kDepotWidth = 44.0, kDepotDepth = 30.0;
struct DepotPlace {
    size_t junction = 0;  // the station where its branches leave the road
    Vec3 centre, forward, out;  // the yard's centre (at the shoulder's height), along and away from the road
};
DepotPlace depot_place(const RoutePlan& plan, const Track& track);

// Where buildings and trees may go, and how many.
struct Scatter {
    int count = 0;
    double near = 0, far = 0;  // distance from the road
    uint64_t salt = 0;          // which random draw
};

class RouteSite {
public:
    RouteSite(const RoutePlan& plan, uint64_t seed);

    // Ground (route_ground.cpp).
    void build_terrain();
    void build_ribbon();
    void build_fences();
    void build_edge_wall();
    // Fittings any place may use (route_features.cpp).
    void build_start_gantry();
    void build_buildings(const Scatter& scatter);
    void build_trees(const Scatter& copses, int trees);
    void build_distant_trees(int count);
    // Loose cargo beside the road, `clusters` heaps of one kind each, every so far along it.
    void build_trash(int clusters);
    // Marker posts along the straights and boards on the outside of the bends, one every `every`
    // metres of road, hinged so that a truck or a box knocks them over (at most kMostHinged).
    void build_hinged(double every);
    // A lamp on a post: the post and a glowing head, lit by a point light of its own.
    void lamp_post(Vec3 foot, double height);
    // A box from its footprint corners (counter-clockwise from above) between two heights.
    void box(const std::vector<Vec3>& footprint, double z0, double z1, int wall, int top, ChunkMeshes& c,
             bool collide, double tile = 8.0, bool bottom = false);
    std::vector<Vec3> footprint(Vec3 centre, Vec3 forward, double half_len, double half_depth) const;
    // A flat quad band of ground over the terrain (counter-clockwise from above), cut by room.
    void band(const Vec3 (&q)[4], const TexCoord (&uv)[4], int material, uint32_t type);
    // A water surface (counter-clockwise from above): drawn over what lies below, cut by room,
    // and not collided with: the trucks drive through it on the bed.
    void water(const std::vector<Vec3>& poly, double tile = 12.0);
    // Whether a round place is free of the road, the room borders and what stands already.
    bool clear(Vec3 c, double radius, double road_gap) const;
    // Ground height under a footprint: lowest and highest.
    std::pair<double, double> ground_span(const std::vector<Vec3>& points) const;

    // Rooms (route_rooms.cpp).
    void plan_rooms();
    std::vector<Block> road_paths(int room, const SceneVariant& variant) const;
    const Station& checkpoint_station(size_t number) const;
    // Race-scene nodes of every place (route_race.cpp).
    void build_checkpoints();
    void build_depot();
    void build_zones();
    void build_recovery_points();
    std::vector<Block> background_nodes(bool hardware) const;
    Block thrown_dirt(const std::string& name, int material) const;
    Block explosion() const;
    Block part_request(int part_room, const std::string& module, double reach) const;
    Block chunk_block(const ChunkMeshes& c) const;
    std::string room_name(int room, const SceneVariant& variant) const;
    std::string part_module(int room, const SceneVariant& variant) const;
    bool in_world_part(int room) const;
    void emit(SceneFile& scene, const SceneVariant& variant, std::vector<WorldPart>* parts) const;

    ChunkMeshes& chunk(int room, double x, double y);
    ChunkMeshes& chunk_at(const std::vector<Vec3>& corners);
    ChunkMeshes& chunk_of(Vec3 p) { return chunk(cells_.room_of(p.x, p.y), p.x, p.y); }
    int room_at(const std::vector<Vec3>& corners) const;
    // A ground face cut along the room borders: drawn in the chunk's `layer` and collided with.
    void ground_piece(const std::vector<Vec3>& poly, const std::vector<TexCoord>& uv, int material, uint32_t type,
                      Mesh ChunkMeshes::*layer);
    void object_face(const std::vector<Vec3>& poly);
    Vec3 kerb_outer(const Station& st, double side) const;
    Vec3 verge_outer(const Station& st, double side) const;
    Vec3 shoulder_outer(const Station& st, double side) const;

    RoutePlan plan_;
    uint64_t seed_;
    Track track_;
    Terrain terrain_;
    // Room names in the two kinds of scene file: [0] software, [1] hardware.
    std::vector<std::string> names_[2];
    RoomCells cells_;
    std::vector<bool> part_;
    double step_ = 6, road_tile_ = 16, small_tile_ = 8;
    std::map<std::tuple<int, int, int>, ChunkMeshes> chunks_;
    std::vector<RoomCollision> collision_;
    std::vector<std::pair<Vec3, double>> obstacles_;  // buildings and trees: centre, radius
    // Nodes placed in the room that holds them (tests, zones, flags, call nodes), and nodes at
    // the top of the scene (the spaces that place things, the sky dome).
    std::vector<std::pair<int, Block>> room_nodes_;
    std::vector<Block> top_nodes_;
    std::vector<Block> hinge_spaces_;  // the children of kHingeGround
    void add_room_node(Vec3 at, Block b) { room_nodes_.push_back({cells_.room_of(at.x, at.y), std::move(b)}); }
    // Road paths besides the road's own: branches (typed) that leave it at a junction station,
    // where the road's paths are split so that the branches link up with them.
    struct Branch {
        std::vector<Vec3> keys;
        uint32_t type = 0, code = 0;
    };
    std::vector<Branch> branches_;
    std::vector<size_t> junctions_;
    RouteSummary summary_;
    PointSound generator_;  // the diesel generator humming beside the start gantry
    int generator_room_ = -1;
};

// The rooms of a plan: their seeds (a room every `room_length` of road, one at each camera, the
// finish room's and the grid's), and which seed each name belongs to.
RoomCells plan_room_cells(const RoutePlan& plan, const Track& track, const WorldBounds& bounds,
                          std::vector<std::string> (&names)[2]);

}  // namespace worldgen
