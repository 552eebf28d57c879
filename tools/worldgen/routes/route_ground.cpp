// A route's ground: the terrain grid, the road ribbon with kerbs, verges and shoulders, and the
// guard rails where the land falls away; every ground face is cut along the room borders.
#include <algorithm>
#include <cmath>

#include "tools/worldgen/routes/route_site.h"
#include "tools/worldgen/textures/textures.h"

namespace worldgen {

namespace {

// The plan's land with the depot's yard levelled, and its road with a concrete apron up to it.
// The land is drawn and met as a grid of kCell triangles, so the yard's pad levels every corner of
// every cell that reaches under the yard: a pad that ended at the yard's corners left cells whose
// far corners stood metres above or below it, their grass sloping up through the concrete's edge
// or falling away under it, and a truck driven across that edge tipped over. The route's own pads
// come after it and so keep their shape where they reach into its round (the circuit's run-off).
RoutePlan with_depot(RoutePlan plan, const Track& track) {
    const DepotPlace d = depot_place(plan, track);
    const TerrainPlan::Pad yard{d.centre, 0.5 * std::hypot(kDepotWidth, kDepotDepth) + Terrain::kCell * std::sqrt(2.0)};
    plan.terrain.pads.insert(plan.terrain.pads.begin(), yard);
    const long at = static_cast<long>(d.junction) - static_cast<long>(track.start_index());
    const double side = dot(d.out, track.stations()[d.junction].right) > 0 ? 1.0 : -1.0;
    plan.aprons.push_back({at - 5, at + 5, side});
    return plan;
}

}  // namespace

RouteSite::RouteSite(const RoutePlan& plan, uint64_t seed)
    : plan_(with_depot(plan, Track(plan.track))),
      seed_(seed),
      track_(plan.track),
      terrain_(track_, plan_.terrain, seed + 100),
      cells_(plan_room_cells(plan_, track_, terrain_.bounds(), names_)) {
    collision_.resize(static_cast<size_t>(cells_.count()));
    const double n = static_cast<double>(track_.spans());
    step_ = track_.length() / n;
    road_tile_ = track_.length() / std::max(1.0, std::round(track_.length() / kRoadTileLength));
    small_tile_ = track_.length() / std::max(1.0, std::round(track_.length() / 8.0));
}

ChunkMeshes& RouteSite::chunk(int room, double x, double y) {
    const int cx = static_cast<int>(std::floor(x / kChunk)), cy = static_cast<int>(std::floor(y / kChunk));
    return chunks_[{room, cy, cx}];
}

namespace {
Vec3 centroid(const std::vector<Vec3>& corners) {
    Vec3 c;
    for (const Vec3& p : corners) c = c + p;
    return c * (1.0 / static_cast<double>(corners.size()));
}
}  // namespace

ChunkMeshes& RouteSite::chunk_at(const std::vector<Vec3>& corners) { return chunk_of(centroid(corners)); }

int RouteSite::room_at(const std::vector<Vec3>& corners) const {
    const Vec3 c = centroid(corners);
    return cells_.room_of(c.x, c.y);
}

void RouteSite::ground_piece(const std::vector<Vec3>& poly, const std::vector<TexCoord>& uv, int material,
                             uint32_t type, Mesh ChunkMeshes::*layer) {
    for (const RoomCells::Piece& piece : cells_.cut(poly, uv)) {
        const Vec3 c = centroid(piece.points);
        (chunk(piece.room, c.x, c.y).*layer).polygon(piece.points, piece.uv, material);
        if (type == 0) continue;  // drawn only
        // Collision faces are triangles, fanned from the piece's first point.
        auto& faces = collision_[static_cast<size_t>(piece.room)].ground[type];
        for (size_t i = 1; i + 1 < piece.points.size(); ++i)
            faces.push_back({{piece.points[0], piece.points[i], piece.points[i + 1]}});
    }
}

void RouteSite::object_face(const std::vector<Vec3>& poly) {
    collision_[static_cast<size_t>(room_at(poly))].objects.push_back({poly});
}

// A quad band of the road ribbon: visible as two triangles, collision as the same two. A band
// across a room border is cut whole: cut as two triangles, the piece on one side of their
// diagonal would gain a corner in the middle of the other's edge, and the rasterizer can leave a
// pixel open along such an edge.
void RouteSite::band(const Vec3 (&q)[4], const TexCoord (&uv)[4], int material, uint32_t type) {
    const int room = cells_.room_of(q[0].x, q[0].y);
    bool one_room = true;
    for (const Vec3& p : q) one_room = one_room && cells_.room_of(p.x, p.y) == room;
    if (!one_room) {
        ground_piece({q[0], q[1], q[2], q[3]}, {uv[0], uv[1], uv[2], uv[3]}, material, type, &ChunkMeshes::road);
        return;
    }
    ground_piece({q[0], q[1], q[2]}, {uv[0], uv[1], uv[2]}, material, type, &ChunkMeshes::road);
    ground_piece({q[0], q[2], q[3]}, {uv[0], uv[2], uv[3]}, material, type, &ChunkMeshes::road);
}

void RouteSite::water(const std::vector<Vec3>& poly, double tile) {
    std::vector<TexCoord> uv;
    for (const Vec3& p : poly) uv.push_back({p.x / tile, p.y / tile});
    ground_piece(poly, uv, material_index("water"), 0, &ChunkMeshes::objects);
}

// The land as a grid of triangles. Cells near the road are cut finer and those of their
// triangles that reach under the road ribbon are left out: the ribbon (with its grass
// shoulders) covers that ground, and without overlapping it the painter's order of the chunks
// can never draw ground over the road.
void RouteSite::build_terrain() {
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
    auto triangle = [&](const std::vector<Vec3>& tri) {
        const Vec3 c = (tri[0] + tri[1] + tri[2]) * (1.0 / 3.0);
        const Vec3 n = face_normal(tri[0], tri[1], tri[2]);
        const bool bare = n.z < 0.82 || terrain_.cover(c.x, c.y) == 1;
        std::vector<TexCoord> uv;
        for (const Vec3& p : tri) uv.push_back({p.x / 12.0, p.y / 12.0});
        ground_piece(tri, uv, bare ? dirt : grass, bare ? surface::kLoose : surface::kRough, &ChunkMeshes::ground);
    };
    constexpr int kSplit = 3;  // sub-cells per cell side near the road
    auto near = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= nx || j >= ny) return false;
        return std::min({dist(i, j), dist(i + 1, j), dist(i + 1, j + 1), dist(i, j + 1)}) < kNearRoad;
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const Vec3 p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
            // Alternate the diagonal so the ground does not ripple in one direction.
            const bool flip = ((i + j) & 1) != 0;
            if (!near(i, j)) {
                if (!flip) {
                    triangle({p00, p10, p11});
                    triangle({p00, p11, p01});
                } else {
                    triangle({p00, p10, p01});
                    triangle({p10, p11, p01});
                }
                continue;
            }
            // Near the road: sub-cells whose corners lie on the land itself, so that the ground
            // meets the road's shoulder where it ends (corners between the coarse ones would leave
            // the grass up to a metre above or below the shoulder's edge: a step a truck run off
            // the road struck and was thrown over by). Corners on an edge shared with a coarse
            // cell stay on that cell's edge, so the two leave no crack between them.
            Vec3 sub[kSplit + 1][kSplit + 1];
            double sub_distance[kSplit + 1][kSplit + 1];
            for (int v = 0; v <= kSplit; ++v)
                for (int u = 0; u <= kSplit; ++u) {
                    const double fu = static_cast<double>(u) / kSplit, fv = static_cast<double>(v) / kSplit;
                    sub[v][u] = lerp(lerp(p00, p10, fu), lerp(p01, p11, fu), fv);
                    const bool on_coarse = (u == 0 && !near(i - 1, j)) || (u == kSplit && !near(i + 1, j)) ||
                                           (v == 0 && !near(i, j - 1)) || (v == kSplit && !near(i, j + 1));
                    if (!on_coarse) sub[v][u].z = terrain_.height(sub[v][u].x, sub[v][u].y);
                    track_.nearest(sub[v][u].x, sub[v][u].y, &sub_distance[v][u]);
                }
            for (int v = 0; v < kSplit; ++v)
                for (int u = 0; u < kSplit; ++u) {
                    const bool sub_flip = ((u + v) & 1) != static_cast<int>(flip);
                    // Two triangles of the sub-cell, counter-clockwise from above.
                    const int tris[2][3][2] = {
                        {{u, v}, {u + 1, v}, {sub_flip ? u : u + 1, v + 1}},
                        {{sub_flip ? u + 1 : u, v}, {u + 1, v + 1}, {u, v + 1}}};
                    for (const auto& t : tris) {
                        bool under_ribbon = false;
                        std::vector<Vec3> tri;
                        for (const auto& corner : t) {
                            tri.push_back(sub[corner[1]][corner[0]]);
                            if (sub_distance[corner[1]][corner[0]] < road::kCorridor - 1.0) under_ribbon = true;
                        }
                        if (!under_ribbon) triangle(tri);
                    }
                }
        }
}

Vec3 RouteSite::kerb_outer(const Station& st, double side) const {
    Vec3 p = st.at(side * (road::kHalfWidth + road::kKerbWidth));
    p.z += road::kKerbRise;
    return p;
}

Vec3 RouteSite::shoulder_outer(const Station& st, double side) const {
    Vec3 p = st.centre + st.right * (side * kShoulder);
    p.z = terrain_.height(p.x, p.y);
    return p;
}

Vec3 RouteSite::verge_outer(const Station& st, double side) const {
    Vec3 p = st.centre + st.right * (side * road::kCorridor);
    p.z = terrain_.height(p.x, p.y);
    return p;
}

void RouteSite::build_ribbon() {
    const auto& st = track_.stations();
    const size_t n = st.size();
    const size_t start = track_.start_index();
    const int asphalt = material_index("road_asphalt"), start_mat = material_index("road_start");
    const int kerb = material_index("road_kerb"), grass = material_index("grass");
    const int concrete = material_index("concrete"), gravel = material_index("gravel");
    // Stations counted from the start line (negative behind it on a loop).
    auto from_start = [&](size_t i) {
        long d = static_cast<long>(i) - static_cast<long>(start);
        if (track_.closed()) {
            const long half = static_cast<long>(n) / 2;
            if (d > half) d -= static_cast<long>(n);
            if (d < -half) d += static_cast<long>(n);
        }
        return d;
    };
    auto apron = [&](size_t i, double side) {
        for (const RoutePlan::Apron& a : plan_.aprons)
            if (a.side == side && from_start(i) >= a.from && from_start(i) < a.to) return true;
        return false;
    };
    for (size_t i = 0; i < track_.spans(); ++i) {
        const Station& a = st[i];
        const Station& b = st[track_.step(i, 1)];
        const double sa = a.s, sb = a.s + step_;
        // Carriageway.
        const bool on_start = i + 1 == start || i == start;
        double va = sa / road_tile_, vb = sb / road_tile_;
        if (on_start) {
            const double s0 = st[track_.step(start, -1)].s;
            va = (sa - s0) / (2 * step_);
            vb = (sb - s0) / (2 * step_);
        }
        const Vec3 road_q[4] = {a.at(-road::kHalfWidth), a.at(road::kHalfWidth), b.at(road::kHalfWidth),
                                b.at(-road::kHalfWidth)};
        bool loose = false;
        for (const RoutePlan::Stretch& g : plan_.gravel) loose = loose || (from_start(i) >= g.from && from_start(i) < g.to);
        band(road_q, {{0, va}, {1, va}, {1, vb}, {0, vb}}, on_start ? start_mat : loose ? gravel : asphalt,
             loose ? surface::kLoose : surface::kAsphalt);
        const double ka = sa / small_tile_, kb = sb / small_tile_;
        for (double side : {-1.0, 1.0}) {
            // Kerb: u runs from the road edge outwards.
            const Vec3 ea = a.at(side * road::kHalfWidth), eb = b.at(side * road::kHalfWidth);
            const Vec3 ka_p = kerb_outer(a, side), kb_p = kerb_outer(b, side);
            const Vec3 va_p = verge_outer(a, side), vb_p = verge_outer(b, side);
            // The shoulder runs on to where the ground left uncut beside the road begins; on an
            // apron it is concrete the trucks drive on.
            const Vec3 sa_p = shoulder_outer(a, side), sb_p = shoulder_outer(b, side);
            const bool hard = apron(i, side);
            const int outer = hard ? concrete : grass;
            const uint32_t outer_type = hard ? surface::kAsphalt : surface::kRough;
            const TexCoord shoulder_uv[4] = {{0, ka}, {1.2, ka}, {1.2, kb}, {0, kb}};
            if (side < 0) {
                band({ka_p, ea, eb, kb_p}, {{1, ka}, {0, ka}, {0, kb}, {1, kb}}, kerb, surface::kHard);
                band({va_p, ka_p, kb_p, vb_p}, {{0, ka}, {0.5, ka}, {0.5, kb}, {0, kb}}, grass, surface::kRough);
                band({sa_p, va_p, vb_p, sb_p}, shoulder_uv, outer, outer_type);
            } else {
                band({ea, ka_p, kb_p, eb}, {{0, ka}, {1, ka}, {1, kb}, {0, kb}}, kerb, surface::kHard);
                band({ka_p, va_p, vb_p, kb_p}, {{0, ka}, {0.5, ka}, {0.5, kb}, {0, kb}}, grass, surface::kRough);
                band({va_p, sa_p, sb_p, vb_p}, shoulder_uv, outer, outer_type);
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

// Guard rails where the land falls away from the road. Each rail is a solid beam: a face towards
// the road, one towards the field kRailDepth further out, a top, and an end at either end of a run.
// Two faces in one plane, back to back, held a hull point that lay in it by both: each frame it was
// pushed out towards the road by one and towards the field by the other, and the truck stuck there.
// A rail is met in every room within a truck's length of it: a truck meets only the faces of the
// rooms its points are in, and one just across a room border would otherwise drive through.
void RouteSite::build_fences() {
    constexpr double kReach = 12.0;
    const auto& st = track_.stations();
    const int rail = material_index("rail");
    const double offset = road::kHalfWidth + road::kKerbWidth + kRailOffVerge;
    auto flagged = [&](const Station& s, double side) {
        const Vec3 p = s.centre + s.right * (side * 32.0);
        return s.centre.z - terrain_.natural(p.x, p.y) > 4.0;
    };
    auto base = [&](const Station& s, double side) {
        // On the verge, which runs straight from the kerb's outer edge to the terrain.
        const double t = (offset - road::kHalfWidth - road::kKerbWidth) / road::kVergeWidth;
        return lerp(kerb_outer(s, side), verge_outer(s, side), t);
    };
    auto solid = [&](const std::vector<Vec3>& face, const std::vector<TexCoord>& uv) {
        chunk_at(face).objects.polygon(face, uv, rail);
        const Vec3 mid = (face[0] + face[2]) * 0.5;
        for (int room : cells_.rooms_within(mid.x, mid.y, kReach)) collision_[static_cast<size_t>(room)].objects.push_back({face});
    };
    // Each rail is also a fence (a wall of any height along the rail's face, met from the road's
    // side) whose points along its top edge a truck's hull meets as sharp points: a hull's corners
    // alone stand below and above the rail, and a truck leaning over the rail met nothing with its
    // side. A fence in pieces of a few stations, each held by every room it reaches into.
    std::vector<Vec3> fence[2];
    auto flush = [&](int k) {
        if (fence[k].size() >= 2) {
            // The road lies to the left of a fence's direction: the left rail runs against the road.
            if (k == 0) std::reverse(fence[k].begin(), fence[k].end());
            const Vec3 mid = lerp(fence[k].front(), fence[k].back(), 0.5);
            for (int room : cells_.rooms_within(mid.x, mid.y, kReach + length(fence[k].back() - fence[k].front()) / 2))
                collision_[static_cast<size_t>(room)].fences.push_back(fence[k]);
        }
        fence[k].clear();
    };
    const Vec3 up{0, 0, kFenceHeight};
    // The beam's foot on the field side reaches a little lower, into the verge's fall.
    const Vec3 sink{0, 0, -0.15};
    const double v_top = kRailDepth / kFenceHeight;
    for (size_t i = 0; i < track_.spans(); ++i) {
        const Station& a = st[i];
        const Station& b = st[track_.step(i, 1)];
        for (double side : {-1.0, 1.0}) {
            const int k = side > 0 ? 1 : 0;
            if (!flagged(a, side) || !flagged(b, side)) {
                flush(k);
                continue;
            }
            const Vec3 a0 = base(a, side), b0 = base(b, side);
            // Points every metre and a half along the top edge.
            const int n = std::max(1, static_cast<int>(std::ceil(length(b0 - a0) / 1.5)));
            for (int j = fence[k].empty() ? 0 : 1; j <= n; ++j) fence[k].push_back(lerp(a0, b0, double(j) / n) + up);
            if (fence[k].size() > 16) {
                const Vec3 last = fence[k].back();
                flush(k);
                fence[k].push_back(last);
            }
            const Vec3 a1 = a0 + a.right * (side * kRailDepth) + sink, b1 = b0 + b.right * (side * kRailDepth) + sink;
            const Vec3 a1t = a0 + a.right * (side * kRailDepth) + up, b1t = b0 + b.right * (side * kRailDepth) + up;
            const double ua = a.s / 12.0, ub = (a.s + step_) / 12.0;
            // Each face wound to face outwards from the beam: first the road's side, then the field's.
            if (side > 0) {
                solid({b0, a0, a0 + up, b0 + up}, {{ub, 1}, {ua, 1}, {ua, 0}, {ub, 0}});
                solid({a1, b1, b1t, a1t}, {{ua, 1}, {ub, 1}, {ub, 0}, {ua, 0}});
                solid({a0 + up, a1t, b1t, b0 + up}, {{ua, 0}, {ua, v_top}, {ub, v_top}, {ub, 0}});
            } else {
                solid({a0, b0, b0 + up, a0 + up}, {{ua, 1}, {ub, 1}, {ub, 0}, {ua, 0}});
                solid({b1, a1, a1t, b1t}, {{ub, 1}, {ua, 1}, {ua, 0}, {ub, 0}});
                solid({b0 + up, b1t, a1t, a0 + up}, {{ub, 0}, {ub, v_top}, {ua, v_top}, {ua, 0}});
            }
            // The ends of a run: facing back along the road at its start, on along it at its end.
            const Station& before = st[track_.step(i, -1)];
            const Station& after = st[track_.step(track_.step(i, 1), 1)];
            const bool starts = !(flagged(before, side) && flagged(a, side)) || track_.step(i, -1) == i;
            const bool ends = !(flagged(b, side) && flagged(after, side)) || track_.step(i, 1) == track_.step(track_.step(i, 1), 1);
            if (starts) {
                if (side > 0) solid({a0, a1, a1t, a0 + up}, {{0, 1}, {v_top, 1}, {v_top, 0}, {0, 0}});
                else solid({a1, a0, a0 + up, a1t}, {{0, 1}, {v_top, 1}, {v_top, 0}, {0, 0}});
            }
            if (ends) {
                if (side > 0) solid({b1, b0, b0 + up, b1t}, {{0, 1}, {v_top, 1}, {v_top, 0}, {0, 0}});
                else solid({b0, b1, b1t, b0 + up}, {{0, 1}, {v_top, 1}, {v_top, 0}, {0, 0}});
            }
            ++summary_.fence_segments;
        }
    }
    flush(0);
    flush(1);
}

// A wall all round the edge of the land, on the rim's crest: beyond the edge there is nothing to
// stand on, and a truck that drove off it fell for ever, faster and faster. The wall follows the
// ground's outermost cells, drawn and collided with facing the land and the void alike, in every
// room it reaches into (a truck meets only its own room's faces).
void RouteSite::build_edge_wall() {
    constexpr double kWallHeight = 4.0, kReach = Terrain::kCell;
    const int wall = material_index("concrete");
    const WorldBounds& b = terrain_.bounds();
    // The edge clockwise from above, so that each quad faces the land.
    const Vec3 corners[4] = {{b.x0, b.y0, 0}, {b.x0, b.y1, 0}, {b.x1, b.y1, 0}, {b.x1, b.y0, 0}};
    for (int side = 0; side < 4; ++side) {
        const Vec3 from = corners[side], to = corners[(side + 1) % 4];
        const int cells = static_cast<int>(std::lround(length(to - from) / Terrain::kCell));
        for (int i = 0; i < cells; ++i) {
            Vec3 p = lerp(from, to, static_cast<double>(i) / cells), q = lerp(from, to, static_cast<double>(i + 1) / cells);
            p.z = terrain_.height(p.x, p.y);
            q.z = terrain_.height(q.x, q.y);
            const Vec3 up{0, 0, kWallHeight};
            const std::vector<Vec3> inner{p, q, q + up, p + up}, outer{q, p, p + up, q + up};
            const double u0 = i * Terrain::kCell / 8.0, u1 = (i + 1) * Terrain::kCell / 8.0, v = kWallHeight / 8.0;
            ChunkMeshes& c = chunk_at(inner);
            c.objects.polygon(inner, {{u0, v}, {u1, v}, {u1, 0}, {u0, 0}}, wall);
            c.objects.polygon(outer, {{u1, v}, {u0, v}, {u0, 0}, {u1, 0}}, wall);
            const Vec3 mid = lerp(p, q, 0.5);
            for (int room : cells_.rooms_within(mid.x, mid.y, kReach))
                for (const std::vector<Vec3>* face : {&inner, &outer}) collision_[static_cast<size_t>(room)].objects.push_back({*face});
        }
    }
}

}  // namespace worldgen
