// The route's animated objects.
#include "tools/worldgen/routes/world_objects.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_parts.h"

namespace worldgen {

namespace {

constexpr const char* kBoardModel = "anm_board";
constexpr const char* kAirshipModel = "anm_airship";
constexpr int kDrumKind = 1;
constexpr double kPostHeight = 4.0;
constexpr double kAirshipHeight = 18.0;

// Somewhere beside the road `from` to `to` metres past the start, `off` metres beyond the verge's
// edge, clear for `radius`, in a room of the route's own module.
// The station `ahead` metres past the start.
const Station& station_ahead(const RouteSite& site, double ahead) {
    const auto& st = site.track_.stations();
    const size_t start = site.track_.start_index();
    for (long k = 1; k < static_cast<long>(st.size()); ++k) {
        const Station& s = st[site.track_.step(start, k)];
        double along = s.s - st[start].s;
        if (along < 0) along += site.track_.length();
        if (along >= ahead) return s;
    }
    return st[start];
}

std::optional<Station> free_spot(const RouteSite& site, double from, double to, double off, double radius,
                                 Random& random, Vec3& at) {
    const auto& st = site.track_.stations();
    const size_t start = site.track_.start_index();
    const double s0 = st[start].s;
    for (long k = 1; k < static_cast<long>(st.size()); ++k) {
        const Station& s = st[site.track_.step(start, k)];
        double along = s.s - s0;
        if (along < 0) along += site.track_.length();
        if (along < from) continue;
        if (along > to) break;
        const double side = random.unit() < 0.5 ? -1.0 : 1.0;
        for (double sign : {side, -side}) {
            const Vec3 c = s.centre + s.right * (sign * (road::kCorridor + 2 + radius + off));
            if (!site.clear(c, radius, road::kCorridor + 2)) continue;
            if (site.in_world_part(site.cells_.room_of(c.x, c.y))) continue;
            at = {c.x, c.y, site.terrain_.height(c.x, c.y)};
            return s;
        }
    }
    return std::nullopt;
}

Block placing_space(const std::string& name, Vec3 forward, Vec3 at) {
    return space_block(name, {forward.y, -forward.x, 0}, forward, {0, 0, 1}, at);
}

// The space that places an object: "anm" and the id's seven digits.
std::string space_name(const std::string& call) { return "anm" + call.substr(6); }

}  // namespace

std::string world_object_call_name(int cls, int kind, int number) {
    char text[32];
    std::snprintf(text, sizeof text, "anmobj%02d%02d%03d", cls, kind + 1, number);
    return text;
}

std::vector<Block> world_object_model_blocks() {
    std::vector<Block> out;
    // A board on its lower edge's middle, turning about its upright axis.
    Mesh board;
    box_mesh(board, {-1.6, -0.06, 0}, {1.6, 0.06, 1.6}, all_sides(material_index("reklama1")));
    out.push_back(static_object_block(kBoardModel, {&board}));
    // An airship about its middle, nose along +y: the hull with the boards' pictures on it, a
    // gondola under it and a fin over its tail.
    Mesh ship;
    box_mesh(ship, {-1.6, -7.0, -1.6}, {1.6, 7.0, 1.6}, all_sides(material_index("reklama2")));
    box_mesh(ship, {-0.6, -1.5, -2.4}, {0.6, 1.5, -1.6}, all_sides(material_index("metal")));
    box_mesh(ship, {-0.1, -7.0, 1.6}, {0.1, -5.0, 3.2}, all_sides(material_index("metal")));
    out.push_back(static_object_block(kAirshipModel, {&ship}));
    return out;
}

void build_world_objects(RouteSite& site) {
    Random random(site.seed_ + 950);
    Vec3 at;
    // A drum on fire, seen from the grid.
    if (auto s = free_spot(site, 50, 160, 1, 1.5, random, at)) {
        const std::string call = world_object_call_name(kFireClass, 0, 1);
        site.top_nodes_.push_back(placing_space(space_name(call), s->forward, at + Vec3{0, 0, 0.02}));
        const Vec3 half = trash_kinds()[kDrumKind].half;
        site.add_room_node(at, call_block(call, {{0, 0, half.z}, length(half)}, space_name(call), trash_model_name(kDrumKind)));
        site.obstacles_.push_back({at, 1.5});
    }
    // A board turning on top of a post.
    if (auto s = free_spot(site, 80, 200, 2, 2.5, random, at)) {
        const std::string call = world_object_call_name(kTurningClass, 0, 1);
        const int metal = material_index("metal");
        site.box(site.footprint(at, s->forward, 0.12, 0.12), at.z - 0.3, at.z + kPostHeight, metal, metal,
                 site.chunk_of(at), true);
        const Vec3 top = at + Vec3{0, 0, kPostHeight};
        site.top_nodes_.push_back(placing_space(space_name(call), s->forward, top));
        site.add_room_node(at, call_block(call, {{0, 0, 0.8}, 1.8}, space_name(call), kBoardModel));
        site.obstacles_.push_back({at, 2.5});
    }
    // An airship over the road, cruising round to its left.
    {
        const Station& s = station_ahead(site, 110);
        const int room = site.cells_.room_of(s.centre.x, s.centre.y);
        if (!site.in_world_part(room)) {
            const std::string call = world_object_call_name(kCruisingClass, 0, 1);
            const Vec3 high{s.centre.x, s.centre.y, site.terrain_.height(s.centre.x, s.centre.y) + kAirshipHeight};
            site.top_nodes_.push_back(placing_space(space_name(call), s.forward, high));
            site.add_room_node(s.centre, call_block(call, {{0, 0, 0}, 7.5}, space_name(call), kAirshipModel));
        }
    }
}

}  // namespace worldgen
