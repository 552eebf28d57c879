// The route builder: one place of the game (its road with verges and kerbs, terrain, rooms and
// doors, collision trees, road paths, test nodes and fittings) built from the place's plan and
// written into its scene files.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/routes/room_cells.h"
#include "tools/worldgen/formats/scene_file.h"
#include "tools/worldgen/routes/terrain.h"
#include "tools/worldgen/routes/track.h"

namespace worldgen {

// Materials of every route's scene file, in table order, with their resource-description lines.
struct MaterialDef {
    std::string name;
    std::string parameters;  // e.g. "tex 1" or "col 19"
};
const std::vector<MaterialDef>& world_materials();
int material_index(const std::string& name);

// Surface types carried by the road tree's event records (word 0 = 1: a road surface). A wading
// bed lies under water: a truck on it below the height 0 is buoyed and held back by the water.
namespace surface {
inline constexpr uint32_t kRoadSurface = 1;
inline constexpr uint32_t kAsphalt = 1, kLoose = 2, kWading = 4, kHard = 5, kRough = 6;
}  // namespace surface

inline constexpr const char* kStartSpace = "start_pos";
// The room the race counts laps by: entering it after the last checkpoint ends a lap.
inline constexpr const char* kFinishRoom = "room_099";
// Scene event the race counts checkpoints by: code 7 with the checkpoint's number.
inline constexpr uint32_t kCheckpointEvent = 7;
// Road code of the paths where a computer-driven truck counts as having passed a checkpoint.
inline constexpr uint32_t kCheckpointRoad = 7;
// Other scene events: the depot that ends the race, open ground without road walls, the edge
// where a truck leaves the world, and a room's set of recovery points.
inline constexpr uint32_t kDepotEvent = 666, kOpenGroundEvent = 12, kLeaveWorldEvent = 3264, kRecoveryEvent = 11;

// A fixed TV camera of a route: the point whose nearness sets it off, where it stands, and the
// room it is looked up in by hardware and by software rendering.
// Roadside posts and bend boards a blow tilts or fells: each hangs from a space node of its own
// ("hinge_001" on) under the one unmoved space kHingeGround, so that its own matrix is its place in
// the world (the form the network's space records carry). Their hinge record: tag word halves 2, 1.
inline constexpr const char* kHingeGround = "hinge_ground";
inline constexpr int kMostHinged = 40;
inline constexpr uint32_t kHingeTag = 0x00010002;
std::string hinge_space_name(int number);
std::string hinge_sharp_name(int number);
// The trial's course flags: "K_FLAG_001" on, each with its base "K_HFLAG_001".
inline constexpr int kMostFlags = 24;
std::string course_flag_name(int number);
std::string course_flag_base_name(int number);

struct TrackCamera {
    Vec3 trigger, position;
    std::string hardware_room, software_room;
};

// Which of a route's scene files is written: the 8-bit software renderer's, or the one the
// other renderers load ("*2"), whose rooms have the hardware names and which holds the nodes
// only hardware rendering looks for.
struct SceneVariant {
    std::string module;  // "circ" or "circ2": the scene file's name less ".b3d"
    bool hardware = false;
};

class RouteSite;

// The light of a place: fog towards a palette entry, the ambient level, and its sky pictures.
// The race sees 1000 m by day and 300 m at night, so the fog must be whole by then: what lies
// beyond is cut off, and fog that ends farther would show the cut as a hard edge.
inline constexpr double kDayViewDistance = 1000.0, kNightViewDistance = 300.0;
struct Ambience {
    double ambient = 0.35, fog_start = 450.0, fog_end = kDayViewDistance;
    int fog_colour = 8;
    bool night = false;
};

// What makes one place: its layout, written by the place's own module.
struct RoutePlan {
    std::string folder;  // "circuit": its files lie there, and its world parts are named from it
    TrackPlan track;
    TerrainPlan terrain;
    Vec3 white_flag, red_flag;  // the race map's start and finish marks
    // How far the road may run beyond the map after the start (the grid waits behind it).
    double map_slack = 0.0;
    Ambience ambience;
    std::vector<TrackCamera> cameras;
    // Rooms: one every `room_length` metres of road, besides a room around each camera and the
    // finish room around `finish_seed`; `grid_seed` keeps the start grid out of the finish room.
    double room_length = 240.0;
    // Digits of the other rooms' numbers in the software and in the hardware scene file, as the
    // camera rooms' names have them.
    int room_digits[2] = {2, 3};
    Vec3 finish_seed, grid_seed;
    // Rooms, counted along the road from the start, that stand in world parts of their own.
    std::vector<int> part_rooms;
    // Concrete hard standing instead of the grass shoulder, on one side (+1 right, -1 left) of
    // the stations `from` to `to` counted from the start line.
    struct Apron {
        long from = 0, to = 0;
        double side = 1.0;
    };
    std::vector<Apron> aprons;
    // The checkpoints the race counts, in order: each this far along the road from the start, as a
    // share of the road's length.
    std::vector<double> checkpoints;
    double checkpoint_radius = 30.0;
    // The depot past the finish: how many stations past the red flag its branches leave the road,
    // and the side it lies on. Driving into it ends the race (zone 666); the computer trucks
    // park there, each on a branch typed with its slot's bit.
    long depot_past_finish = 5;
    double depot_side = 1.0;
    // Stretches of gravel instead of asphalt: stations counted from the start.
    struct Stretch {
        long from = 0, to = 0;
    };
    std::vector<Stretch> gravel;
    // Scene events besides the route's own: a sphere, the code and its value.
    struct Zone {
        Vec3 centre;
        double radius = 10.0;
        uint32_t code = 0, value = 0;
    };
    std::vector<Zone> zones;
    // Whether the land's edge is ringed with zones where a truck leaves the world (3264): so on
    // the race routes; in the town between races nothing answers such a zone.
    bool edge_leaves_world = true;
    // The place's own fittings, placed after the ground and the road.
    std::function<void(RouteSite&)> dress;
};

struct WorldPart {
    std::string module;
    SceneFile scene;
};

struct RouteSummary {
    double track_length = 0;
    int stations = 0;
    int fence_segments = 0;
    int buildings = 0;
    int trees = 0;
    int hinged = 0;
    double min_height = 0, max_height = 0;  // of the road centreline
    Vec3 start_position;
    Vec3 start_forward;
    int start_room = 0;
    int finish_room = 0;
    std::vector<int> checkpoint_rooms;  // the room of each checkpoint
    std::vector<int> room_order;  // the rooms in the order the road first enters them from the start
};

// A route built once from its plan and a seed and written into as many scene files as asked.
class Route {
public:
    Route(const RoutePlan& plan, uint64_t seed);
    ~Route();
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    // Adds the route's rooms, the start pose space and the viewer record to the scene file. With
    // `parts`, the plan's part rooms go into world parts of their own behind doors that name them;
    // without, every room stays in the scene.
    void emit(SceneFile& scene, const SceneVariant& variant, std::vector<WorldPart>* parts) const;

    const RoutePlan& plan() const;
    const Track& track() const;
    const RoomCells& rooms() const;
    const RouteSummary& summary() const;
    // A room's name in a scene file, and the module of the world part that holds a part room:
    // "<folder>\\<module>_<room number>", naming the part's files from the game's folder.
    std::string room_name(int room, const SceneVariant& variant) const;
    std::string part_module(int room, const SceneVariant& variant) const;
    bool in_world_part(int room) const;

private:
    std::unique_ptr<RouteSite> site_;
};

}  // namespace worldgen
