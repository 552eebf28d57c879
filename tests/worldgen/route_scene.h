// A route's scene file read back whole with the strict walker (the main scene and the rooms of
// its world parts), and the geometric questions the tests ask of it.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "scene_walk.h"
#include "tools/worldgen/route.h"
#include "world_fixture.h"

namespace worldgen_test {

using scene_walk::Node;
using scene_walk::V3;

inline V3 minus(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Height of a triangle's plane above (x, y) when (x, y) lies inside it seen from above.
inline bool height_in(const std::vector<V3>& t, double x, double y, double* z) {
    auto side = [&](V3 a, V3 b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    const double s0 = side(t[0], t[1]), s1 = side(t[1], t[2]), s2 = side(t[2], t[0]);
    if (s0 < -1e-6 || s1 < -1e-6 || s2 < -1e-6) return false;
    const V3 n = cross(minus(t[1], t[0]), minus(t[2], t[0]));
    if (std::fabs(n.z) < 1e-9) return false;
    *z = t[0].z - (n.x * (x - t[0].x) + n.y * (y - t[0].y)) / n.z;
    return true;
}

inline const Node* find(const std::vector<const Node*>& nodes, const std::string& name) {
    for (const Node* n : nodes)
        if (n->name == name) return n;
    return nullptr;
}

// Collision faces of a room's road tree with their surface type.
inline std::vector<std::pair<uint32_t, const std::vector<V3>*>> road_faces(const Node& room) {
    std::vector<const Node*> sub;
    scene_walk::collect(room, sub);
    std::vector<std::pair<uint32_t, const std::vector<V3>*>> out;
    const Node* tree = find(sub, "road" + room.name.substr(4));
    if (!tree) return out;
    std::vector<const Node*> under;
    scene_walk::collect(*tree, under);
    for (const Node* n : under)
        if (n->type == 23)
            for (const auto& f : n->collision_faces) out.push_back({n->word1, &f});
    return out;
}

// The room a door leads into; a door into another module names the module first.
inline std::string target_room(const Node& door) { return door.target.substr(door.target.find(':') + 1); }

struct RouteScene {
    scene_walk::Scene scene;

    RouteScene(const std::string& scene_file, const worldgen::Route& route, const worldgen::SceneVariant& variant) {
        scene = scene_walk::Walker(read_file(world() / scene_file)).walk();
        for (int k = 0; k < route.rooms().count(); ++k) {
            if (!route.in_world_part(k)) continue;
            std::string path = route.part_module(k, variant);
            std::replace(path.begin(), path.end(), '\\', '/');
            scene_walk::Scene part = scene_walk::Walker(read_file(world() / (path + ".b3d"))).walk();
            for (Node& r : part.roots) scene.roots.push_back(std::move(r));
        }
    }
    std::vector<const Node*> all_nodes() const {
        std::vector<const Node*> out;
        for (const Node& r : scene.roots) scene_walk::collect(r, out);
        return out;
    }
    const Node* root(const std::string& name) const {
        for (const Node& r : scene.roots)
            if (r.name == name) return &r;
        return nullptr;
    }
    const Node* viewer() const {
        for (const Node& r : scene.roots)
            if (r.type == 1) return &r;
        return nullptr;
    }
    // The room whose ground lies under (x, y), and the ground's height there; none when no room's is.
    const Node* room_under(double x, double y, double* z, uint32_t only_type = 0) const {
        for (const Node& r : scene.roots) {
            if (r.type != 19) continue;
            for (const auto& [type, face] : road_faces(r))
                if ((only_type == 0 || type == only_type) && height_in(*face, x, y, z)) return &r;
        }
        return nullptr;
    }
};

}  // namespace worldgen_test
