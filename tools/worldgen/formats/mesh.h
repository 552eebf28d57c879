// Polygon meshes as the scene file stores them: a shared vertex array and faces that index it,
// each face with its own texture coordinates, material and baked brightness.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/geometry.h"

namespace worldgen {

struct MeshFace {
    std::vector<uint16_t> indices;
    std::vector<float> u, v;  // one pair per corner
    int material = 0;
    float brightness = 1.0f;  // 1 = fully lit; the renderer's flat level is 255 - 255 x brightness
    // Lit by the scene's light (its ambient level and lamps) where the game turns that on, the
    // night's, instead of being drawn at the baked brightness.
    bool lit = false;
};

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<MeshFace> faces;

    bool empty() const { return faces.empty(); }
    uint16_t vertex(Vec3 p);
    // A convex polygon, counter-clockwise seen from its front; the brightness comes from the sun.
    void polygon(const std::vector<Vec3>& corners, const std::vector<std::pair<double, double>>& uv, int material);
    // A convex polygon on vertices already in the mesh (shapes whose faces share corners).
    void polygon_on(const std::vector<uint16_t>& corners, const std::vector<std::pair<double, double>>& uv,
                    int material);
    // Sphere around every position (centre of the box, radius to the farthest point).
    Sphere bounds() const;
};

// Brightness of a face of normal n under the world's sun (the scene's faces are unlit and carry
// their light in the file).
float sun_brightness(Vec3 normal);

// A convex polygon as a collision face, counter-clockwise seen from its solid front.
struct CollisionFace {
    std::vector<Vec3> points;
};

Sphere bounds_of(const std::vector<Vec3>& points);

}  // namespace worldgen
