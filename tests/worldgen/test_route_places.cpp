// Every place of the default world, both of its scene files, against what the race and its
// cameras expect of a route: the map's rectangle and flags, the fixed TV cameras in their rooms
// beside the road, the start pose at the end of a straight, and the nodes only hardware
// rendering looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "route_scene.h"
#include "tools/worldgen/config_files.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route_site.h"

using namespace worldgen_test;

namespace {

struct Variant {
    const worldgen::Place* place;
    bool hardware;
};

std::string variant_name(const ::testing::TestParamInfo<Variant>& info) {
    return std::string(info.param.place->scene) + (info.param.hardware ? "2" : "");
}

std::vector<Variant> variants() {
    std::vector<Variant> out;
    for (const worldgen::Place& place : worldgen::places())
        for (bool hardware : {false, true}) out.push_back({&place, hardware});
    return out;
}

class Place : public ::testing::TestWithParam<Variant> {
protected:
    const worldgen::Route& route() const { return route_of(*GetParam().place); }
    worldgen::SceneVariant variant() const {
        return {GetParam().place->scene + std::string(GetParam().hardware ? "2" : ""), GetParam().hardware};
    }
    const RouteScene& scene() const {
        static std::map<std::string, std::unique_ptr<RouteScene>> read;
        auto& s = read[variant().module];
        if (!s) s = std::make_unique<RouteScene>(scene_file(route(), variant()), route(), variant());
        return *s;
    }
    // Horizontal distance from a point to the road's centreline.
    double road_distance(worldgen::Vec3 p) const {
        double d = 0;
        route().track().nearest(p.x, p.y, &d);
        return d;
    }
};

// From the start on, the road keeps within the race map's rectangle (the grid may wait outside
// it, behind the white flag); the road's grade and bends stay drivable.
TEST_P(Place, TheRoadStaysInsideTheMapAndRunsFromTheWhiteFlag) {
    const worldgen::RoutePlan& plan = route().plan();
    const worldgen::Track& track = route().track();
    // The start station is the one nearest the flag on the map's edge: half a station either way.
    const double slack = plan.map_slack + 3.0;
    const worldgen::PlanRect map{plan.terrain.map.x0 - slack, plan.terrain.map.y0 - slack, plan.terrain.map.x1 + slack,
                                 plan.terrain.map.y1 + slack};
    const size_t first = track.closed() ? 0 : track.start_index();
    for (size_t i = first; i < track.stations().size(); ++i) {
        const worldgen::Station& st = track.stations()[i];
        EXPECT_TRUE(map.contains(st.centre.x, st.centre.y)) << st.centre.x << " " << st.centre.y;
    }
    for (size_t i = 0; i < track.spans(); ++i) {
        const worldgen::Station& a = track.stations()[i];
        const worldgen::Station& b = track.stations()[track.step(i, 1)];
        worldgen::Vec3 d = b.centre - a.centre;
        EXPECT_LE(std::fabs(d.z) / std::hypot(d.x, d.y), plan.track.max_grade + 0.01) << i;
        const double turn = std::acos(std::clamp(worldgen::dot(a.forward, b.forward), -1.0, 1.0));
        EXPECT_LT(turn, std::hypot(d.x, d.y) / plan.track.min_turn_radius) << "no kink at " << i;
    }
    const worldgen::Vec3 start = route().summary().start_position;
    EXPECT_LT(std::hypot(start.x - plan.white_flag.x, start.y - plan.white_flag.y), 10.0);
    // The finish flag stands on the finish room's ground.
    double z = 0;
    const Node* room = scene().room_under(plan.red_flag.x, plan.red_flag.y, &z);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, worldgen::kFinishRoom);
}

// The grid lies behind the start pose: at least 200 m of straight road end there, and the eight
// slots (24 m apart, every other one 6 m to the right) stand on asphalt outside the finish room.
TEST_P(Place, TheStartPoseEndsAStraightOfTwoHundredMetres) {
    const worldgen::Track& track = route().track();
    const worldgen::Vec3 at = route().summary().start_position, forward = route().summary().start_forward;
    const worldgen::Vec3 right{forward.y, -forward.x, 0};
    for (long k = 0; k * 6.0 < 200.0; ++k) {
        const worldgen::Station& st = track.stations()[track.step(track.start_index(), -k)];
        EXPECT_GT(worldgen::dot(st.forward, forward), std::cos(1.0 * worldgen::kPi / 180)) << k;
        // The centreline stays where the pose's left lane puts it, 3.5 m to the pose's right.
        const worldgen::Vec3 d = st.centre - at;
        EXPECT_NEAR(worldgen::dot(d, right), 3.5, 0.5) << k;
    }
    for (int slot = 0; slot < 8; ++slot) {
        const worldgen::Vec3 p = at - forward * (24.0 * slot) + right * (6.0 * (slot % 2));
        double z = 0;
        const Node* room = scene().room_under(p.x, p.y, &z, worldgen::surface::kAsphalt);
        ASSERT_NE(room, nullptr) << "slot " << slot;
        EXPECT_NE(room->name, worldgen::kFinishRoom) << "slot " << slot;
    }
}

// The race sees 1000 m by day and 300 m at night: every room's fog is whole within that.
TEST_P(Place, FogEndsWithinTheRacesViewDistance) {
    const double view = route().plan().ambience.night ? worldgen::kNightViewDistance : worldgen::kDayViewDistance;
    int rooms = 0;
    for (const Node& r : scene().scene.roots) {
        if (r.type != 19) continue;
        for (const Node& c : r.lists.at(0))
            if (c.type == 39) {
                ++rooms;
                EXPECT_LE(c.fog_end, view) << r.name;
                EXPECT_LT(c.fog_start, c.fog_end) << r.name;
            }
    }
    EXPECT_EQ(rooms, route().rooms().count());
}

// A truck on the road passes within 20 m of every camera's trigger, and the camera stands in the
// room the race looks it up by, above that room's ground.
TEST_P(Place, EveryTrackCameraStandsInItsRoomBesideTheRoad) {
    for (const worldgen::TrackCamera& camera : route().plan().cameras) {
        const std::string& name = GetParam().hardware ? camera.hardware_room : camera.software_room;
        SCOPED_TRACE(name);
        EXPECT_LT(road_distance(camera.trigger), 17.0);
        double z = 0;
        const Node* room = scene().room_under(camera.position.x, camera.position.y, &z);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->name, name);
        EXPECT_LT(z, camera.position.z - 0.5) << "the lens is above the ground";
    }
}

// Room names follow the scene file's renderer; only the "2" file holds the sun's and the moon's
// glare nodes.
TEST_P(Place, RoomNamesAndGlareNodesFollowTheRenderer) {
    int rooms = 0;
    for (const Node& r : scene().scene.roots) {
        if (r.type != 19) continue;
        ++rooms;
        const size_t digits = r.name.size() - 5;
        EXPECT_EQ(r.name.rfind("room_", 0), 0u);
        if (r.name != worldgen::kFinishRoom) {
            EXPECT_EQ(static_cast<int>(digits), route().plan().room_digits[GetParam().hardware ? 1 : 0]) << r.name;
        }
    }
    EXPECT_EQ(rooms, route().rooms().count());
    struct Wanted {
        std::string name;
        uint32_t type;
        size_t lists;
    };
    std::vector<Wanted> glare;
    for (int i = 0; i <= 8; ++i) glare.push_back({"sun_s" + std::to_string(i), 24, 1});
    for (int i = 0; i <= 6; ++i) glare.push_back({"moon_s" + std::to_string(i), 24, 1});
    for (const char* g : {"sun_g0", "sun_g1", "moon_g0"}) glare.push_back({g, 5, 1});
    glare.push_back({"moon_g1", 21, 6});
    glare.push_back({"GlassKey", 21, 2});  // the 3D cab's wet windscreen: dry, then wet
    glare.push_back({"RainNode", 7, 1});   // the falling rain before the eye
    const auto nodes = scene().all_nodes();
    // All of them are drawn in the viewer's own frame: they hang under the foreground root, not at
    // a place of the world (falling rain at the world's origin is seen from nowhere).
    std::vector<const Node*> foreground;
    for (const Node& r : scene().scene.roots)
        if (r.name == "Foreground_object") scene_walk::collect(r, foreground);
    for (const Wanted& w : glare) {
        const Node* n = find(nodes, w.name);
        if (!GetParam().hardware) {
            EXPECT_EQ(n, nullptr) << w.name;
            continue;
        }
        ASSERT_NE(n, nullptr) << w.name;
        EXPECT_EQ(n->type, w.type) << w.name;
        EXPECT_EQ(n->lists.size(), w.lists) << w.name;
        EXPECT_NE(find(foreground, w.name), nullptr) << w.name;
    }
}

}  // namespace

namespace {

// The room holding a node: its topmost ancestor among the scene's rooms.
const Node* room_holding(const RouteScene& s, const std::string& name, const Node** found = nullptr) {
    for (const Node& r : s.scene.roots) {
        if (r.type != 19) continue;
        std::vector<const Node*> under;
        scene_walk::collect(r, under);
        if (const Node* n = find(under, name)) {
            if (found) *found = n;
            return &r;
        }
    }
    return nullptr;
}

// The zones of the scene: test nodes over a sphere holding one event record.
struct ZoneSeen {
    const Node* room;
    const Node* test;
    const Node* event;
};
std::vector<ZoneSeen> zones_of(const RouteScene& s) {
    std::vector<ZoneSeen> out;
    for (const Node& r : s.scene.roots) {
        if (r.type != 19) continue;
        std::vector<const Node*> under;
        scene_walk::collect(r, under);
        for (const Node* n : under)
            if (n->type == 10 && !n->lists.empty() && n->lists[0].size() == 1 && n->lists[0][0].type == 13)
                out.push_back({&r, n, &n->lists[0][0]});
    }
    return out;
}

}  // namespace

// The checkpoints the race counts (code 7), in order along the road, each over the road; the
// depot past the finish (666) with open ground round it (12); and at an open road's ends the
// zone where a truck leaves the world (3264), the same as all round the land's edge (below).
TEST_P(Place, CheckpointsDepotAndZonesLieWhereTheRaceMeetsThem) {
    const auto& plan = route().plan();
    const worldgen::Track& track = route().track();
    std::vector<std::pair<uint32_t, const ZoneSeen*>> checkpoints;
    const std::vector<ZoneSeen> zones = zones_of(scene());
    int depots = 0, open = 0;
    std::set<std::pair<float, float>> road_ends;  // a zone reaching into two rooms stands in both
    for (const ZoneSeen& z : zones) {
        const uint32_t code = z.event->word0;
        if (code == worldgen::kCheckpointEvent) checkpoints.push_back({z.event->word1, &z});
        if (code == worldgen::kDepotEvent) ++depots;
        if (code == worldgen::kOpenGroundEvent) ++open;
        if (code == worldgen::kLeaveWorldEvent && z.test->name == "world_end") road_ends.insert({z.test->test[0], z.test->test[1]});
    }
    ASSERT_EQ(checkpoints.size(), plan.checkpoints.size());
    std::sort(checkpoints.begin(), checkpoints.end());
    double last = -1;
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        EXPECT_EQ(checkpoints[i].first, i + 1);
        const float* t = checkpoints[i].second->test->test;
        double d = 0;
        const size_t at = track.nearest(t[0], t[1], &d);
        EXPECT_LT(d, 3.0) << "over the road";
        EXPECT_GE(t[3], 2 * worldgen::road::kHalfWidth * 0.5) << "across the carriageway";
        const double along = track.stations()[at].s;
        EXPECT_GT(along, last) << "in order along the road";
        last = along;
        // Checkpoint 1 of a loop lies on its far half: a lap needs the whole loop driven.
        if (i == 0 && track.closed()) {
            const double start = track.stations()[track.start_index()].s;
            const double share = std::fmod(along - start + track.length(), track.length()) / track.length();
            EXPECT_GT(share, 0.25);
            EXPECT_LT(share, 0.75);
        }
    }
    EXPECT_EQ(depots, 1);
    EXPECT_GE(open, 1);
    EXPECT_EQ(road_ends.size(), track.closed() ? 0u : 2u);
    // The depot lies past the finish: further along the road than the red flag.
    for (const ZoneSeen& z : zones)
        if (z.event->word0 == worldgen::kDepotEvent) {
            double d = 0, to_flag = 0;
            const double depot_s = track.stations()[track.nearest(z.test->test[0], z.test->test[1], &d)].s;
            const double finish_s = track.stations()[track.nearest(plan.red_flag.x, plan.red_flag.y, &to_flag)].s;
            if (!track.closed()) {
                EXPECT_GT(depot_s, finish_s);
            }
            EXPECT_GT(d, worldgen::road::kCorridor) << "off the road";
        }
}

// Wherever a truck drives off the edge of the land it first meets a zone where it leaves the
// world (3264), among the zones of the room it stands in (a truck meets no other room's): on
// every side, at each depth of the last stretch, across room borders. No such zone reaches the
// road but those at an open road's ends.
TEST_P(Place, EveryWayOffTheLandLeadsThroughALeaveTheWorldZone) {
    const worldgen::RoomCells& cells = route().rooms();
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;  // the land's edge: the rooms' outer bounds
    for (int k = 0; k < cells.count(); ++k)
        for (const worldgen::Vec3& p : cells.outline(k)) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    std::map<std::string, std::vector<const ZoneSeen*>> leaving;  // by room name
    const std::vector<ZoneSeen> zones = zones_of(scene());
    for (const ZoneSeen& z : zones) {
        if (z.event->word0 != worldgen::kLeaveWorldEvent) continue;
        leaving[z.room->name].push_back(&z);
        if (z.test->name == "world_end") continue;
        const float* t = z.test->test;
        EXPECT_GT(road_distance({t[0], t[1], 0}), t[3] + worldgen::road::kCorridor) << "clear of the road";
    }
    std::map<std::string, const Node*> rooms;
    for (const Node& r : scene().scene.roots)
        if (r.type == 19) rooms[r.name] = &r;
    std::map<std::string, std::vector<std::pair<uint32_t, const std::vector<V3>*>>> ground;
    int checked = 0;
    for (double inset : {2.0, 12.0, 28.0}) {
        const double ex0 = x0 + inset, ey0 = y0 + inset, ex1 = x1 - inset, ey1 = y1 - inset;
        const double corners[5][2] = {{ex0, ey0}, {ex1, ey0}, {ex1, ey1}, {ex0, ey1}, {ex0, ey0}};
        for (int side = 0; side < 4; ++side) {
            const double len = std::hypot(corners[side + 1][0] - corners[side][0], corners[side + 1][1] - corners[side][1]);
            for (double along = 0; along < len; along += 7.0) {
                const double f = along / len;
                const double x = corners[side][0] + (corners[side + 1][0] - corners[side][0]) * f;
                const double y = corners[side][1] + (corners[side + 1][1] - corners[side][1]) * f;
                const std::string name = route().room_name(cells.room_of(x, y), variant());
                ASSERT_TRUE(rooms.count(name)) << name;
                auto& faces = ground[name];
                if (faces.empty()) faces = road_faces(*rooms[name]);
                double z = 0;
                bool found = false;
                for (const auto& face : faces)
                    if (height_in(*face.second, x, y, &z)) {
                        found = true;
                        break;
                    }
                ASSERT_TRUE(found) << "ground at " << x << " " << y << " in " << name;
                const double cz = z + 1.0;  // the truck's centre rides about a metre up
                bool met = false;
                for (const ZoneSeen* zone : leaving[name]) {
                    const float* t = zone->test->test;
                    met = met || std::hypot(x - t[0], y - t[1], cz - t[2]) <= t[3];
                }
                EXPECT_TRUE(met) << "a truck leaves the land at " << x << " " << y << " (" << inset << " m in, " << name
                                 << ") unseen";
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// The road network: the road's own paths keep the trucks within the verges (their width), link
// within 1 m at the doors, and lead from the start to the finish room; the depot's branches, one
// typed with each grid slot's bit, leave them at one junction in the finish room, and a branch whose
// bay lies in another room goes on there in a piece of its own from the door (a truck follows only
// its own room's paths): each bay's end lies on the ground of the room holding its last piece.
TEST_P(Place, TheRoadNetworkLeadsFromTheStartToTheFinishRoom) {
    struct Path {
        const Node* room;
        const Node* way;
    };
    std::vector<Path> paths;
    for (const Node& r : scene().scene.roots) {
        if (r.type != 19) continue;
        for (const Node& c : r.lists[0])
            if (c.type == 20) paths.push_back({&r, &c});
    }
    auto near = [](V3 a, V3 b) { return std::sqrt(dot(minus(a, b), minus(a, b))) < 1.0; };
    std::set<uint32_t> slots;
    for (const Path& p : paths) {
        ASSERT_GE(p.way->keys.size(), 2u);
        if (p.way->word0 == 0) {
            ASSERT_EQ(p.way->thresholds.size(), 1u);
            EXPECT_NEAR(p.way->thresholds[0], worldgen::kPathWidth, 0.01);
            continue;
        }
        EXPECT_LT(p.way->word0, 1024u) << "a branch the racers may choose";
        EXPECT_EQ(__builtin_popcount(p.way->word0), 1);
        slots.insert(p.way->word0);
        auto continues = [&](const Path& q, const Path& r) {
            return q.way->word0 == r.way->word0 && q.room != r.room && near(q.way->keys.back(), r.way->keys.front());
        };
        bool goes_on = false, went_on = false;
        for (const Path& q : paths) {
            goes_on = goes_on || continues(p, q);
            went_on = went_on || continues(q, p);
        }
        if (!goes_on) {
            double ground = 0;
            const V3& bay = p.way->keys.back();
            const Node* under = scene().room_under(bay.x, bay.y, &ground, worldgen::surface::kAsphalt);
            ASSERT_NE(under, nullptr) << "bay " << p.way->word0 << " on no ground";
            EXPECT_EQ(under->name, p.room->name) << "bay " << p.way->word0 << " lies beyond its road's room";
        }
        if (went_on) continue;
        int meeting = 0;
        for (const Path& q : paths)
            if (q.way->word0 == 0 && (near(q.way->keys.back(), p.way->keys.front()) || near(q.way->keys.front(), p.way->keys.front())))
                ++meeting;
        EXPECT_EQ(meeting, 2) << "the branch leaves where one road path ends and the next begins";
        EXPECT_EQ(p.room->name, worldgen::kFinishRoom) << "a truck that has just finished meets its branch";
    }
    EXPECT_EQ(slots.size(), 8u);
    // At most ten paths meet at an end.
    for (const Path& p : paths) {
        int at_start = 0;
        for (const Path& q : paths)
            if (&q != &p && (near(q.way->keys.front(), p.way->keys.front()) || near(q.way->keys.back(), p.way->keys.front())))
                ++at_start;
        EXPECT_LE(at_start, 10);
    }
    // Walk the untyped paths from the one the start pose stands on, end to start, to the finish room.
    const worldgen::Vec3 at = route().summary().start_position;
    const Path* current = nullptr;
    double best = 1e9;
    for (const Path& p : paths)
        for (const V3& k : p.way->keys) {
            const double d = std::hypot(k.x - at.x, k.y - at.y);
            if (p.way->word0 == 0 && d < best) {
                best = d;
                current = &p;
            }
        }
    ASSERT_NE(current, nullptr);
    std::set<const Node*> seen;
    while (current && current->room->name != worldgen::kFinishRoom && seen.insert(current->way).second) {
        const Path* next = nullptr;
        for (const Path& q : paths)
            if (q.way->word0 == 0 && q.way != current->way && near(q.way->keys.front(), current->way->keys.back())) next = &q;
        current = next;
    }
    ASSERT_NE(current, nullptr) << "the road network breaks off";
    EXPECT_EQ(current->room->name, worldgen::kFinishRoom);
}

// Each room the road crosses hands a set of recovery points over its road (code 11: set number
// times ten plus the count, then a point and a direction each).
TEST_P(Place, RecoveryPointsLieOverTheRoad) {
    int sets = 0;
    for (const ZoneSeen& z : zones_of(scene())) {
        if (z.event->word0 != worldgen::kRecoveryEvent) continue;
        ++sets;
        const uint32_t count = z.event->word1 % 10;
        ASSERT_GE(count, 1u);
        ASSERT_EQ(z.event->thresholds.size(), 6u * count);
        for (uint32_t k = 0; k < count; ++k) {
            const float* p = &z.event->thresholds[6 * k];
            double ground = 0;
            const Node* room = scene().room_under(p[0], p[1], &ground, worldgen::surface::kAsphalt);
            if (!room) room = scene().room_under(p[0], p[1], &ground, worldgen::surface::kLoose);
            EXPECT_NE(room, nullptr) << "over the road";
            EXPECT_NEAR(p[2], ground + 0.5, 0.6);
            EXPECT_NEAR(std::hypot(p[3], p[4]), 1.0, 1e-3) << "a direction";
        }
    }
    EXPECT_GE(sets, 3);
}

// What the race, the cameras and the effects find by name in every route, with its kind.
TEST_P(Place, TheRaceFindsItsNamedNodes) {
    const auto nodes = scene().all_nodes();
    struct Wanted {
        const char* name;
        uint32_t type;
        size_t lists;
    };
    for (const Wanted& w : {Wanted{"RedSvetKey", 21, 2}, Wanted{"YellowSvetKey", 21, 2}, Wanted{"GreenSvetKey", 21, 2},
                            Wanted{"english", 21, 2}, Wanted{"Background_object", 5, 1}, Wanted{"SkyDomeKey", 21, 7},
                            Wanted{"SkyDomeSpace", 24, 1}, Wanted{"explosion", 5, 1},
                            Wanted{"Throw", 7, 1}, Wanted{"Throw6", 7, 1}, Wanted{"Panel", 5, 1},
                            Wanted{"WiperSpace", 24, 1}, Wanted{"Wiper", 6, 1}, Wanted{"Wiper1Space", 24, 1},
                            Wanted{"Wiper1", 6, 1}, Wanted{"ShadowSpace", 24, 1},
                            Wanted{worldgen::kStartSpace, 24, 1}}) {
        const Node* n = find(nodes, w.name);
        ASSERT_NE(n, nullptr) << w.name;
        EXPECT_EQ(n->type, w.type) << w.name;
        EXPECT_EQ(n->lists.size(), w.lists) << w.name;
    }
    // Trees the tree generator grows: enough values for its sway, of either kind, standing on the
    // ground with their height as the sphere's radius.
    int trees = 0;
    for (const Node* n : nodes) {
        if (n->type != 40) continue;
        ++trees;
        EXPECT_EQ(n->target, "$$TreeGenerator");
        EXPECT_LE(n->word0, 1u);
        EXPECT_GE(n->thresholds.size(), 10u);
        EXPECT_GE(n->sphere[3], 8.0f);
    }
    EXPECT_GE(trees, 3);
    // The sky dome's key under the background root.
    std::vector<const Node*> background;
    scene_walk::collect(*find(nodes, "Background_object"), background);
    EXPECT_NE(find(background, "SkyDomeKey"), nullptr);
    // In rain (case -1, its first list) a dome of low cloud stands round the viewer, placed by the
    // dome's space and within the night's view distance of 300 m.
    const Node* rainSky = find(background, "RainSkyDome");
    ASSERT_NE(rainSky, nullptr);
    EXPECT_EQ(rainSky->space, "SkyDomeSpace");
    EXPECT_LT(rainSky->sphere[3], 300.0f);
    // The finish room exists, holding the red flag's ground, and no name is longer than 31.
    EXPECT_NE(scene().root(worldgen::kFinishRoom), nullptr);
    for (const Node* n : nodes) EXPECT_LE(n->name.size(), 31u) << n->name;
}

// Each place's own: the trial's flags with their hit object and penalty zones; the night city's
// blinking boards and the moon's zones; the mountain's river in four phases and its sky zones.
TEST_P(Place, EachPlaceHasItsOwnNodes) {
    const auto nodes = scene().all_nodes();
    const std::string folder = route().plan().folder;
    const std::vector<ZoneSeen> zones = zones_of(scene());
    auto count_zones = [&](uint32_t code) {
        return std::count_if(zones.begin(), zones.end(), [&](const ZoneSeen& z) { return z.event->word0 == code; });
    };
    auto sound_nodes = [&](const std::string& sound) {
        return std::count_if(nodes.begin(), nodes.end(), [&](const Node* n) { return n->type == 25 && n->target == sound; });
    };
    if (folder == "trial") {
        const Node* hit = scene().root("hit_flags_object");
        ASSERT_NE(hit, nullptr);
        std::vector<const Node*> boxes;
        scene_walk::collect(*hit, boxes);
        int flags = 0;
        for (const Node* b : boxes) {
            if (b->type != 23) continue;
            ++flags;
            EXPECT_EQ(b->word0, 77u);
            char name[24];
            std::snprintf(name, sizeof name, "K_FLAG_%03u", b->word1);
            const Node* flag = find(nodes, name);
            ASSERT_NE(flag, nullptr) << name;
            EXPECT_EQ(flag->type, 21u);
            EXPECT_EQ(flag->lists.size(), 5u) << "upright and fallen four ways";
            std::snprintf(name, sizeof name, "K_HFLAG_%03u", b->word1);
            EXPECT_NE(find(nodes, name), nullptr) << name;
        }
        EXPECT_GE(flags, 10);
        EXPECT_GE(count_zones(4321), 3);
    } else if (folder == "night") {
        int boards = 0;
        for (int k = 1; k <= 20; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "reklama%02d", k);
            if (const Node* n = find(nodes, name)) {
                ++boards;
                EXPECT_EQ(n->type, 21u);
                EXPECT_EQ(n->lists.size(), 2u);
            }
        }
        EXPECT_GE(boards, 4);
        EXPECT_GE(count_zones(3), 3) << "the moon's azimuth";
        EXPECT_GE(sound_nodes("harbourSound"), 2) << "the harbour's water along the basin";
    } else if (folder == "mount") {
        std::vector<std::string> names{"KS004", "KS024_0", "KS024_1", "KS900", "KS901", "KS902"};
        for (int group = 0; group <= 10; ++group)
            for (int phase = 0; phase < 4; ++phase) {
                char name[16];
                std::snprintf(name, sizeof name, "KS2%02d_%d", group, phase);
                names.push_back(name);
            }
        ASSERT_EQ(names.size(), 50u);
        for (const std::string& name : names) {
            const Node* n = find(nodes, name);
            ASSERT_NE(n, nullptr) << name;
            EXPECT_EQ(n->type, 21u) << name;
            EXPECT_EQ(n->lists.size(), 4u) << name;
            EXPECT_NE(room_holding(scene(), name), nullptr) << name << " stands in a room";
        }
        EXPECT_GE(count_zones(6), 2) << "the sky's zones";
        EXPECT_GE(sound_nodes("riverSound"), 3) << "the river heard along its run";
    }
}

// The posts and bend boards a blow knocks over: each a group in a room, placed by its own space
// under the unmoved "hinge_ground" (so its own matrix is its place in the world, as the network's
// space records carry it), standing on the verge, and holding its geometry and a sharp object whose
// record the hinge push takes: spheres, a reach covering every point, the hinge tag. Every one has
// its line in the network's object table.
TEST_P(Place, HingedPostsStandOnTheVergeUnderTheUnmovedSpace) {
    const Node* ground = scene().root(worldgen::kHingeGround);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->type, 24u);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(ground->matrix[i], identity[i]);
    std::map<std::string, const Node*> spaces;
    for (const Node& sp : ground->lists[0]) spaces[sp.name] = &sp;
    const std::string table = worldgen::net_cfg_text();
    int groups = 0;
    for (const Node& r : scene().scene.roots) {
        if (r.type != 19) continue;
        std::vector<const Node*> under;
        scene_walk::collect(r, under);
        for (const Node* g : under) {
            if (g->type != 4) continue;
            ++groups;
            SCOPED_TRACE(g->space);
            ASSERT_EQ(spaces.count(g->space), 1u);
            const float* m = spaces[g->space]->matrix;
            EXPECT_EQ(m[8], 1.0f) << "upright";
            const double d = road_distance({m[9], m[10], m[11]});
            EXPECT_GT(d, worldgen::road::kHalfWidth + worldgen::road::kKerbWidth) << "off the carriageway";
            EXPECT_LT(d, worldgen::road::kCorridor) << "on the verge";
            EXPECT_NE(table.find(" SPACE " + g->space + " SEND\n"), std::string::npos);
            EXPECT_NE(table.find(" SPACE " + g->space + "\n"), std::string::npos) << "taken from the others too";
            const Node* sharp = nullptr;
            for (const Node& c : g->lists[0])
                if (c.type == 20) sharp = &c;
            ASSERT_NE(sharp, nullptr);
            EXPECT_EQ(sharp->name.rfind("sharp", 0), 0u);
            EXPECT_NE(sharp->word0, 0u) << "spheres round the points";
            ASSERT_EQ(sharp->values.size(), 2u);
            EXPECT_EQ(sharp->values[1], worldgen::kHingeTag);
            const float reach = sharp->thresholds[0];
            for (const scene_walk::V3& p : sharp->keys) {
                const float dx = p.x - sharp->keys[0].x, dy = p.y - sharp->keys[0].y, dz = p.z - sharp->keys[0].z;
                EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), reach);
                EXPECT_GT(p.z, 0.2f) << "above the ground it stands on";
            }
        }
    }
    EXPECT_EQ(groups, route().summary().hinged);
    EXPECT_EQ(spaces.size(), size_t(groups));
    EXPECT_GE(groups, 1);
    EXPECT_LE(groups, worldgen::kMostHinged);
}

INSTANTIATE_TEST_SUITE_P(Places, Place, ::testing::ValuesIn(variants()), variant_name);

// On the circuit a truck that keeps straight on from the grid, past the first bend, meets the
// run-off barrier head on: a wall of the collision tree across its way, within 300 m.
TEST(Circuit, TheRunOffBarrierStandsAcrossTheStraight) {
    const RouteScene scene(scene_file(circuit(), kSoftware), circuit(), kSoftware);
    const worldgen::Vec3 at = circuit().summary().start_position, forward = circuit().summary().start_forward;
    double nearest = 1e9;
    for (const Node& r : scene.scene.roots) {
        if (r.type != 19) continue;
        std::vector<const Node*> sub;
        scene_walk::collect(r, sub);
        const Node* tree = find(sub, "obj" + r.name.substr(4));
        if (!tree) continue;
        std::vector<const Node*> under;
        scene_walk::collect(*tree, under);
        for (const Node* n : under) {
            if (n->type != 23) continue;
            for (const auto& f : n->collision_faces) {
                // A wall standing across the line: where the line meets the face's plane.
                const V3 normal = cross(minus(f[1], f[0]), minus(f[2], f[0]));
                const double along = normal.x * forward.x + normal.y * forward.y;
                if (std::fabs(along) < 0.7 * std::hypot(normal.x, normal.y)) continue;
                const double t = dot(normal, minus(f[0], V3{float(at.x), float(at.y), float(at.z)})) / along;
                if (t <= 0) continue;
                const double x = at.x + forward.x * t, y = at.y + forward.y * t;
                float lo = 1e9f, hi = -1e9f, side_lo = 1e9f, side_hi = -1e9f;
                for (const V3& p : f) {
                    lo = std::min(lo, p.z);
                    hi = std::max(hi, p.z);
                    const float side = static_cast<float>((p.x - x) * -forward.y + (p.y - y) * forward.x);
                    side_lo = std::min(side_lo, side);
                    side_hi = std::max(side_hi, side);
                }
                if (side_lo <= 0 && side_hi >= 0 && hi - lo > 1.0) nearest = std::min(nearest, t);
            }
        }
    }
    EXPECT_LT(nearest, 300.0);
    EXPECT_GT(nearest, 100.0) << "beyond the finish line and the bend";
}

// The circuit's pit lane: a fork of the road network where two untyped paths leave one key point
// and meet again at another, so that a computer truck chooses; the lane keeps off the carriageway.
TEST(Circuit, ThePitLaneForksFromTheRoadAndJoinsItAgain) {
    const RouteScene scene(scene_file(circuit(), kSoftware), circuit(), kSoftware);
    std::vector<const Node*> ways;
    for (const Node& r : scene.scene.roots)
        if (r.type == 19)
            for (const Node& c : r.lists[0])
                if (c.type == 20 && c.word0 == 0) ways.push_back(&c);
    auto near = [](V3 a, V3 b) { return std::sqrt(dot(minus(a, b), minus(a, b))) < 1.0; };
    int forks = 0;
    for (const Node* p : ways)
        for (const Node* q : ways) {
            if (p >= q || !near(p->keys.front(), q->keys.front()) || !near(p->keys.back(), q->keys.back())) continue;
            ++forks;
            // One of the two runs beside the road, off the carriageway.
            double widest = 0;
            for (const Node* w : {p, q})
                for (const V3& k : w->keys) {
                    double d = 0;
                    circuit().track().nearest(k.x, k.y, &d);
                    widest = std::max(widest, d);
                }
            EXPECT_GT(widest, worldgen::road::kHalfWidth + worldgen::road::kKerbWidth);
        }
    EXPECT_EQ(forks, 1);
}
