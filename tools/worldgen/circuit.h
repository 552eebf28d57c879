// The circuit route: road, terrain, buildings, fences and the start area, cut into rooms joined
// by doors, with each room's road and object collision trees and the start pose.
#pragma once
#include <cstdint>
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

// Adds the route's rooms, the start pose space and the viewer record to the scene file.
CircuitSummary build_circuit(SceneFile& scene, uint64_t seed);

}  // namespace worldgen
