// The circuit route: road, terrain, buildings, fences and the start area, cut into rooms joined
// by doors, with each room's road and object collision trees and the start pose.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/worldgen/geometry.h"
#include "tools/worldgen/scene_file.h"

namespace worldgen {

// Materials of the route's scene file, in table order, with their resource-description lines.
struct MaterialDef {
    std::string name;
    std::string parameters;  // e.g. "tex 1" or "col 19"
};
const std::vector<MaterialDef>& circuit_materials();
int material_index(const std::string& name);

// Surface types carried by the road tree's event records (word 0 = 1: a road surface).
namespace surface {
inline constexpr uint32_t kRoadSurface = 1;
inline constexpr uint32_t kAsphalt = 1, kLoose = 2, kHard = 5, kRough = 6;
}  // namespace surface

inline constexpr int kRoomCount = 6;
inline constexpr const char* kStartSpace = "start_pos";
inline constexpr const char* kFinishRoom = "room_099";
// Scene event the race counts checkpoints by: code 7 with the checkpoint's number. The circuit
// has one checkpoint, half a lap from the start line.
inline constexpr uint32_t kCheckpointEvent = 7;
// Road code of the paths where a computer-driven truck counts as having passed checkpoint 1.
inline constexpr uint32_t kCheckpointRoad = 7;

// Rooms at the far side of the circuit that stand in world parts of their own, loaded when the
// view comes near them; the channel's own scene keeps the others. They are never side by side,
// so a main-scene room lies between any two, and the request for the next part drops the last.
inline constexpr int kPartRooms[] = {2, 4};
bool in_world_part(int room);
// The module name of the world part that holds a room: "circuit\\<scene>_<room number>"; it
// names the part's files "<module>.b3d" and "<module>.res" from the game's folder.
std::string part_module(const std::string& scene_name, int room);

struct WorldPart {
    std::string module;
    SceneFile scene;
};

struct CircuitSummary {
    double track_length = 0;
    int stations = 0;
    int fence_segments = 0;
    int buildings = 0;
    int trees = 0;
    double min_height = 0, max_height = 0;  // of the road centreline
    Vec3 start_position;
    Vec3 start_forward;
    std::string start_room;
};

class CircuitSite;

// The circuit, built once from a seed and written into as many scene files as asked.
class Circuit {
public:
    explicit Circuit(uint64_t seed);
    ~Circuit();
    Circuit(const Circuit&) = delete;
    Circuit& operator=(const Circuit&) = delete;
    // Adds the route's rooms, the start pose space and the viewer record to the scene file whose
    // module is `scene_name`. With `parts`, the far rooms go into world parts of their own behind
    // doors that name them; without, every room stays in the scene.
    void emit(SceneFile& scene, const std::string& scene_name, std::vector<WorldPart>* parts);
    const CircuitSummary& summary() const;

private:
    std::unique_ptr<CircuitSite> site_;
};

// Every room in one scene file.
CircuitSummary build_circuit(SceneFile& scene, uint64_t seed);

}  // namespace worldgen
