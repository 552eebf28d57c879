// Polygon meshes as the scene file stores them.
#include "tools/worldgen/formats/mesh.h"

#include <algorithm>
#include <stdexcept>

namespace worldgen {

// Collects vertices and faces, baking each face's sunlight as it is added. One way of adding a
// polygon appends a new vertex for every corner, even where positions are equal; the other indexes
// vertices that must already be there. Both take the normal from the first three corners, so a
// face needs at least three, with one uv pair per corner.
uint16_t Mesh::vertex(Vec3 p) {
    if (positions.size() >= 65535) throw std::logic_error("mesh exceeds 16-bit vertex indices");
    positions.push_back(p);
    return static_cast<uint16_t>(positions.size() - 1);
}

void Mesh::polygon(const std::vector<Vec3>& corners, const std::vector<std::pair<double, double>>& uv,
                   int material) {
    MeshFace f;
    for (size_t i = 0; i < corners.size(); ++i) {
        f.indices.push_back(vertex(corners[i]));
        f.u.push_back(static_cast<float>(uv[i].first));
        f.v.push_back(static_cast<float>(uv[i].second));
    }
    f.material = material;
    // If these three corners lie on one line, the normal is zero and the face gets only the base
    // 0.42.
    f.brightness = sun_brightness(face_normal(corners[0], corners[1], corners[2]));
    faces.push_back(std::move(f));
}

void Mesh::polygon_on(const std::vector<uint16_t>& corners, const std::vector<std::pair<double, double>>& uv,
                      int material) {
    MeshFace f;
    f.indices = corners;
    for (size_t i = 0; i < corners.size(); ++i) {
        f.u.push_back(static_cast<float>(uv[i].first));
        f.v.push_back(static_cast<float>(uv[i].second));
    }
    f.material = material;
    f.brightness = sun_brightness(face_normal(positions[corners[0]], positions[corners[1]], positions[corners[2]]));
    faces.push_back(std::move(f));
}

Sphere bounds_of(const std::vector<Vec3>& points) {
    if (points.empty()) return {};
    Vec3 lo = points[0], hi = points[0];
    for (const Vec3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Sphere s{(lo + hi) * 0.5, 0.0};
    for (const Vec3& p : points) s.radius = std::max(s.radius, length(p - s.centre));
    // The margin keeps the farthest point strictly inside: (0,0,0) and (2,0,0) give centre (1,0,0)
    // and radius 1.01.
    s.radius += 0.01;
    return s;
}

Sphere Mesh::bounds() const { return bounds_of(positions); }

float sun_brightness(Vec3 n) {
    // With n of unit length too, the dot product is a cosine and brightness stays within 0.42 to
    // 1; n = (0,0,1) gives about 0.83.
    static const Vec3 sun = normalized({-0.45, 0.55, 0.70});
    const double lit = std::max(0.0, dot(n, sun));
    // Faces turned away from the sun keep the sky's light.
    return static_cast<float>(0.42 + 0.58 * lit);
}

}  // namespace worldgen
