// The circuit route: road, terrain, buildings, fences and the start area, cut into rooms.
#include "tools/worldgen/circuit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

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
        {"truck_tail", "col " + std::to_string(pal::kTailRed + 1)},
        {"metal", "col " + std::to_string(pal::kMetal + 4 + 1)},
        {"foliage", "tex 18"},
        {"bark", "col " + std::to_string(pal::kBrown + 8 + 1)},
    };
    return kMaterials;
}

int material_index(const std::string& name) {
    const auto& m = circuit_materials();
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].name == name) return static_cast<int>(i);
    throw std::logic_error("no material " + name);
}

namespace {

constexpr double kChunk = 64.0;
constexpr double kFenceHeight = 1.4;

struct ChunkMeshes {
    Mesh ground, road, objects;
};

// Collision faces of one room, by kind.
struct RoomCollision {
    std::map<uint32_t, std::vector<CollisionFace>> ground;  // by surface type
    std::vector<CollisionFace> objects;
};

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

std::string room_name(int k) {
    std::string digits = std::to_string(k + 1);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    return "room_" + digits;
}

std::string key_of(int k) { return room_name(k).substr(4); }

class CircuitBuilder {
public:
    CircuitBuilder(uint64_t seed) : seed_(seed), track_(seed), terrain_(track_, seed + 100) {
        const auto& st = track_.stations();
        for (const Station& s : st) layout_.centre = layout_.centre + s.centre;
        layout_.centre = layout_.centre * (1.0 / static_cast<double>(st.size()));
        layout_.centre.z = 0;
        const Station& start = st[track_.start_index()];
        layout_.first_angle = std::atan2(start.centre.y - layout_.centre.y, start.centre.x - layout_.centre.x) -
                              layout_.wedge / 2;
        const double n = static_cast<double>(st.size());
        step_ = track_.length() / n;
        road_tile_ = track_.length() / std::round(track_.length() / kRoadTileLength);
        small_tile_ = track_.length() / std::round(track_.length() / 8.0);
    }

    CircuitSummary build(SceneFile& scene) {
        build_terrain();
        build_ribbon();
        build_fences();
        build_start_area();
        build_buildings();
        build_trees();
        emit(scene);
        return summary_;
    }

private:
    ChunkMeshes& chunk(int room, double x, double y) {
        const int cx = static_cast<int>(std::floor(x / kChunk)), cy = static_cast<int>(std::floor(y / kChunk));
        return chunks_[{room, cy, cx}];
    }
    ChunkMeshes& chunk_at(const std::vector<Vec3>& corners) {
        Vec3 c;
        for (const Vec3& p : corners) c = c + p;
        c = c * (1.0 / static_cast<double>(corners.size()));
        return chunk(layout_.room_of(c.x, c.y), c.x, c.y);
    }
    int room_at(const std::vector<Vec3>& corners) {
        Vec3 c;
        for (const Vec3& p : corners) c = c + p;
        c = c * (1.0 / static_cast<double>(corners.size()));
        return layout_.room_of(c.x, c.y);
    }
    void ground_face(const std::vector<Vec3>& tri, uint32_t type) {
        collision_[static_cast<size_t>(room_at(tri))].ground[type].push_back({tri});
    }
    void object_face(const std::vector<Vec3>& poly) {
        collision_[static_cast<size_t>(room_at(poly))].objects.push_back({poly});
    }

    // A quad band of the road ribbon: visible as two triangles, collision as the same two.
    void band(const Vec3 (&q)[4], const std::pair<double, double> (&uv)[4], int material, uint32_t type) {
        const std::vector<Vec3> t1{q[0], q[1], q[2]}, t2{q[0], q[2], q[3]};
        ChunkMeshes& c = chunk_at({q[0], q[1], q[2], q[3]});
        c.road.polygon(t1, {uv[0], uv[1], uv[2]}, material);
        c.road.polygon(t2, {uv[0], uv[2], uv[3]}, material);
        ground_face(t1, type);
        ground_face(t2, type);
    }

    void build_terrain() {
        const WorldBounds& b = terrain_.bounds();
        const int nx = static_cast<int>(std::lround((b.x1 - b.x0) / Terrain::kCell));
        const int ny = static_cast<int>(std::lround((b.y1 - b.y0) / Terrain::kCell));
        std::vector<Vec3> grid(static_cast<size_t>((nx + 1) * (ny + 1)));
        std::vector<double> road_distance(grid.size());
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const double x = b.x0 + i * Terrain::kCell, y = b.y0 + j * Terrain::kCell;
                const size_t k = static_cast<size_t>(j * (nx + 1) + i);
                grid[k] = {x, y, terrain_.height(x, y)};
                track_.nearest(x, y, &road_distance[k]);
            }
        const int grass = material_index("grass"), dirt = material_index("dirt");
        auto at = [&](int i, int j) { return grid[static_cast<size_t>(j * (nx + 1) + i)]; };
        auto dist = [&](int i, int j) { return road_distance[static_cast<size_t>(j * (nx + 1) + i)]; };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // Alternate the diagonal so the ground does not ripple in one direction.
                const bool flip = ((i + j) & 1) != 0;
                const Vec3 p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
                const double d00 = dist(i, j), d10 = dist(i + 1, j), d11 = dist(i + 1, j + 1), d01 = dist(i, j + 1);
                std::vector<std::vector<Vec3>> tris;
                std::vector<double> tri_far;
                if (!flip) {
                    tris = {{p00, p10, p11}, {p00, p11, p01}};
                    tri_far = {std::max({d00, d10, d11}), std::max({d00, d11, d01})};
                } else {
                    tris = {{p00, p10, p01}, {p10, p11, p01}};
                    tri_far = {std::max({d00, d10, d01}), std::max({d10, d11, d01})};
                }
                for (size_t t = 0; t < tris.size(); ++t) {
                    const auto& tri = tris[t];
                    const Vec3 c = (tri[0] + tri[1] + tri[2]) * (1.0 / 3.0);
                    const Vec3 n = face_normal(tri[0], tri[1], tri[2]);
                    const bool bare = n.z < 0.82 || terrain_.cover(c.x, c.y) == 1;
                    std::vector<std::pair<double, double>> uv;
                    for (const Vec3& p : tri) uv.push_back({p.x / 12.0, p.y / 12.0});
                    chunk_at(tri).ground.polygon(tri, uv, bare ? dirt : grass);
                    // Ground wholly under the road ribbon is never touched by a wheel.
                    if (tri_far[t] > road::kCorridor - 0.5)
                        ground_face(tri, bare ? surface::kLoose : surface::kRough);
                }
            }
    }

    Vec3 kerb_outer(const Station& st, double side) const {
        Vec3 p = st.at(side * (road::kHalfWidth + road::kKerbWidth));
        p.z += road::kKerbRise;
        return p;
    }
    Vec3 verge_outer(const Station& st, double side) const {
        Vec3 p = st.centre + st.right * (side * road::kCorridor);
        p.z = terrain_.height(p.x, p.y);
        return p;
    }

    void build_ribbon() {
        const auto& st = track_.stations();
        const size_t n = st.size();
        const size_t start = track_.start_index();
        const int asphalt = material_index("road_asphalt"), start_mat = material_index("road_start");
        const int kerb = material_index("road_kerb"), grass = material_index("grass");
        for (size_t i = 0; i < n; ++i) {
            const Station& a = st[i];
            const Station& b = st[(i + 1) % n];
            const double sa = a.s, sb = a.s + step_;
            // Carriageway.
            const bool on_start = i + 1 == start || i == start;
            double va = sa / road_tile_, vb = sb / road_tile_;
            if (on_start) {
                const double s0 = st[start - 1].s;
                va = (sa - s0) / (2 * step_);
                vb = (sb - s0) / (2 * step_);
            }
            const Vec3 road_q[4] = {a.at(-road::kHalfWidth), a.at(road::kHalfWidth), b.at(road::kHalfWidth),
                                    b.at(-road::kHalfWidth)};
            band(road_q, {{0, va}, {1, va}, {1, vb}, {0, vb}}, on_start ? start_mat : asphalt, surface::kAsphalt);
            const double ka = sa / small_tile_, kb = sb / small_tile_;
            for (double side : {-1.0, 1.0}) {
                // Kerb: u runs from the road edge outwards.
                const Vec3 ea = a.at(side * road::kHalfWidth), eb = b.at(side * road::kHalfWidth);
                const Vec3 ka_p = kerb_outer(a, side), kb_p = kerb_outer(b, side);
                const Vec3 va_p = verge_outer(a, side), vb_p = verge_outer(b, side);
                if (side < 0) {
                    band({ka_p, ea, eb, kb_p}, {{1, ka}, {0, ka}, {0, kb}, {1, kb}}, kerb, surface::kHard);
                    band({va_p, ka_p, kb_p, vb_p}, {{0, ka}, {0.5, ka}, {0.5, kb}, {0, kb}}, grass, surface::kRough);
                } else {
                    band({ea, ka_p, kb_p, eb}, {{0, ka}, {1, ka}, {1, kb}, {0, kb}}, kerb, surface::kHard);
                    band({ka_p, va_p, vb_p, kb_p}, {{0, ka}, {0.5, ka}, {0.5, kb}, {0, kb}}, grass, surface::kRough);
                }
            }
        }
        summary_.track_length = track_.length();
        summary_.stations = static_cast<int>(n);
        summary_.min_height = 1e30;
        summary_.max_height = -1e30;
        for (const Station& s : st) {
            summary_.min_height = std::min(summary_.min_height, s.centre.z);
            summary_.max_height = std::max(summary_.max_height, s.centre.z);
        }
    }

    // Guard rails where the land falls away from the road.
    void build_fences() {
        const auto& st = track_.stations();
        const size_t n = st.size();
        const int rail = material_index("rail");
        const double offset = road::kCorridor - 0.4;
        auto flagged = [&](const Station& s, double side) {
            const Vec3 p = s.centre + s.right * (side * 32.0);
            return s.centre.z - terrain_.natural(p.x, p.y) > 4.0;
        };
        auto base = [&](const Station& s, double side) {
            // On the verge, which runs straight from the kerb's outer edge to the terrain.
            const double t = (offset - road::kHalfWidth - road::kKerbWidth) / road::kVergeWidth;
            return lerp(kerb_outer(s, side), verge_outer(s, side), t);
        };
        for (size_t i = 0; i < n; ++i) {
            const Station& a = st[i];
            const Station& b = st[(i + 1) % n];
            for (double side : {-1.0, 1.0}) {
                if (!flagged(a, side) || !flagged(b, side)) continue;
                const Vec3 a0 = base(a, side), b0 = base(b, side);
                const Vec3 up{0, 0, kFenceHeight};
                const double ua = a.s / 12.0, ub = (a.s + step_) / 12.0;
                // Facing the road, and the same rail seen from the field.
                std::vector<Vec3> inner, outer;
                if (side > 0) {
                    inner = {b0, a0, a0 + up, b0 + up};
                } else {
                    inner = {a0, b0, b0 + up, a0 + up};
                }
                outer = {inner[1], inner[0], inner[3], inner[2]};
                ChunkMeshes& c = chunk_at(inner);
                const double u0 = side > 0 ? ub : ua, u1 = side > 0 ? ua : ub;
                c.objects.polygon(inner, {{u0, 1}, {u1, 1}, {u1, 0}, {u0, 0}}, rail);
                c.objects.polygon(outer, {{u1, 1}, {u0, 1}, {u0, 0}, {u1, 0}}, rail);
                object_face(inner);
                object_face(outer);
                ++summary_.fence_segments;
            }
        }
    }

    // A box from its footprint corners (counter-clockwise from above) between two heights.
    void box(const std::vector<Vec3>& footprint, double z0, double z1, int wall, int top, ChunkMeshes& c,
             bool collide, double tile = 8.0, bool bottom = false) {
        const size_t n = footprint.size();
        double along = 0;
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = footprint[i], q = footprint[(i + 1) % n];
            const double len = length(q - p);
            const std::vector<Vec3> quad{{p.x, p.y, z0}, {q.x, q.y, z0}, {q.x, q.y, z1}, {p.x, p.y, z1}};
            const double u0 = along / tile, u1 = (along + len) / tile, v0 = (z1 - z0) / tile;
            c.objects.polygon(quad, {{u0, v0}, {u1, v0}, {u1, 0}, {u0, 0}}, wall);
            if (collide) object_face(quad);
            along += len;
        }
        std::vector<Vec3> roof;
        std::vector<std::pair<double, double>> uv;
        for (const Vec3& p : footprint) {
            roof.push_back({p.x, p.y, z1});
            uv.push_back({p.x / 10.0, p.y / 10.0});
        }
        c.objects.polygon(roof, uv, top);
        if (bottom) {
            std::vector<Vec3> under;
            std::vector<std::pair<double, double>> under_uv;
            for (size_t i = n; i-- > 0;) {
                under.push_back({footprint[i].x, footprint[i].y, z0});
                under_uv.push_back({footprint[i].x / 10.0, footprint[i].y / 10.0});
            }
            c.objects.polygon(under, under_uv, top);
        }
    }

    std::vector<Vec3> footprint(Vec3 centre, Vec3 forward, double half_len, double half_depth) const {
        const Vec3 right{forward.y, -forward.x, 0};
        return {centre - forward * half_len - right * half_depth, centre - forward * half_len + right * half_depth,
                centre + forward * half_len + right * half_depth, centre + forward * half_len - right * half_depth};
    }

    void build_start_area() {
        const auto& st = track_.stations();
        const size_t start = track_.start_index();
        const Station& s0 = st[start];
        const int concrete = material_index("concrete");
        // Concrete apron on the outside of the start straight, from the verge to the pit wall.
        const size_t first = start - 30, last = start + 14;
        for (size_t i = first; i < last; ++i) {
            const Station& a = st[i];
            const Station& b = st[i + 1];
            auto apron = [&](const Station& s, double o) {
                Vec3 p = s.centre + s.right * o;
                p.z = terrain_.height(p.x, p.y) + 0.05;
                return p;
            };
            const Vec3 q[4] = {apron(a, road::kCorridor), apron(a, 24.0), apron(b, 24.0), apron(b, road::kCorridor)};
            const double va = a.s / 8.0, vb = (a.s + step_) / 8.0;
            // Wound counter-clockwise from above: the right side runs from inner to outer.
            const Vec3 ccw[4] = {q[0], q[1], q[2], q[3]};
            band(ccw, {{road::kCorridor / 8.0, va}, {3.0, va}, {3.0, vb}, {road::kCorridor / 8.0, vb}}, concrete,
                 surface::kAsphalt);
        }
        // Pit building behind the apron, its garage doors facing the road.
        const Station& mid = st[(first + last) / 2];
        const double half_len = 0.5 * static_cast<double>(last - first) * step_;
        const Vec3 pit_centre = mid.centre + mid.right * 31.0;
        std::vector<Vec3> fp = footprint(pit_centre, mid.forward, half_len, 6.5);
        const double ground = terrain_.height(pit_centre.x, pit_centre.y);
        ChunkMeshes& c = chunk(layout_.room_of(pit_centre.x, pit_centre.y), pit_centre.x, pit_centre.y);
        // Footprint order: back-left, back-right, front-right, front-left in the road's frame;
        // the side facing the road (left in the frame) gets the garage doors.
        box(fp, ground - 1.0, ground + 6.0, material_index("concrete"), material_index("roof"), c, true);
        obstacles_.push_back({pit_centre, half_len + 6.5});
        const Vec3 d0 = fp[3], d1 = fp[0];
        const int garage = material_index("garage");
        for (int k = 0; k < 6; ++k) {
            // Doors stand a hand's breadth proud of the wall so they always draw over it.
            const Vec3 lift{0, 0, ground}, nudge = mid.right * -0.05;
            const Vec3 p = lerp(d0, d1, (k + 0.1) / 6.0) + nudge + lift, q = lerp(d0, d1, (k + 0.9) / 6.0) + nudge + lift;
            c.objects.polygon({p, q, q + Vec3{0, 0, 5.0}, p + Vec3{0, 0, 5.0}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
                              garage);
        }
        summary_.buildings += 1;

        // Start gantry: two pillars on the verges and a chequered beam over the road.
        const int metal = material_index("metal"), banner = material_index("banner");
        ChunkMeshes& g = chunk(layout_.room_of(s0.centre.x, s0.centre.y), s0.centre.x, s0.centre.y);
        for (double side : {-1.0, 1.0}) {
            const Vec3 base = s0.centre + s0.right * (side * 10.2);
            box(footprint(base, s0.forward, 0.3, 0.3), s0.centre.z - 1.5, s0.centre.z + 8.0, metal, metal, g, true);
        }
        box(footprint(s0.centre, s0.forward, 0.5, 10.5), s0.centre.z + 7.0, s0.centre.z + 8.0, banner, metal, g,
            false, 2.0, true);
        // Start lights hang under the beam facing the grid: a case node whose lists show them
        // dark, red and green.
        std::vector<std::vector<Block>> lists;
        for (const char* mat : {"light_off", "light_red", "light_green"}) {
            Mesh lamps;
            for (int k = -2; k <= 2; ++k) {
                const Vec3 c0 = s0.centre + s0.right * (k * 1.1) - s0.forward * 0.52 + Vec3{0, 0, 6.2};
                const Vec3 r = s0.right * 0.4;
                lamps.polygon({c0 - r, c0 + r, c0 + r + Vec3{0, 0, 0.7}, c0 - r + Vec3{0, 0, 0.7}},
                              {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material_index(mat));
            }
            lists.push_back({static_object_block("", {&lamps})});
        }
        Mesh probe;
        probe.positions = {s0.centre + Vec3{0, 0, 6.2}, s0.centre + s0.right * 3.0 + Vec3{0, 0, 6.9},
                           s0.centre - s0.right * 3.0 + Vec3{0, 0, 6.9}};
        start_lights_ = case_block("start_lights", probe.bounds(), 0, lists);
        start_room_ = layout_.room_of(s0.centre.x, s0.centre.y);

        summary_.start_forward = s0.forward;
        summary_.start_position = s0.at(-3.5) + Vec3{0, 0, 0.6};
        summary_.start_room = room_name(start_room_);
    }

    void build_buildings() {
        Random random(seed_ + 300);
        const WorldBounds& b = terrain_.bounds();
        const int walls[3] = {material_index("facade"), material_index("facade_brick"), material_index("brick")};
        for (int attempt = 0; attempt < 600 && summary_.buildings < 14; ++attempt) {
            const double half_len = random.range(5, 13), half_depth = random.range(4, 8), h = random.range(5, 14);
            const double radius = std::hypot(half_len, half_depth);
            Vec3 c{random.range(b.x0 + 200, b.x1 - 200), random.range(b.y0 + 200, b.y1 - 200), 0};
            double d = 0;
            const Station& near = track_.stations()[track_.nearest(c.x, c.y, &d)];
            if (d < road::kCorridor + 22 + radius || d > 140) continue;
            if (layout_.boundary_distance(c.x, c.y) < radius + 6) continue;
            bool clear = true;
            for (const auto& [pc, pr] : obstacles_)
                if (length(pc - c) < pr + radius + 12) clear = false;
            if (!clear) continue;
            const std::vector<Vec3> fp = footprint(c, near.forward, half_len, half_depth);
            double lo = 1e30, hi = -1e30;
            for (const Vec3& p : fp) {
                const double z = terrain_.height(p.x, p.y);
                lo = std::min(lo, z);
                hi = std::max(hi, z);
            }
            if (hi - lo > 5.0) continue;
            ChunkMeshes& ch = chunk(layout_.room_of(c.x, c.y), c.x, c.y);
            box(fp, lo - 1.0, hi + h, walls[random.between(0, 2)], material_index("roof"), ch, true);
            obstacles_.push_back({c, radius});
            ++summary_.buildings;
        }
    }

    // The centreline as road paths for the computer-driven trucks: one path for each stretch of
    // road inside the room, ending on the first key of the next room's stretch so that the
    // paths link up through the doors.
    std::vector<Block> road_paths(int room) const {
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
            out.push_back(way_block("way" + key_of(room) + "_" + std::to_string(out.size() + 1), keys));
        }
        return out;
    }

    // Copses of trees away from the road and the buildings: a trunk the trucks can hit and a
    // crown, either a pointed conifer or a rounded broadleaf.
    void build_trees() {
        Random random(seed_ + 400);
        ValueNoise copses(seed_ + 401);
        const WorldBounds& b = terrain_.bounds();
        const int bark = material_index("bark"), leaves = material_index("foliage");
        int planted = 0;
        // Copse centres first, then trees scattered round each.
        std::vector<Vec3> copse_centres;
        for (int attempt = 0; attempt < 400 && copse_centres.size() < 18; ++attempt) {
            const Vec3 c{random.range(b.x0 + 200, b.x1 - 200), random.range(b.y0 + 200, b.y1 - 200), 0};
            double d = 0;
            track_.nearest(c.x, c.y, &d);
            if (d > road::kCorridor + 30 && copses.at(c.x / 97.0, c.y / 97.0) > 0.3) copse_centres.push_back(c);
        }
        for (int attempt = 0; attempt < 4000 && planted < 260; ++attempt) {
            const Vec3& centre = copse_centres[static_cast<size_t>(attempt) % copse_centres.size()];
            const double a = random.range(0, 2 * kPi), r = 45.0 * std::sqrt(random.unit());
            const Vec3 c{centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0};
            double d = 0;
            track_.nearest(c.x, c.y, &d);
            if (d < road::kCorridor + 10) continue;
            bool clear = true;
            for (const auto& [pc, pr] : obstacles_)
                if (std::hypot(pc.x - c.x, pc.y - c.y) < pr + 4) clear = false;
            if (!clear) continue;
            const double ground = terrain_.height(c.x, c.y) - 0.3;
            const double height = random.range(7, 13), crown = random.range(1.8, 3.2);
            const bool conifer = random.unit() < 0.5;
            ChunkMeshes& ch = chunk(layout_.room_of(c.x, c.y), c.x, c.y);
            const double trunk_top = ground + (conifer ? 0.25 : 0.4) * height + 0.5;
            box(footprint(c, {1, 0, 0}, 0.22, 0.22), ground, trunk_top, bark, bark, ch, true, 2.0);
            const int sides = 7;
            const double turn = random.range(0, 2 * kPi);
            auto ring = [&](double z, double r) {
                std::vector<Vec3> pts;
                for (int k = 0; k < sides; ++k) {
                    const double a = turn + 2 * kPi * k / sides;
                    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a), z});
                }
                return pts;
            };
            const Vec3 apex{c.x, c.y, ground + height};
            const Vec3 base_point{c.x, c.y, trunk_top - 0.6};
            const double mid_z = conifer ? trunk_top : ground + 0.62 * height;
            const std::vector<Vec3> mid = ring(mid_z, crown);
            for (int k = 0; k < sides; ++k) {
                const Vec3& p = mid[static_cast<size_t>(k)];
                const Vec3& q = mid[static_cast<size_t>((k + 1) % sides)];
                const double u0 = 2.0 * k / sides, u1 = 2.0 * (k + 1) / sides;
                ch.objects.polygon({p, q, apex}, {{u0, 1}, {u1, 1}, {(u0 + u1) / 2, 0}}, leaves);
                ch.objects.polygon({q, p, base_point}, {{u1, 0}, {u0, 0}, {(u0 + u1) / 2, 1}}, leaves);
            }
            obstacles_.push_back({c, crown});
            ++planted;
        }
        summary_.trees = planted;
    }

    void emit(SceneFile& scene) {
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

        for (int k = 0; k < kRoomCount; ++k) {
            std::vector<Block> chunks;
            std::vector<Vec3> room_points;
            for (const auto& [key, c] : chunks_) {
                if (std::get<0>(key) != k) continue;
                chunks.push_back(static_object_block("", {&c.ground, &c.road, &c.objects}));
                for (const Mesh* m : {&c.ground, &c.road, &c.objects})
                    room_points.insert(room_points.end(), m->positions.begin(), m->positions.end());
            }
            if (k == start_room_) chunks.push_back(start_lights_);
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
            const double a0 = layout_.first_angle + k * layout_.wedge, a1 = a0 + layout_.wedge;
            const Vec3 low_centre{layout_.centre.x, layout_.centre.y, zlo - 20};
            const Vec3 rim1{layout_.centre.x + reach * std::cos(a1), layout_.centre.y + reach * std::sin(a1), zlo - 20};
            const Vec3 rim0{layout_.centre.x + reach * std::cos(a0), layout_.centre.y + reach * std::sin(a0), zhi + 400};
            const Vec3 high_centre{layout_.centre.x, layout_.centre.y, zhi + 400};
            Block to_next = door_block("", room_name((k + 1) % kRoomCount), low_centre,
                                       Vec3{rim1.x, rim1.y, zhi + 400});
            Block to_prev = door_block("", room_name((k + kRoomCount - 1) % kRoomCount),
                                       Vec3{rim0.x, rim0.y, zlo - 20}, high_centre);

            std::vector<Block> children;
            children.push_back(sort_block("", room_sphere, chunks));
            for (Block& way : road_paths(k)) children.push_back(std::move(way));
            children.push_back(std::move(road_tree));
            children.push_back(std::move(obj_tree));
            children.push_back(std::move(to_prev));
            children.push_back(std::move(to_next));
            scene.add_root(room_block(room_name(k), children));
        }

        // The start pose: the race's camera and start grid begin here.
        const Vec3 f = summary_.start_forward;
        scene.add_root(space_block(kStartSpace, {f.y, -f.x, 0}, f, {0, 0, 1}, summary_.start_position));
        scene.add_root(viewer_block(kStartSpace, summary_.start_room));
    }

    uint64_t seed_;
    Track track_;
    Terrain terrain_;
    RoomLayout layout_;
    double step_ = 6, road_tile_ = 16, small_tile_ = 8;
    std::map<std::tuple<int, int, int>, ChunkMeshes> chunks_;
    std::vector<RoomCollision> collision_ = std::vector<RoomCollision>(kRoomCount);
    std::vector<std::pair<Vec3, double>> obstacles_;  // buildings and trees: centre, radius
    Block start_lights_;
    int start_room_ = 0;
    CircuitSummary summary_;
};

}  // namespace

CircuitSummary build_circuit(SceneFile& scene, uint64_t seed) {
    CircuitBuilder builder(seed);
    return builder.build(scene);
}

}  // namespace worldgen
