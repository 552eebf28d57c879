// Fittings any place may use: boxes, lamp posts, the start gantry with its lights, buildings,
// copses of trees and distant trees.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/worldgen/routes/route_site.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/textures/sprites.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_parts.h"

namespace worldgen {

// A box from its footprint corners (counter-clockwise from above) between two heights.
void RouteSite::box(const std::vector<Vec3>& footprint, double z0, double z1, int wall, int top, ChunkMeshes& c,
                      bool collide, double tile, bool bottom) {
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

std::vector<Vec3> RouteSite::footprint(Vec3 centre, Vec3 forward, double half_len, double half_depth) const {
    const Vec3 right{forward.y, -forward.x, 0};
    return {centre - forward * half_len - right * half_depth, centre - forward * half_len + right * half_depth,
            centre + forward * half_len + right * half_depth, centre + forward * half_len - right * half_depth};
}

// The start gantry: two pillars on the verges and a chequered beam over the road, with the
// start light under it and floodlights beside it.
void RouteSite::build_start_gantry() {
    // The start pose faces along the straight the grid stands on: the road's direction from 60 m
    // behind the line, not the line's own station, whose neighbour ahead may lie in the next bend.
    Station s0 = track_.stations()[track_.start_index()];
    const Station& behind = track_.stations()[track_.step(track_.start_index(), -10)];
    Vec3 along = s0.centre - behind.centre;
    along.z = 0;
    if (length(along) > 1.0) {
        s0.forward = normalized(along);
        s0.right = {s0.forward.y, -s0.forward.x, 0};
    }
    const int metal = material_index("metal"), banner = material_index("banner");
    ChunkMeshes& g = chunk_of(s0.centre);
    for (double side : {-1.0, 1.0}) {
        const Vec3 base = s0.centre + s0.right * (side * 10.2);
        box(footprint(base, s0.forward, 0.3, 0.3), s0.centre.z - 1.5, s0.centre.z + 8.0, metal, metal, g, true);
    }
    box(footprint(s0.centre, s0.forward, 0.5, 10.5), s0.centre.z + 7.0, s0.centre.z + 8.0, banner, metal, g,
        false, 2.0, true);
    // The start light hangs under the beam facing the grid: red, yellow and green lamps, each a
    // case node the race's start light switches (case 0 dark, case 1 lit), in a dark housing.
    const Vec3 housing = s0.centre - s0.forward * 0.35 + Vec3{0, 0, 6.55};
    box(footprint(housing, s0.forward, 0.15, 2.0), s0.centre.z + 6.0, s0.centre.z + 7.0, metal, metal, g, false,
        2.0, true);
    struct Lamp {
        const char* key;
        const char* lit;
        double offset;
    };
    for (const Lamp& lamp : {Lamp{"RedSvetKey", "light_red", -1.3}, Lamp{"YellowSvetKey", "light_yellow", 0.0},
                             Lamp{"GreenSvetKey", "light_green", 1.3}}) {
        // Just off the housing's faces: the one towards the grid and the one over the road ahead.
        const Vec3 middle = s0.centre + s0.right * lamp.offset - s0.forward * 0.35 + Vec3{0, 0, 6.15};
        const Vec3 c0 = middle - s0.forward * 0.17, c1 = middle + s0.forward * 0.17;
        const Vec3 r = s0.right * 0.35, up{0, 0, 0.7};
        std::vector<std::vector<Block>> lists;
        for (const char* mat : {"light_off", lamp.lit}) {
            Mesh lens;
            // Facing back along the road, towards the trucks on the grid.
            lens.polygon({c0 - r, c0 + r, c0 + r + up, c0 - r + up}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
                         material_index(mat));
            // The pole truck stands under the light, so the cameras that film the start from the
            // road ahead (the replay's among them) look at the housing's other face: the same lamp
            // shows there, or they would see a bare box where the light is.
            lens.polygon({c1 + r, c1 - r, c1 - r + up, c1 + r + up}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
                         material_index(mat));
            lists.push_back({static_object_block("", {&lens})});
        }
        // Drawn with the chunk that holds the gantry, after it, so its housing never covers them.
        g.extra.push_back(case_block(lamp.key, {middle + up * 0.5, 0.6}, 0, lists));
    }
    // A board beside the grid greets the drivers in the language of the game's texts: case 0
    // Russian, case 1 English.
    {
        const Vec3 foot = s0.centre + s0.right * -15.0 - s0.forward * 12.0;
        const Vec3 base{foot.x, foot.y, terrain_.height(foot.x, foot.y)};
        const Vec3 across = s0.right * 2.0, up{0, 0, 2.0}, lift{0, 0, 2.2};
        std::vector<std::vector<Block>> lists;
        for (const char* material : {"sign_rus", "sign_eng"}) {
            Mesh board;
            // Facing back along the road, towards the grid.
            board.polygon({base + lift - across, base + lift + across, base + lift + across + up, base + lift - across + up},
                          {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material_index(material));
            lists.push_back({static_object_block("", {&board})});
        }
        ChunkMeshes& c = chunk_of(base);
        for (double side : {-1.8, 1.8})
            box(footprint(base + s0.right * side, s0.forward, 0.08, 0.08), base.z - 0.5, base.z + 2.3,
                material_index("metal"), material_index("metal"), c, true);
        c.extra.push_back(case_block("english", {base + lift + up * 0.5, 2.5}, 0, lists));
    }
    // Floodlights beside the gantry's pillars, a little behind the line.
    for (double side : {-1.0, 1.0}) {
        Vec3 foot = s0.centre + s0.right * (side * 13.0) - s0.forward * 6.0;
        foot.z = terrain_.height(foot.x, foot.y);
        lamp_post(foot, 9.0);
    }
    // The diesel generator that powers the gantry stands right of the road, a little past the
    // line, and is heard from the road as a truck passes.
    const Vec3 gen = s0.centre + s0.right * 16.0 + s0.forward * 5.0;
    const double gen_ground = terrain_.height(gen.x, gen.y);
    box(footprint(gen, s0.forward, 1.0, 0.6), gen_ground - 0.2, gen_ground + 1.3, metal, metal, chunk_of(gen), true);
    generator_ = PointSound{"generatorSound", Vec3{gen.x, gen.y, gen_ground + 0.8}, 6.0, 70.0, 1.0, 100};
    generator_room_ = cells_.room_of(gen.x, gen.y);
    summary_.start_forward = s0.forward;
    summary_.start_position = s0.at(-3.5) + Vec3{0, 0, 0.6};
    summary_.start_room = cells_.room_of(summary_.start_position.x, summary_.start_position.y);
}

void RouteSite::lamp_post(Vec3 foot, double height) {
    ChunkMeshes& c = chunk_of(foot);
    const int metal = material_index("metal");
    Mesh post;
    const std::vector<Vec3> pole = footprint(foot, {1, 0, 0}, 0.12, 0.12);
    const std::vector<Vec3> head = footprint(foot + Vec3{0, 0, height}, {1, 0, 0}, 0.45, 0.45);
    const size_t n = pole.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = pole[i], q = pole[(i + 1) % n], z0{0, 0, foot.z - 0.5 - p.z}, z1{0, 0, foot.z + height - p.z};
        post.polygon({p + z0, q + z0, q + z1, p + z1}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, metal);
        object_face({p + z0, q + z0, q + z1, p + z1});
    }
    // The head glows from every side and from below.
    const int glow = material_index("truck_lamp");
    const Vec3 drop{0, 0, -0.5};
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = head[i], q = head[(i + 1) % n];
        post.polygon({p + drop, q + drop, q, p}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, glow);
    }
    post.polygon({head[3] + drop, head[2] + drop, head[1] + drop, head[0] + drop}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                 glow);
    post.polygon({head[0], head[1], head[2], head[3]}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, metal);
    for (MeshFace& f : post.faces)
        if (f.material == glow) f.brightness = 1.0f;
    LampLight light;
    light.position = foot + Vec3{0, 0, height - 0.6};
    light.range = 25.0;
    light.red = 1.0f, light.green = 0.92f, light.blue = 0.7f;
    c.lamps.push_back(lamp_block("", light, false, {static_object_block("", {&post})}));
}

bool RouteSite::clear(Vec3 c, double radius, double road_gap) const {
    const WorldBounds& b = terrain_.bounds();
    if (c.x < b.x0 + 60 || c.x > b.x1 - 60 || c.y < b.y0 + 60 || c.y > b.y1 - 60) return false;
    double d = 0;
    track_.nearest(c.x, c.y, &d);
    if (d < road_gap + radius) return false;
    // Objects are not cut at room borders: one that stood across a border would be drawn past
    // the edge of the door it is seen through.
    if (cells_.border_distance(c.x, c.y) < radius + 2) return false;
    for (const auto& [pc, pr] : obstacles_)
        if (std::hypot(pc.x - c.x, pc.y - c.y) < pr + radius) return false;
    return true;
}

std::pair<double, double> RouteSite::ground_span(const std::vector<Vec3>& points) const {
    double lo = 1e30, hi = -1e30;
    for (const Vec3& p : points) {
        const double z = terrain_.height(p.x, p.y);
        lo = std::min(lo, z);
        hi = std::max(hi, z);
    }
    return {lo, hi};
}

// Buildings beside the road, turned to face it.
void RouteSite::build_buildings(const Scatter& scatter) {
    Random random(seed_ + 300 + scatter.salt);
    const WorldBounds& b = terrain_.bounds();
    const int walls[3] = {material_index("facade"), material_index("facade_brick"), material_index("brick")};
    int placed = 0;
    for (int attempt = 0; attempt < 60 * scatter.count && placed < scatter.count; ++attempt) {
        const double half_len = random.range(5, 13), half_depth = random.range(4, 8), h = random.range(5, 14);
        const double radius = std::hypot(half_len, half_depth);
        Vec3 c{random.range(b.x0 + 200, b.x1 - 200), random.range(b.y0 + 200, b.y1 - 200), 0};
        double d = 0;
        const Station& near = track_.stations()[track_.nearest(c.x, c.y, &d)];
        if (d > scatter.far || !clear(c, radius + 6, std::max(scatter.near, road::kCorridor + 16))) continue;
        const std::vector<Vec3> fp = footprint(c, near.forward, half_len, half_depth);
        const auto [lo, hi] = ground_span(fp);
        if (hi - lo > 5.0) continue;
        box(fp, lo - 1.0, hi + h, walls[random.between(0, 2)], material_index("roof"), chunk_of(c), true);
        obstacles_.push_back({c, radius});
        ++placed;
    }
    summary_.buildings += placed;
}

// Copses of trees away from the road and the buildings: a trunk the trucks can hit and a
// crown, either a pointed conifer or a rounded broadleaf.
void RouteSite::build_trees(const Scatter& copses, int trees) {
    Random random(seed_ + 400 + copses.salt);
    ValueNoise patches(seed_ + 401 + copses.salt);
    const WorldBounds& b = terrain_.bounds();
    const int bark = material_index("bark"), leaves = material_index("foliage");
    int planted = 0;
    // Copse centres first, then trees scattered round each.
    std::vector<Vec3> copse_centres;
    for (int attempt = 0; attempt < 40 * copses.count && static_cast<int>(copse_centres.size()) < copses.count;
         ++attempt) {
        const Vec3 c{random.range(b.x0 + 200, b.x1 - 200), random.range(b.y0 + 200, b.y1 - 200), 0};
        double d = 0;
        track_.nearest(c.x, c.y, &d);
        if (d > copses.near && d < copses.far && patches.at(c.x / 97.0, c.y / 97.0) > 0.3) copse_centres.push_back(c);
    }
    if (copse_centres.empty()) return;
    for (int attempt = 0; attempt < 16 * trees && planted < trees; ++attempt) {
        const Vec3& centre = copse_centres[static_cast<size_t>(attempt) % copse_centres.size()];
        const double a = random.range(0, 2 * kPi), r = 45.0 * std::sqrt(random.unit());
        const Vec3 c{centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0};
        const double height = random.range(7, 13), crown = random.range(1.8, 3.2);
        if (!clear(c, crown, road::kCorridor + 10)) continue;
        const double ground = terrain_.height(c.x, c.y) - 0.3;
        const bool conifer = random.unit() < 0.5;
        ChunkMeshes& ch = chunk_of(c);
        const double trunk_top = ground + (conifer ? 0.25 : 0.4) * height + 0.5;
        box(footprint(c, {1, 0, 0}, 0.22, 0.22), ground, trunk_top, bark, bark, ch, true, 2.0);
        const int sides = 7;
        const double turn = random.range(0, 2 * kPi);
        auto ring = [&](double z, double radius) {
            std::vector<Vec3> pts;
            for (int k = 0; k < sides; ++k) {
                const double angle = turn + 2 * kPi * k / sides;
                pts.push_back({c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), z});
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
            ch.crowns_near.polygon({p, q, apex}, {{u0, 1}, {u1, 1}, {(u0 + u1) / 2, 0}}, leaves);
            ch.crowns_near.polygon({q, p, base_point}, {{u1, 0}, {u0, 0}, {(u0 + u1) / 2, 1}}, leaves);
        }
        // The far form: a three-sided cone, enough for a few pixels.
        for (size_t k = 0; k < 3; ++k) {
            const Vec3& p = mid[k * sides / 3];
            const Vec3& q = mid[((k + 1) % 3) * sides / 3];
            ch.crowns_far.polygon({p, q, apex}, {{0, 1}, {1, 1}, {0.5, 0}}, leaves);
        }
        obstacles_.push_back({c, crown});
        ++planted;
    }
    summary_.trees += planted;
}

// Far from the road, where no truck comes near, trees are sprites: a silhouette of a size to
// suit their distance.
void RouteSite::build_distant_trees(int count) {
    Random random(seed_ + 450);
    const WorldBounds& b = terrain_.bounds();
    std::vector<std::pair<double, int>> levels;
    for (size_t i = 0; i < std::size(kSilhouetteFrom); ++i) levels.push_back({kSilhouetteFrom[i], static_cast<int>(i)});
    int placed = 0;
    for (int attempt = 0; attempt < 20 * count && placed < count; ++attempt) {
        const Vec3 c{random.range(b.x0 + 60, b.x1 - 60), random.range(b.y0 + 60, b.y1 - 60), 0};
        if (!clear(c, 2.0, kDistantTrees)) continue;
        const Vec3 foot{c.x, c.y, terrain_.height(c.x, c.y) - 0.2};
        const double height = random.range(8, 12);
        chunk_of(c).sprites.push_back(size_sprite_block("", foot, {foot + Vec3{0, 0, height / 2}, height / 2}, levels));
        obstacles_.push_back({c, 2.0});
        ++placed;
    }
}

// Heaps of crates, drums or bales on the shoulder, their call nodes named as the race's walk over
// animated objects reads them ("anmobj", class 2, kind and number).
void RouteSite::build_trash(int clusters) {
    Random random(seed_ + 600);
    const auto& st = track_.stations();
    const size_t start = track_.start_index();
    int number = 0;
    for (int c = 0; c < clusters; ++c) {
        // Evenly along the road, clear of the start and the grid behind it.
        const double along = (c + 0.5) / clusters;
        const size_t i = track_.step(track_.closed() ? start : 0, static_cast<long>(along * static_cast<double>(st.size())));
        const long apart = std::labs(static_cast<long>(i) - static_cast<long>(start));
        if (std::min(apart, track_.closed() ? static_cast<long>(st.size()) - apart : apart) < 45) continue;
        const Station& s = st[i];
        const int kind = random.between(0, static_cast<int>(trash_kinds().size()) - 1);
        const double side = random.unit() < 0.5 ? -1.0 : 1.0;
        const int count = random.between(2, 5);
        for (int k = 0; k < count; ++k) {
            const Vec3 at = s.centre + s.right * (side * random.range(13.0, 18.0)) + s.forward * random.range(-6.0, 6.0);
            const double radius = length(trash_kinds()[static_cast<size_t>(kind)].half) + 0.3;
            bool free = cells_.border_distance(at.x, at.y) > radius + 1;
            for (const auto& [pc, pr] : obstacles_)
                if (std::hypot(pc.x - at.x, pc.y - at.y) < pr + radius) free = false;
            if (!free) continue;
            const double heading = random.range(0, 2 * kPi);
            const Vec3 f{std::cos(heading), std::sin(heading), 0};
            const Vec3 foot{at.x, at.y, terrain_.height(at.x, at.y) + 0.05};
            const std::string call = trash_call_name(kind, ++number);
            const std::string space = "tbox" + call.substr(6);
            top_nodes_.push_back(space_block(space, {f.y, -f.x, 0}, f, {0, 0, 1}, foot));
            const Vec3 half = trash_kinds()[static_cast<size_t>(kind)].half;
            add_room_node(at, call_block(call, {{0, 0, half.z}, length(half)}, space, trash_model_name(kind)));
            obstacles_.push_back({at, radius});
        }
    }
}

namespace {
// The numbered nodes that net.cfg lists by name and the game looks up: "hinge_001" and so on.
std::string three_digit_name(const char* stem, int number) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%03d", stem, number);
    return text;
}
}  // namespace

std::string hinge_space_name(int number) { return three_digit_name("hinge_", number); }
std::string hinge_sharp_name(int number) { return three_digit_name("sharp_", number); }
std::string course_flag_name(int number) { return three_digit_name("K_FLAG_", number); }
std::string course_flag_base_name(int number) { return three_digit_name("K_HFLAG_", number); }

// What a truck meets of a hinged object: spheres round points of its post and board (in the
// object's frame), the record's reach from the first point, and the hinge tag.
namespace {
Block hinge_sharp(int number, const std::vector<Vec3>& points, double sphere) {
    double reach = 0;
    for (const Vec3& p : points) reach = std::max(reach, length(p - points[0]));
    reach += sphere;
    const std::vector<uint32_t> values{float_bits(static_cast<float>(reach)), kHingeTag};
    return polyline_event_block(hinge_sharp_name(number), {points[0], reach}, 1,
                                static_cast<uint32_t>(std::lround(sphere * 100)), values, points);
}
}  // namespace

void RouteSite::build_hinged(double every) {
    const auto& st = track_.stations();
    const size_t start = track_.start_index();
    const long stride = std::max(1L, std::lround(every / (track_.length() / static_cast<double>(st.size()))));
    const int post = material_index("road_kerb"), metal = material_index("metal");
    int number = 0, straight = 0;
    // From a little past the start line (a post on the start straight, within reach of the grid)
    // round the loop, or to the end of an open road.
    const long first = 12, last = static_cast<long>(st.size()) - (track_.closed() ? 30 : 12 + static_cast<long>(start));
    for (long k = first; k < last && number < kMostHinged; k += stride) {
        const Station& s = st[track_.step(start, k)];
        // In a bend a board on its outside faces the oncoming trucks; on a straight the posts
        // stand on either side in turn.
        double curvature = 0;
        for (long j = -3; j <= 3; ++j) curvature += st[track_.step(start, k + j)].curvature / 7;
        const bool bend = std::fabs(curvature) > 1.0 / 160.0;
        const double side = bend ? (curvature > 0 ? 1.0 : -1.0) : (straight++ % 2 == 0 ? 1.0 : -1.0);
        // On the verge, which runs straight from the kerb's outer edge down to the terrain.
        const double out = 1.6;
        const Vec3 at = lerp(kerb_outer(s, side), verge_outer(s, side), out / road::kVergeWidth);
        const double radius = bend ? 1.0 : 0.4;
        bool free = cells_.border_distance(at.x, at.y) > radius + 2;
        for (const auto& [pc, pr] : obstacles_)
            if (std::hypot(pc.x - at.x, pc.y - at.y) < pr + radius + 1) free = false;
        if (!free) continue;
        const Vec3 foot = at;
        ++number;
        // The object's frame: x away from the road, y along it, z up; the foot at its origin.
        Mesh m;
        std::vector<Vec3> points;
        if (bend) {
            box_mesh(m, {-0.05, -0.05, -0.4}, {0.05, 0.05, 1.5}, all_sides(metal));
            box_mesh(m, {-0.04, -0.8, 0.9}, {0.04, 0.8, 1.5}, {post, post, post, post, metal, metal});
            points = {{0, 0, 0.35}, {0, 0, 0.8}, {0, -0.6, 1.2}, {0, 0, 1.2}, {0, 0.6, 1.2}};
        } else {
            box_mesh(m, {-0.07, -0.07, -0.4}, {0.07, 0.07, 1.1}, {post, post, post, post, metal, metal});
            points = {{0, 0, 0.3}, {0, 0, 0.7}, {0, 0, 1.0}};
        }
        const Vec3 x = s.right * side, y = s.forward * side;
        const std::string space = hinge_space_name(number);
        hinge_spaces_.push_back(space_block(space, x, y, {0, 0, 1}, foot));
        const Sphere bounds{{0, 0, 0.6}, bend ? 1.2 : 0.8};
        // Drawn with its chunk, after the ground it stands on.
        chunk_of(at).extra.push_back(
            group_block("", bounds, space, {static_object_block("", {&m}), hinge_sharp(number, points, 0.2)}));
        obstacles_.push_back({at, radius});
    }
    summary_.hinged = number;
}

}  // namespace worldgen
