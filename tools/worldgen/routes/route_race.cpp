// The race-scene nodes every place has: checkpoints across the road, the depot past the finish
// with its parking branches, the scene's zones, recovery point sets along the road, and the sky
// dome, background root, language sign and the software view's wiper blades.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tools/worldgen/routes/route_site.h"
#include "tools/worldgen/routes/wiper_nodes.h"

namespace worldgen {

namespace {

// A float as the word a scene event's value list carries.
float as_value(double v) { return static_cast<float>(v); }

}  // namespace

// Checkpoint i: a zone over the road that tells the race that the truck got that far.
void RouteSite::build_checkpoints() {
    for (size_t i = 0; i < plan_.checkpoints.size(); ++i) {
        const Station& st = checkpoint_station(i);
        const uint32_t number = static_cast<uint32_t>(i + 1);
        add_room_node(st.centre, zone_block("checkpoint_" + std::to_string(number),
                                            {st.centre + Vec3{0, 0, 2}, plan_.checkpoint_radius}, kCheckpointEvent,
                                            number));
    }
}

DepotPlace depot_place(const RoutePlan& plan, const Track& track) {
    const auto& st = track.stations();
    double ignored = 0;
    const size_t finish = track.nearest(plan.red_flag.x, plan.red_flag.y, &ignored);
    // The yard must keep clear of every other stretch of the road: from the plan's station and
    // side on, the first place where it does, trying the other side too.
    auto place = [&](long past, double side) {
        DepotPlace d;
        d.junction = track.step(finish, past);
        const Station& s = st[d.junction];
        d.forward = s.forward;
        d.out = s.right * side;
        d.centre = s.centre + d.out * (kShoulder + kDepotDepth / 2);
        d.centre.z = s.centre.z - road::kShoulderDrop;
        return d;
    };
    auto clear = [&](const DepotPlace& d) {
        const Vec3 along = d.forward * (kDepotWidth / 2 + 4), across = d.out * (kDepotDepth / 2 + 4);
        for (const Vec3& p : {d.centre, d.centre + along + across, d.centre - along + across, d.centre + along - across * 0.3,
                              d.centre - along - across * 0.3}) {
            double distance = 0;
            const size_t near = track.nearest(p.x, p.y, &distance);
            const long apart = std::labs(static_cast<long>(near) - static_cast<long>(d.junction));
            const long around = track.closed() ? std::min(apart, static_cast<long>(st.size()) - apart) : apart;
            if (around > 12 && distance < road::kCorridor + 4) return false;
        }
        return true;
    };
    for (long past = plan.depot_past_finish; past < plan.depot_past_finish + 60; past += 2)
        for (double side : {plan.depot_side, -plan.depot_side})
            if (const DepotPlace d = place(past, side); clear(d)) return d;
    throw std::logic_error("no room for the depot past the finish");
}

// The depot: a concrete yard beyond the shoulder, reached over a concrete apron, where driving
// in ends the race (666) and the road walls give way (12); a branch for each grid slot leads
// from the road onto the yard, typed with the slot's bit, for the computer trucks to park on.
void RouteSite::build_depot() {
    const DepotPlace d = depot_place(plan_, track_);
    const int concrete = material_index("concrete");
    const Vec3 along = d.forward * (kDepotWidth / 2), across = d.out * (kDepotDepth / 2);
    const Vec3 lift{0, 0, 0.05};
    // Tiles of about 10 m, counter-clockwise from above whichever side the yard lies on.
    const int nu = 5, nv = 4;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            auto corner = [&](int a, int b) {
                return d.centre - along - across + d.forward * (kDepotWidth * a / nu) + d.out * (kDepotDepth * b / nv) + lift;
            };
            Vec3 q[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            if (cross(q[1] - q[0], q[2] - q[1]).z < 0) std::swap(q[1], q[3]);
            const TexCoord uv[4] = {{q[0].x / 8, q[0].y / 8}, {q[1].x / 8, q[1].y / 8}, {q[2].x / 8, q[2].y / 8},
                                    {q[3].x / 8, q[3].y / 8}};
            band(q, uv, concrete, surface::kAsphalt);
        }
    // The parking branches, from the road's centre over the apron to a bay each.
    const Station& s = track_.stations()[d.junction];
    junctions_.push_back(d.junction);
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const double offset = (static_cast<double>(slot) - 3.5) * 5.5;
        const Vec3 bay = d.centre + d.forward * offset + d.out * 6.0 + Vec3{0, 0, 0.5};
        const Vec3 gate = s.centre + d.out * (kShoulder - 4) + d.forward * (offset * 0.3);
        branches_.push_back({{s.centre + Vec3{0, 0, 0.5}, {gate.x, gate.y, s.centre.z + 0.5}, bay}, 1u << slot, 0});
    }
    add_room_node(d.centre, zone_block("depot", {d.centre + d.out * 6.0, 12.0}, kDepotEvent, 0));
    add_room_node(d.centre, zone_block("depot_ground", {d.centre, kDepotWidth / 2 + 6}, kOpenGroundEvent, 0));
}

// The place's own zones, and the zones where a truck leaves the world: at the ends of an open
// road, and all round the edge of the land, where a truck that climbs the rim would drive off
// into nothing. A truck meets only the zones of the room it stands in, so a zone is held by
// every room it reaches into.
void RouteSite::build_zones() {
    for (const RoutePlan::Zone& z : plan_.zones)
        add_room_node(z.centre, zone_block("", {z.centre, z.radius}, z.code, z.value));
    auto leave_world = [&](const std::string& name, const Sphere& zone) {
        for (int room : cells_.rooms_within(zone.centre.x, zone.centre.y, zone.radius))
            room_nodes_.push_back({room, zone_block(name, zone, kLeaveWorldEvent, 0)});
    };
    if (!track_.closed())
        for (const Station* end : {&track_.stations().front(), &track_.stations().back()})
            leave_world("world_end", {end->centre, 20.0});
    // Zones in a line kEdgeInset inside the edge, at most kEdgeStep apart: with their radius every
    // point of the last ~30 m before the edge lies in one, at the ground's height (the truck's
    // centre rides about a metre above it).
    if (!plan_.edge_leaves_world) return;
    constexpr double kEdgeInset = 12.0, kEdgeRadius = 30.0, kEdgeStep = 30.0;
    const WorldBounds& b = terrain_.bounds();
    const double x0 = b.x0 + kEdgeInset, y0 = b.y0 + kEdgeInset, x1 = b.x1 - kEdgeInset, y1 = b.y1 - kEdgeInset;
    const Vec3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    for (int side = 0; side < 4; ++side) {
        const Vec3 from = corners[side], to = corners[(side + 1) % 4];
        const int steps = static_cast<int>(std::ceil(length(to - from) / kEdgeStep));
        for (int i = 0; i < steps; ++i) {
            Vec3 c = lerp(from, to, static_cast<double>(i) / steps);
            c.z = terrain_.height(c.x, c.y) + 1.0;
            leave_world("world_edge", {c, kEdgeRadius});
        }
    }
}

// Where a stopped truck is put back on the road: a set for each room's road, up to nine points
// with the road's direction, handed over while the truck is in the room (code 11: the set's
// number times ten plus its count; the points and directions follow).
void RouteSite::build_recovery_points() {
    const auto& st = track_.stations();
    std::vector<std::vector<size_t>> by_room(static_cast<size_t>(cells_.count()));
    for (size_t i = 0; i < st.size(); ++i) by_room[static_cast<size_t>(cells_.room_of(st[i].centre.x, st[i].centre.y))].push_back(i);
    for (int room = 0; room < cells_.count(); ++room) {
        const std::vector<size_t>& stations = by_room[static_cast<size_t>(room)];
        if (stations.empty()) continue;
        const size_t count = std::min<size_t>(9, stations.size());
        std::vector<float> values;
        std::vector<Vec3> points;
        for (size_t k = 0; k < count; ++k) {
            const Station& s = st[stations[k * stations.size() / count]];
            const Vec3 p = s.centre + Vec3{0, 0, 0.5};
            points.push_back(p);
            for (double v : {p.x, p.y, p.z, s.forward.x, s.forward.y, 0.0}) values.push_back(as_value(v));
        }
        Sphere around = bounds_of(points);
        around.radius += 60.0;
        const uint32_t set = static_cast<uint32_t>(room + 1);
        room_nodes_.push_back({room, zone_block("", around, kRecoveryEvent, set * 10 + static_cast<uint32_t>(count), values)});
    }
}

namespace {

// The sky of a rainy race: a dome of low cloud round the viewer, inside the night's view
// distance (300 m) so that it is never cut off, seen from within; lighter towards the horizon.
Mesh rain_dome(bool night) {
    constexpr double kRadius = 250.0;
    constexpr int kAround = 16;
    constexpr double kElevations[] = {-0.35, 0.0, 0.25, 0.6, 1.0, kPi / 2};
    const int low = material_index(night ? "rain_sky_night_low" : "rain_sky_low");
    const int high = material_index(night ? "rain_sky_night" : "rain_sky");
    auto at = [](double az, double el) {
        return Vec3{kRadius * std::cos(el) * std::cos(az), kRadius * std::cos(el) * std::sin(az), kRadius * std::sin(el)};
    };
    Mesh dome;
    for (size_t ring = 0; ring + 1 < std::size(kElevations); ++ring)
        for (int k = 0; k < kAround; ++k) {
            const double a0 = 2 * kPi * k / kAround, a1 = 2 * kPi * (k + 1) / kAround;
            const double e0 = kElevations[ring], e1 = kElevations[ring + 1];
            std::vector<Vec3> corners{at(a0, e0), at(a0, e1), at(a1, e1), at(a1, e0)};
            if (ring + 2 == std::size(kElevations)) corners.erase(corners.begin() + 2);  // the top's triangles
            dome.polygon(corners, std::vector<std::pair<double, double>>(corners.size(), {0.0, 0.0}), ring < 2 ? low : high);
        }
    for (MeshFace& f : dome.faces) f.brightness = 1.0f;
    return dome;
}

}  // namespace

// The nodes the scene's channel and the race look up at the top: the sky dome's space and its key
// (a case for each sky case from -1, no sky, to 5) under the background root, and the software
// view's wiper blades.
std::vector<Block> RouteSite::background_nodes(bool hardware) const {
    std::vector<Block> out;
    out.push_back(space_block("SkyDomeSpace", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}));
    // The dome goes wherever the viewer goes: the nodes that hold it are bounded by the whole land
    // with the dome round its edge, or a route far from the origin would see them culled.
    const PlanRect& map = plan_.terrain.map;
    const double margin = plan_.terrain.margin;
    const Vec3 middle{(map.x0 + map.x1) / 2, (map.y0 + map.y1) / 2, 0.0};
    const Sphere sky{middle, std::hypot(map.x1 - map.x0 + 2 * margin, map.y1 - map.y0 + 2 * margin) / 2 + 1000.0};
    // Case -1 (rain: no panorama) is an overcast dome that follows the viewer; the others are
    // the panoramas' and stay empty.
    std::vector<std::vector<Block>> skies(7);
    skies[0].push_back(object_block("RainSkyDome", "SkyDomeSpace", rain_dome(plan_.ambience.night)));
    out.push_back(static_group_block("Background_object", sky, "", {case_block("SkyDomeKey", sky, 1, skies)}));
    // The software view draws its blades itself; the device's hang before its cab view's glass,
    // under the foreground.
    if (!hardware)
        for (Block& node : wiper_nodes(material_index("truck_tread"))) out.push_back(std::move(node));
    return out;
}

}  // namespace worldgen
