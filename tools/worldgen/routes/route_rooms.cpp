// The rooms of a route: their seeds and names, and each room written out with its drawing, its
// doors into its neighbours, its collision trees, its road paths and its tests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

namespace {

// Stations in the order the road runs from the start line (an open road from its first station).
std::vector<size_t> stations_from_start(const Track& track) {
    std::vector<size_t> out;
    const size_t n = track.stations().size();
    const size_t first = track.closed() ? track.start_index() : 0;
    for (size_t k = 0; k < n; ++k) out.push_back((first + k) % n);
    return out;
}

// A branch's keys cut where they pass from one room into the next: a piece for each room, the
// point on the cells' border ending one piece and beginning the next, so that the pieces link up
// through the doors as the road's own stretches do (a truck finds only its own room's paths, and a
// bay beyond the room its branch leaves from would have no road leading to it).
std::vector<std::pair<int, std::vector<Vec3>>> pieces_by_room(const RoomCells& cells, const std::vector<Vec3>& keys) {
    std::vector<std::pair<int, std::vector<Vec3>>> out;
    if (keys.empty()) return out;
    auto room_at = [&](const Vec3& p) { return cells.room_of(p.x, p.y); };
    int room = room_at(keys.front());
    std::vector<Vec3> piece{keys.front()};
    for (size_t i = 1; i < keys.size(); ++i) {
        Vec3 from = piece.back();
        const Vec3 to = keys[i];
        // The cells are convex: a stretch leaves each at most once, and meets every room in turn.
        for (int rooms = 0; room_at(to) != room && rooms < 8; ++rooms) {
            double inside = 0, outside = 1;
            for (int k = 0; k < 40; ++k) {
                const double mid = (inside + outside) / 2;
                (room_at(from + (to - from) * mid) == room ? inside : outside) = mid;
            }
            const Vec3 border = from + (to - from) * outside;
            piece.push_back(border);
            out.emplace_back(room, std::move(piece));
            room = room_at(border);
            piece = {border};
            from = border;
        }
        piece.push_back(to);
    }
    out.emplace_back(room, std::move(piece));
    return out;
}

std::string numbered(int number, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "room_%0*d", digits, number);
    return text;
}

// A guard rail's fence in a room's object tree: an event of points named "sharp..." (so that a hull
// meets its points as well as its line), each point a ball of 5 cm, its reach from the first point.
Block rail_fence(const std::vector<Vec3>& points, size_t number) {
    constexpr double kBall = 0.05;
    double reach = 0;
    for (const Vec3& p : points) reach = std::max(reach, length(p - points[0]));
    reach += kBall;
    char name[32];
    std::snprintf(name, sizeof name, "sharp_rail_%03zu", number);
    return polyline_event_block(name, {points[0], reach}, 1, static_cast<uint32_t>(std::lround(kBall * 100)),
                                {float_bits(static_cast<float>(reach))}, points);
}

}  // namespace

RoomCells plan_room_cells(const RoutePlan& plan, const Track& track, const WorldBounds& bounds,
                          std::vector<std::string> (&names)[2]) {
    struct Seed {
        Vec3 at;
        std::string software, hardware;
    };
    std::vector<Seed> seeds{{plan.finish_seed, kFinishRoom, kFinishRoom}};
    for (const TrackCamera& camera : plan.cameras) seeds.push_back({camera.position, camera.software_room, camera.hardware_room});
    seeds.push_back({plan.grid_seed, "", ""});
    // A room every `room_length` of road, where no room is centred yet.
    const auto& st = track.stations();
    const size_t every = static_cast<size_t>(
        std::max(1L, std::lround(plan.room_length / (track.length() / static_cast<double>(track.spans())))));
    const std::vector<size_t> order = stations_from_start(track);
    for (size_t k = every / 2; k < order.size(); k += every) {
        const Vec3 p = st[order[k]].centre;
        bool apart = true;
        for (const Seed& s : seeds)
            if (std::hypot(s.at.x - p.x, s.at.y - p.y) < 0.6 * plan.room_length) apart = false;
        if (apart) seeds.push_back({p, "", ""});
    }
    std::vector<Vec3> points;
    for (const Seed& s : seeds) points.push_back(s.at);
    RoomCells cells(points, bounds);

    // The other rooms are numbered as the road first enters them, past the numbers in use.
    for (auto& list : names) list.clear();
    std::set<std::string> used[2];
    for (const Seed& s : seeds) {
        names[0].push_back(s.software);
        names[1].push_back(s.hardware);
        used[0].insert(s.software);
        used[1].insert(s.hardware);
    }
    std::vector<int> first_seen;
    for (size_t i : order) {
        const int room = cells.room_of(st[i].centre.x, st[i].centre.y);
        if (std::find(first_seen.begin(), first_seen.end(), room) == first_seen.end()) first_seen.push_back(room);
    }
    for (int room = 0; room < cells.count(); ++room)
        if (std::find(first_seen.begin(), first_seen.end(), room) == first_seen.end()) first_seen.push_back(room);
    int next[2] = {1, 1};
    for (int room : first_seen)
        for (int kind = 0; kind < 2; ++kind) {
            std::string& name = names[kind][static_cast<size_t>(room)];
            if (!name.empty()) continue;
            do name = numbered(next[kind]++, plan.room_digits[kind]);
            while (used[kind].count(name) || name == "room_99");
            used[kind].insert(name);
        }
    return cells;
}

void RouteSite::plan_rooms() {
    const auto& st = track_.stations();
    for (size_t i : stations_from_start(track_)) {
        const int room = cells_.room_of(st[i].centre.x, st[i].centre.y);
        auto& order = summary_.room_order;
        if (std::find(order.begin(), order.end(), room) == order.end()) order.push_back(room);
    }
    part_.assign(static_cast<size_t>(cells_.count()), false);
    for (int k : plan_.part_rooms) part_.at(static_cast<size_t>(summary_.room_order.at(static_cast<size_t>(k)))) = true;
    // Two parts side by side would each drop the other as the view passed between them; and
    // the first picture of a race, drawn before any part has arrived, must not look into one.
    const int start_room = summary_.room_order.front();
    for (int room = 0; room < cells_.count(); ++room)
        if (part_[static_cast<size_t>(room)]) {
            if (room == start_room) throw std::logic_error("a world part at the start");
            for (const RoomCells::Border& b : cells_.borders(room))
                if (part_[static_cast<size_t>(b.neighbour)] || b.neighbour == start_room)
                    throw std::logic_error("a world part beside the start or another part");
        }
    summary_.finish_room = 0;  // the finish room's seed comes first
    for (size_t i = 0; i < plan_.checkpoints.size(); ++i) {
        const Station& c = checkpoint_station(i);
        summary_.checkpoint_rooms.push_back(cells_.room_of(c.centre.x, c.centre.y));
    }
}

std::string RouteSite::room_name(int room, const SceneVariant& variant) const {
    return names_[variant.hardware ? 1 : 0].at(static_cast<size_t>(room));
}

bool RouteSite::in_world_part(int room) const { return part_.at(static_cast<size_t>(room)); }

std::string RouteSite::part_module(int room, const SceneVariant& variant) const {
    return plan_.folder + "\\" + variant.module + "_" + room_name(room, variant).substr(5);
}

// The centreline as road paths for the computer-driven trucks: one path for each stretch of
// road inside the room, ending on the first key of the next room's stretch so that the
// paths link up through the doors; a stretch is split where a branch leaves it, and the
// branches' pieces in the room follow.
std::vector<Block> RouteSite::road_paths(int room, const SceneVariant& variant) const {
    const auto& st = track_.stations();
    const size_t n = st.size();
    auto room_of = [&](size_t i) { return cells_.room_of(st[i % n].centre.x, st[i % n].centre.y); };
    auto junction = [&](size_t i) {
        return std::find(junctions_.begin(), junctions_.end(), i % n) != junctions_.end();
    };
    auto key_of = [&](size_t i) { return st[i % n].centre + Vec3{0, 0, 0.5}; };
    std::vector<Block> out;
    const std::string key = room_name(room, variant).substr(4);
    // The computer-driven trucks count a checkpoint passed on the paths of the last one's room.
    const bool coded = !summary_.checkpoint_rooms.empty() && room == summary_.checkpoint_rooms.back();
    auto add = [&](const std::vector<Vec3>& keys, uint32_t type, uint32_t code) {
        out.push_back(way_block("way" + key + "_" + std::to_string(out.size() + 1), keys, code, type, kPathWidth));
    };
    for (size_t first = 0; first < n; ++first) {
        const bool continues = track_.closed() || first > 0;
        const bool begins = room_of(first) == room && (!continues || room_of(first + n - 1) != room || junction(first));
        if (!begins) continue;
        std::vector<Vec3> keys{key_of(first)};
        size_t i = first + 1;
        while (keys.size() < n && (track_.closed() || i < n) && room_of(i) == room && !junction(i))
            keys.push_back(key_of(i++));
        if (track_.closed() || i < n) keys.push_back(key_of(i));
        if (keys.size() >= 2) add(keys, 0, coded ? kCheckpointRoad : 0);
    }
    for (const Branch& b : branches_)
        for (const auto& [in, keys] : pieces_by_room(cells_, b.keys))
            if (in == room && keys.size() >= 2) add(keys, b.type, b.code);
    return out;
}

// A spray of clods thrown up behind a wheel: small double-sided squares scattered in a fan.
Block RouteSite::thrown_dirt(const std::string& name, int material) const {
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

// The flash of a hard hit: "ExplodeKey" shows five frames, a burst of sparks that grows and fades.
Block RouteSite::explosion() const {
    Random random(seed_ + 550);
    std::vector<std::vector<Block>> frames;
    for (int frame = 0; frame < 5; ++frame) {
        Mesh burst;
        const double reach = 0.4 + 0.35 * frame;
        const int material = material_index(frame < 2 ? "truck_lamp" : frame < 4 ? "light_yellow" : "light_red");
        for (int i = 0; i < 10 - frame; ++i) {
            const double a = random.range(0, 2 * kPi), e = random.range(-0.3, 1.2);
            const Vec3 dir{std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
            const Vec3 tip = dir * reach, side = normalized(cross(dir, {0, 0, 1})) * 0.06;
            burst.polygon({side * -1.0, side, tip}, {{0, 1}, {1, 1}, {0.5, 0}}, material);
            burst.polygon({side, side * -1.0, tip}, {{0, 1}, {1, 1}, {0.5, 0}}, material);
        }
        for (MeshFace& f : burst.faces) f.brightness = 1.0f;
        frames.push_back({static_object_block("", {&burst})});
    }
    const Sphere around{{}, 2.0};
    return static_group_block("explosion", around, "", {case_block("ExplodeKey", around, 0, frames)});
}

const Station& RouteSite::checkpoint_station(size_t number) const {
    const auto& st = track_.stations();
    const size_t ahead = static_cast<size_t>(plan_.checkpoints.at(number) * static_cast<double>(st.size()));
    return st[track_.closed() ? (track_.start_index() + ahead) % st.size() : std::min(ahead, st.size() - 1)];
}

// While the view is within `reach` of the road's way into the world part that holds `part_room`,
// the room that holds the request asks for the part to be loaded, naming it by its module.
Block RouteSite::part_request(int part_room, const std::string& module, double reach) const {
    const auto& st = track_.stations();
    Vec3 crossing = cells_.seed(part_room);
    for (size_t i : stations_from_start(track_)) {
        if (cells_.room_of(st[i].centre.x, st[i].centre.y) != part_room) continue;
        crossing = (st[i].centre + st[track_.step(i, -1)].centre) * 0.5;
        break;
    }
    return sphere_event_block("", {crossing, reach}, b3d::kPartRequestCode, name_values(module));
}

// One drawing chunk: its ground, road and objects, then what stands on them: switched nodes,
// the tree crowns by their distance, the distant trees, the lamps.
Block RouteSite::chunk_block(const ChunkMeshes& c) const {
    // By night the land, the road and what stands on them take the scene's light, which the race
    // turns down for the night; what glows (lit windows, boards, lamps) keeps its own brightness.
    const bool night = plan_.ambience.night;
    auto lit = [night](const Mesh& m) {
        Mesh out = m;
        if (!night) return out;
        static const int glowing[] = {material_index("facade_night"), material_index("reklama1"),
                                      material_index("reklama2"), material_index("truck_lamp")};
        for (MeshFace& f : out.faces)
            f.lit = std::find(std::begin(glowing), std::end(glowing), f.material) == std::end(glowing);
        return out;
    };
    const Mesh ground = lit(c.ground), road = lit(c.road), objects = lit(c.objects);
    std::vector<Block> extra = c.extra;
    if (!c.crowns_near.empty()) {
        const Sphere near = c.crowns_near.bounds();
        const Mesh crowns_near = lit(c.crowns_near), crowns_far = lit(c.crowns_far);
        extra.push_back(details_block("", near, {kCrownNear, kCrownFar},
                                      {{static_object_block("", {&crowns_near})},
                                       {static_object_block("", {&crowns_far})}}));
    }
    extra.insert(extra.end(), c.sprites.begin(), c.sprites.end());
    extra.insert(extra.end(), c.lamps.begin(), c.lamps.end());
    return static_object_block("", {&ground, &road, &objects}, "", std::move(extra));
}

void RouteSite::emit(SceneFile& scene, const SceneVariant& variant, std::vector<WorldPart>* parts) const {
    const WorldBounds& b = terrain_.bounds();
    double zlo = 1e30, zhi = -1e30;
    for (const auto& [key, c] : chunks_)
        for (const Mesh* m : {&c.ground, &c.road, &c.objects})
            for (const Vec3& p : m->positions) {
                zlo = std::min(zlo, p.z);
                zhi = std::max(zhi, p.z);
            }
    const double reach = std::hypot(b.x1 - b.x0, b.y1 - b.y0) + 50;

    const int rooms = cells_.count();
    auto split = [&](int k) { return parts != nullptr && in_world_part(k); };
    auto module_of = [&](int k) { return split(k) ? part_module(k, variant) : variant.module; };
    // A door into a room of another module names the module too; one within a module names the room.
    auto target = [&](int from, int to) {
        return module_of(from) == module_of(to) ? room_name(to, variant)
                                                : module_of(to) + ":" + room_name(to, variant);
    };
    const std::vector<int>& order = summary_.room_order;
    auto place_in_order = [&](int k) {
        return static_cast<size_t>(std::find(order.begin(), order.end(), k) - order.begin());
    };

    for (int k = 0; k < rooms; ++k) {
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
        for (uint32_t type : {surface::kAsphalt, surface::kHard, surface::kRough, surface::kLoose, surface::kWading}) {
            auto it = col.ground.find(type);
            if (it == col.ground.end()) continue;
            ground_events.push_back(face_event_block("", surface::kRoadSurface, type, {}, it->second));
        }
        const std::string key = room_name(k, variant).substr(4);
        Block road_tree = static_group_block(
            "road" + key, room_sphere, "road" + key + "c",
            {static_group_block("road" + key + "c", room_sphere, "", ground_events)});
        std::vector<Block> object_events;
        if (!col.objects.empty()) object_events.push_back(face_event_block("", 0, 0, {}, col.objects));
        for (const std::vector<Vec3>& fence : col.fences) object_events.push_back(rail_fence(fence, object_events.size()));
        Block obj_tree = static_group_block("obj" + key, room_sphere, "obj" + key + "c",
                                            {static_group_block("obj" + key + "c", room_sphere, "", object_events)});

        std::vector<Block> children;
        // The room's drawing under the route's fog and ambient light.
        const Ambience& light = plan_.ambience;
        children.push_back(environment_block("", room_sphere, light.ambient, light.fog_start, light.fog_end,
                                             light.fog_colour, {sort_block("", room_sphere, chunks)}));
        if (k == generator_room_) children.push_back(point_sound_block("generator", generator_));
        // A room of the main scene asks for the first part ahead along the road, whichever room
        // the view stands in; so the part behind is dropped as soon as the view has left it, and
        // only one part is ever asked for from a room (two would drop each other in turn).
        if (parts && !split(k) && place_in_order(k) < order.size()) {
            for (size_t step = 1; step < order.size(); ++step) {
                const size_t at = place_in_order(k) + step;
                if (!track_.closed() && at >= order.size()) break;
                const int ahead = order[at % order.size()];
                if (!split(ahead)) continue;
                children.push_back(part_request(ahead, module_of(ahead), reach));
                break;
            }
        }
        for (Block& way : road_paths(k, variant)) children.push_back(std::move(way));
        for (const auto& [room, node] : room_nodes_)
            if (room == k) children.push_back(node);
        children.push_back(std::move(road_tree));
        children.push_back(std::move(obj_tree));
        // Doors on the borders with the neighbours, facing into them.
        for (const RoomCells::Border& border : cells_.borders(k))
            children.push_back(door_block("", target(k, border.neighbour), {border.q.x, border.q.y, zlo - 20},
                                          {border.p.x, border.p.y, zhi + 400}));
        Block room = room_block(room_name(k, variant), children);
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
    scene.add_root(explosion());

    for (const Block& node : top_nodes_) scene.add_root(node);
    if (!hinge_spaces_.empty()) scene.add_root(space_block(kHingeGround, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, hinge_spaces_));
    for (Block& node : background_nodes(variant.hardware)) scene.add_root(std::move(node));

    // The start pose: the race's camera and start grid begin here.
    const Vec3 f = summary_.start_forward;
    scene.add_root(space_block(kStartSpace, {f.y, -f.x, 0}, f, {0, 0, 1}, summary_.start_position));
    scene.add_root(viewer_block(kStartSpace, room_name(summary_.start_room, variant)));
}

}  // namespace worldgen
