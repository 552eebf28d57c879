// Every place of the default world, both of its scene files, against what the race and its
// cameras expect of a route: the map's rectangle and flags, the fixed TV cameras in their rooms
// beside the road, the start pose at the end of a straight, and the nodes only hardware
// rendering looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "route_scene.h"
#include "tools/worldgen/places.h"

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

// The grid lies behind the start pose: at least 200 m of straight road end there.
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
    for (const char* g : {"sun_g0", "sun_g1", "moon_g0"}) glare.push_back({g, 7, 1});
    glare.push_back({"moon_g1", 21, 6});
    const auto nodes = scene().all_nodes();
    for (const Wanted& w : glare) {
        const Node* n = find(nodes, w.name);
        if (!GetParam().hardware) {
            EXPECT_EQ(n, nullptr) << w.name;
            continue;
        }
        ASSERT_NE(n, nullptr) << w.name;
        EXPECT_EQ(n->type, w.type) << w.name;
        EXPECT_EQ(n->lists.size(), w.lists) << w.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, Place, ::testing::ValuesIn(variants()), variant_name);

}  // namespace
