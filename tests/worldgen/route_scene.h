// A route's scene file read back whole with the strict walker (the main scene and the rooms of
// its world parts), and the geometric questions the tests ask of it.
#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scene_walk.h"
#include "tools/worldgen/routes/route.h"
#include "world_fixture.h"

namespace worldgen_test {

using scene_walk::Node;
using scene_walk::V3;

inline V3 minus(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Height of a triangle's plane above (x, y) when (x, y) lies inside it seen from above.
// The corners are looked up once and never copied, and the first side the point lies outside ends
// the test: the tests ask this of every ground face for thousands of points, and the sanitizer build
// runs the test code unoptimised.
inline bool height_in(const std::vector<V3>& t, double x, double y, double* z) {
    const V3 &t0 = t[0], &t1 = t[1], &t2 = t[2];
    auto side = [&](const V3& a, const V3& b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    if (side(t0, t1) < -1e-6 || side(t1, t2) < -1e-6 || side(t2, t0) < -1e-6) return false;
    const V3 n = cross(minus(t1, t0), minus(t2, t0));
    if (std::fabs(n.z) < 1e-9) return false;
    *z = t0.z - (n.x * (x - t0.x) + n.y * (y - t0.y)) / n.z;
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
            for (const auto& [type, face] : ground_of(r))
                if ((only_type == 0 || type == only_type) && height_in(*face, x, y, z)) return &r;
        }
        return nullptr;
    }

private:
    // Each room's road faces, gathered at its first question (the scene does not change after reading).
    const std::vector<std::pair<uint32_t, const std::vector<V3>*>>& ground_of(const Node& room) const {
        auto [at, added] = ground_.try_emplace(&room);
        if (added) at->second = road_faces(room);
        return at->second;
    }
    mutable std::map<const Node*, std::vector<std::pair<uint32_t, const std::vector<V3>*>>> ground_;
};

}  // namespace worldgen_test
