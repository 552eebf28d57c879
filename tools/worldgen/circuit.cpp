// The circuit route: its materials, and its rooms with their doors, collision trees and road paths.
#include "tools/worldgen/circuit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

#include "tools/worldgen/circuit_site.h"
#include "tools/worldgen/mesh.h"
#include "tools/worldgen/palette.h"
#include "tools/worldgen/random.h"
#include "tools/worldgen/terrain.h"
#include "tools/worldgen/textures.h"
#include "tools/worldgen/track.h"

namespace worldgen {

const std::vector<MaterialDef>& circuit_materials() {
    // Texture numbers follow paint_world_textures(); colours are palette entries plus one.
    static const std::vector<MaterialDef> kMaterials = {
        {"road_asphalt", "tex 1"},
        {"road_start", "tex 2"},
        {"road_kerb", "tex 3"},
        {"grass", "tex 4"},
        {"dirt", "tex 5"},
        {"concrete", "tex 6"},
        {"brick", "tex 7"},
        {"facade", "tex 8"},
        {"facade_brick", "tex 9"},
        {"garage", "tex 10"},
        {"roof", "tex 11"},
        {"rail", "ttx 12"},
        {"banner", "tex 13"},
        {"truck_cab", "tex 14"},
        {"truck_cargo", "tex 15"},
        {"truck_wheel", "tex 16"},
        {"truck_tread", "tex 17"},
        {"truck_chassis", "col " + std::to_string(pal::kGrey + 4 + 1)},
        {"truck_lamp", "col " + std::to_string(pal::kLamp + 1)},
        {"truck_glass", "col " + std::to_string(pal::kGlass + 1)},
        {"light_red", "col " + std::to_string(pal::kRed + 1)},
        {"light_green", "col " + std::to_string(6 + 1)},
        {"light_off", "col " + std::to_string(pal::kGrey + 2 + 1)},
        {"light_yellow", "col " + std::to_string(pal::kYellow + 15 + 1)},
        {"truck_tail", "col " + std::to_string(pal::kTailRed + 1)},
        {"metal", "col " + std::to_string(pal::kMetal + 4 + 1)},
        {"foliage", "tex 18"},
        {"bark", "col " + std::to_string(pal::kBrown + 8 + 1)},
        // Tyre marks: the race looks these up by name ("shadow" for the software renderer).
        {"shadow", "col " + std::to_string(pal::kGrey + 1 + 1) + " transp 0.6"},
        {"trace", "col " + std::to_string(pal::kGrey + 1 + 1) + " transp 0.5"},
    };
    return kMaterials;
}

int material_index(const std::string& name) {
    const auto& m = circuit_materials();
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].name == name) return static_cast<int>(i);
    throw std::logic_error("no material " + name);
}

// The centreline as road paths for the computer-driven trucks: one path for each stretch of
// road inside the room, ending on the first key of the next room's stretch so that the
// paths link up through the doors.
std::vector<Block> CircuitSite::road_paths(int room) const {
    const auto& st = track_.stations();
    const size_t n = st.size();
    auto room_of = [&](size_t i) { return layout_.room_of(st[i % n].centre.x, st[i % n].centre.y); };
    std::vector<Block> out;
    for (size_t first = 0; first < n; ++first) {
        if (room_of(first) != room || room_of(first + n - 1) == room) continue;
        std::vector<Vec3> keys;
        size_t i = first;
        while (room_of(i) == room && keys.size() < n) keys.push_back(st[i++ % n].centre + Vec3{0, 0, 0.5});
        keys.push_back(st[i % n].centre + Vec3{0, 0, 0.5});
        // The computer-driven trucks pass the checkpoint on the paths of its room.
        const uint32_t code = room == checkpoint_room() ? kCheckpointRoad : 0;
        out.push_back(way_block("way" + key_of(room) + "_" + std::to_string(out.size() + 1), keys, code));
    }
    return out;
}

// A spray of clods thrown up behind a wheel: small double-sided squares scattered in a fan.
Block CircuitSite::thrown_dirt(const std::string& name, int material) const {
    Random random(seed_ + 500 + static_cast<uint64_t>(material));
    Mesh spray;
    for (int i = 0; i < 24; ++i) {
        const double along = random.range(0.2, 1.6), side = random.range(-0.4, 0.4) * along;
        const Vec3 c{side, -along, random.range(0.0, 0.9) * along};
        const double size = random.range(0.04, 0.12);
        const Vec3 a{size, 0, 0}, b{0, size * 0.6, size};
        spray.polygon({c - a - b, c + a - b, c + a + b, c - a + b}, {{0, 0}, {0.2, 0}, {0.2, 0.2}, {0, 0.2}}, material);
        spray.polygon({c - a + b, c + a + b, c + a - b, c - a - b}, {{0, 0}, {0.2, 0}, {0.2, 0.2}, {0, 0.2}}, material);
    }
    return static_object_block(name, {&spray});
}

// Half a lap from the start line.
const Station& CircuitSite::checkpoint_station() const {
    const auto& st = track_.stations();
    return st[(track_.start_index() + st.size() / 2) % st.size()];
}

int CircuitSite::checkpoint_room() const {
    const Station& st = checkpoint_station();
    return layout_.room_of(st.centre.x, st.centre.y);
}

// Checkpoint 1: while the view passes within a sphere over the road there, an event tells the
// race that the truck got that far.
Block CircuitSite::checkpoint() const {
    const Station& st = checkpoint_station();
    const Sphere zone{st.centre + Vec3{0, 0, 2}, 30.0};
    return sphere_test_block("checkpoint_1", zone, {plain_event_block("", zone, kCheckpointEvent, 1)});
}

bool in_world_part(int room) {
    for (int k : kPartRooms)
        if (k == room) return true;
    return false;
}

std::string part_module(const std::string& scene_name, int room) {
    return "circuit\\" + scene_name + "_" + room_name(room).substr(5);
}

// While the view is within `reach` of the road's way into the world part that holds `part_room`,
// the room that holds the request asks for the part to be loaded, naming it by its module.
Block CircuitSite::part_request(int part_room, const std::string& module, double reach) const {
    const auto& st = track_.stations();
    const size_t n = st.size();
    const int before = (part_room + kRoomCount - 1) % kRoomCount;
    Vec3 crossing = st[0].centre;
    for (size_t i = 0; i < n; ++i) {
        const int a = layout_.room_of(st[i].centre.x, st[i].centre.y);
        const int b = layout_.room_of(st[(i + 1) % n].centre.x, st[(i + 1) % n].centre.y);
        if (a == before && b == part_room) {
            crossing = (st[i].centre + st[(i + 1) % n].centre) * 0.5;
            break;
        }
    }
    return sphere_event_block("", {crossing, reach}, b3d::kPartRequestCode, name_values(module));
}

// One drawing chunk: its ground, road and objects, then what stands on them: the start light,
// the tree crowns by their distance, the distant trees, the lamps.
Block CircuitSite::chunk_block(const ChunkMeshes& c) const {
    std::vector<Block> extra = &c == start_light_chunk_ ? start_lights_ : std::vector<Block>{};
    if (!c.crowns_near.empty()) {
        const Sphere near = c.crowns_near.bounds();
        extra.push_back(details_block("", near, {kCrownNear, kCrownFar},
                                      {{static_object_block("", {&c.crowns_near})},
                                       {static_object_block("", {&c.crowns_far})}}));
    }
    extra.insert(extra.end(), c.sprites.begin(), c.sprites.end());
    extra.insert(extra.end(), c.lamps.begin(), c.lamps.end());
    return static_object_block("", {&c.ground, &c.road, &c.objects}, "", std::move(extra));
}

void CircuitSite::emit(SceneFile& scene, const std::string& scene_name, std::vector<WorldPart>* parts) {
    const WorldBounds& b = terrain_.bounds();
    double zlo = 1e30, zhi = -1e30;
    for (const auto& [key, c] : chunks_)
        for (const Mesh* m : {&c.ground, &c.road, &c.objects})
            for (const Vec3& p : m->positions) {
                zlo = std::min(zlo, p.z);
                zhi = std::max(zhi, p.z);
            }
    double reach = 0;
    for (Vec3 corner : {Vec3{b.x0, b.y0, 0}, Vec3{b.x1, b.y0, 0}, Vec3{b.x0, b.y1, 0}, Vec3{b.x1, b.y1, 0}})
        reach = std::max(reach, length(corner - layout_.centre));
    reach += 50;

    auto split = [&](int k) { return parts != nullptr && in_world_part(k); };
    auto module_of = [&](int k) { return split(k) ? part_module(scene_name, k) : scene_name; };
    // A door into a room of another module names the module too; one within a module names the room.
    auto target = [&](int from, int to) {
        return module_of(from) == module_of(to) ? room_name(to) : module_of(to) + ":" + room_name(to);
    };

    for (int k = 0; k < kRoomCount; ++k) {
        std::vector<Block> chunks;
        std::vector<Vec3> room_points;
        for (const auto& [key, c] : chunks_) {
            if (std::get<0>(key) != k) continue;
            chunks.push_back(chunk_block(c));
            for (const Mesh* m : {&c.ground, &c.road, &c.objects, &c.crowns_near})
                room_points.insert(room_points.end(), m->positions.begin(), m->positions.end());
        }
        const Sphere room_sphere = bounds_of(room_points);
        const RoomCollision& col = collision_[static_cast<size_t>(k)];

        std::vector<Block> ground_events;
        for (uint32_t type : {surface::kAsphalt, surface::kHard, surface::kRough, surface::kLoose}) {
            auto it = col.ground.find(type);
            if (it == col.ground.end()) continue;
            ground_events.push_back(face_event_block("", surface::kRoadSurface, type, {}, it->second));
        }
        const std::string key = key_of(k);
        Block road_tree = static_group_block(
            "road" + key, room_sphere, "road" + key + "c",
            {static_group_block("road" + key + "c", room_sphere, "", ground_events)});
        std::vector<Block> object_events;
        if (!col.objects.empty()) object_events.push_back(face_event_block("", 0, 0, {}, col.objects));
        Block obj_tree = static_group_block("obj" + key, room_sphere, "obj" + key + "c",
                                            {static_group_block("obj" + key + "c", room_sphere, "", object_events)});

        // Doors on the two radial edges of the wedge; the next room lies counter-clockwise.
        const int next = (k + 1) % kRoomCount, prev = (k + kRoomCount - 1) % kRoomCount;
        const double a0 = layout_.first_angle + k * layout_.wedge, a1 = a0 + layout_.wedge;
        const Vec3 low_centre{layout_.centre.x, layout_.centre.y, zlo - 20};
        const Vec3 rim1{layout_.centre.x + reach * std::cos(a1), layout_.centre.y + reach * std::sin(a1), zlo - 20};
        const Vec3 rim0{layout_.centre.x + reach * std::cos(a0), layout_.centre.y + reach * std::sin(a0), zhi + 400};
        const Vec3 high_centre{layout_.centre.x, layout_.centre.y, zhi + 400};
        Block to_next = door_block("", target(k, next), low_centre, Vec3{rim1.x, rim1.y, zhi + 400});
        Block to_prev = door_block("", target(k, prev), Vec3{rim0.x, rim0.y, zlo - 20}, high_centre);

        std::vector<Block> children;
        // The room's drawing under the route's fog and ambient light.
        children.push_back(environment_block("", room_sphere, kAmbient, kFogStart, kFogEnd, pal::kFog,
                                             {sort_block("", room_sphere, chunks)}));
        if (k == checkpoint_room()) children.push_back(checkpoint());
        // A room of the main scene asks for the first part ahead along the route, whichever
        // room the view stands in; so the part behind is dropped as soon as the view has left it,
        // and only one part is ever asked for from a room (two would drop each other in turn).
        if (parts && !split(k)) {
            int ahead = next;
            while (!split(ahead) && ahead != k) ahead = (ahead + 1) % kRoomCount;
            if (ahead != k) children.push_back(part_request(ahead, module_of(ahead), reach));
        }
        for (Block& way : road_paths(k)) children.push_back(std::move(way));
        children.push_back(std::move(road_tree));
        children.push_back(std::move(obj_tree));
        children.push_back(std::move(to_prev));
        children.push_back(std::move(to_next));
        Block room = room_block(room_name(k), children);
        if (split(k)) {
            WorldPart part{module_of(k), SceneFile(scene.materials())};
            part.scene.add_root(std::move(room));
            parts->push_back(std::move(part));
        } else {
            scene.add_root(std::move(room));
        }
    }

    // What slipping wheels throw: "Throw" on loose ground, "Throw6" on rough grass. They are
    // drawn where a wheel slips, never in place, so they stand outside the rooms.
    scene.add_root(thrown_dirt("Throw", material_index("dirt")));
    scene.add_root(thrown_dirt("Throw6", material_index("grass")));

    // The start pose: the race's camera and start grid begin here.
    const Vec3 f = summary_.start_forward;
    scene.add_root(space_block(kStartSpace, {f.y, -f.x, 0}, f, {0, 0, 1}, summary_.start_position));
    scene.add_root(viewer_block(kStartSpace, summary_.start_room));
}

Circuit::Circuit(uint64_t seed) : site_(std::make_unique<CircuitSite>(seed)) {
    site_->build_terrain();
    site_->build_ribbon();
    site_->build_fences();
    site_->build_start_area();
    site_->build_buildings();
    site_->build_trees();
    site_->build_distant_trees();
}

Circuit::~Circuit() = default;

void Circuit::emit(SceneFile& scene, const std::string& scene_name, std::vector<WorldPart>* parts) {
    site_->emit(scene, scene_name, parts);
}

const CircuitSummary& Circuit::summary() const { return site_->summary_; }

CircuitSummary build_circuit(SceneFile& scene, uint64_t seed) {
    Circuit circuit(seed);
    circuit.emit(scene, "circ", nullptr);
    return circuit.summary();
}

}  // namespace worldgen
