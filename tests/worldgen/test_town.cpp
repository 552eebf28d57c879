// The town between races, both of its scene files: the five race gates with their lamps and
// weather signs, the showroom's pods, the garage's bays and the market's stalls with their
// zones off the ring road and on the town's ground, and the space the trucks' shadows hang under.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "route_scene.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/textures/texture_painters.h"

using namespace worldgen_test;

namespace {

struct Zone {
    uint32_t code = 0, value = 0;
    double x = 0, y = 0, z = 0, radius = 0;
};

std::vector<Zone> zones(const RouteScene& s) {
    std::vector<Zone> out;
    for (const Node* n : s.all_nodes())
        if (n->type == 10 && !n->lists.empty() && n->lists[0].size() == 1 && n->lists[0][0].type == 13)
            out.push_back({n->lists[0][0].word0, n->lists[0][0].word1, n->test[0], n->test[1], n->test[2], n->test[3]});
    return out;
}

class Town : public ::testing::TestWithParam<bool> {
protected:
    static const worldgen::Route& town() { return route_of(worldgen::town_place()); }
    const RouteScene& scene() const {
        static std::map<bool, std::unique_ptr<RouteScene>> read;
        auto& s = read[GetParam()];
        const worldgen::SceneVariant variant{GetParam() ? "menu3d2" : "menu3d", GetParam()};
        if (!s) s = std::make_unique<RouteScene>(scene_file(town(), variant), town(), variant);
        return *s;
    }
    // A shop's zone lies beside the ring road, not on it, over the town's ground.
    void expect_beside_the_road(const Zone& z) const {
        double d = 0;
        town().track().nearest(z.x, z.y, &d);
        EXPECT_GT(d, worldgen::road::kCorridor + z.radius) << z.code << " " << z.value;
        double ground = 0;
        EXPECT_NE(scene().room_under(z.x, z.y, &ground), nullptr) << z.code << " " << z.value;
        EXPECT_LT(ground, z.z) << z.code << " " << z.value;
        EXPECT_GT(ground + 3.0, z.z - z.radius) << "a truck reaches into it";
    }
};

TEST_P(Town, GatesShopsAndShowroomAreWhereTheTownFindsThem) {
    const auto nodes = scene().all_nodes();
    auto expect_node = [&](const std::string& name, uint32_t type, size_t lists) -> const Node* {
        const Node* n = find(nodes, name);
        EXPECT_NE(n, nullptr) << name;
        if (!n) return nullptr;
        EXPECT_EQ(n->type, type) << name;
        EXPECT_EQ(n->lists.size(), lists) << name;
        return n;
    };
    std::map<uint32_t, std::multiset<uint32_t>> values;
    for (const Zone& z : zones(scene())) values[z.code].insert(z.value);
    // Nothing in the town answers a truck leaving the world: its land's edge has no such zones.
    EXPECT_EQ(values.count(worldgen::kLeaveWorldEvent), 0u);
    // The race gates by race: the gate's lamp for states 0 to 3, its weather sign for 0 and 1.
    for (const auto& [key, race] : {std::pair{"K_CIRCT", 10u}, std::pair{"K_TRIAL", 20u}, std::pair{"K_NCITY", 30u},
                                    std::pair{"K_COUNT", 40u}, std::pair{"K_MOUNT", 50u}}) {
        expect_node(std::string(key) + "_S", 21, 4);
        expect_node(std::string(key) + "_W", 21, 2);
        EXPECT_EQ(values[worldgen::kDepotEvent].count(race), 1u) << key;
    }
    // Eight pods, each with its truck's space and the dealer's zone in front of it.
    for (uint32_t k = 0; k < 8; ++k) {
        const Node* pod = expect_node("space_pod_" + std::to_string(k), 24, 1);
        expect_node("tr" + std::to_string(k), 24, 1);
        EXPECT_EQ(values[777].count(k), 1u) << k;
        if (!pod) continue;
        bool near = false;
        for (const Zone& z : zones(scene()))
            if (z.code == 777 && z.value == k) near = std::hypot(z.x - pod->matrix[9], z.y - pod->matrix[10]) < 10.0;
        EXPECT_TRUE(near) << "the zone of pod " << k;
    }
    // Seven upgrades, seven goods categories with their stalls' stacks.
    for (uint32_t b = 0; b < 7; ++b) {
        EXPECT_EQ(values[888].count(b), 1u) << b;
        EXPECT_EQ(values[999].count(b), 1u) << b;
        expect_node("GOOD_" + std::to_string(b), 21, 4);
    }
    expect_node("ShadowSpace", 24, 1);
    for (const Zone& z : zones(scene()))
        if (z.code == 777 || z.code == 888 || z.code == 999 || (z.code == worldgen::kDepotEvent && z.value != 0))
            expect_beside_the_road(z);
}

// A truck on a shop's yard stands in its zone wherever it stops on the yard's middle, not only
// on a spot a few metres wide that nothing marks; no truck stands in two shops' zones at once.
TEST_P(Town, ATruckAnywhereOnAShopsYardStandsInItsZone) {
    std::vector<Zone> shops;
    for (const Zone& z : zones(scene()))
        if (z.code == 777 || z.code == 888 || z.code == 999) shops.push_back(z);
    ASSERT_EQ(shops.size(), 8u + 7u + 7u);
    for (const Zone& z : shops) {
        // The truck's origin some 1 m over the yard, 6 m from the zone's middle either way.
        double ground = 0;
        ASSERT_NE(scene().room_under(z.x, z.y, &ground), nullptr);
        for (const auto& [dx, dy] : {std::pair{6.0, 0.0}, std::pair{-6.0, 0.0}, std::pair{0.0, 6.0}, std::pair{0.0, -6.0}}) {
            const double dz = ground + 1.0 - z.z;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), z.radius) << z.code << " " << z.value << " " << dx << " " << dy;
        }
        for (const Zone& o : shops)
            if (&o != &z) {
                EXPECT_GT(std::hypot(o.x - z.x, o.y - z.y), o.radius + z.radius) << z.code << " " << z.value;
            }
    }
}

// Every race gate and each of the three shops carries its name on a board a driver on the ring
// road reads: a case node "english" (the race environment chooses the game's language) whose
// first case shows the Russian sheet and the second the English one, its face turned to the road.
TEST_P(Town, GatesAndShopsCarryTheirNamesFacingTheRoad) {
    std::vector<const Node*> boards;
    for (const Node* n : scene().all_nodes())
        if (n->name == "english" && n->type == 21 && n->lists.size() == 2) boards.push_back(n);
    struct Place {
        const char* what;
        double x, y;
        double nx, ny;  // the way the board must face: towards the ring road
    };
    const Place places[] = {
        {"circuit gate", 50, 34, 0, -1},     {"trial gate", 0, 34, 0, -1},       {"night city gate", -50, 34, 0, -1},
        {"country gate", -100, 34, 0, -1},   {"mountain gate", -150, 34, 0, -1}, {"truck dealer", 0, 282, 0, -1},
        {"upgrade garage", 40, -41.7, 0, 1}, {"market", -284, 100, 1, 0},
    };
    const auto& materials = scene().scene.materials;
    for (const Place& p : places) {
        const Node* board = nullptr;
        for (const Node* b : boards)
            if (std::hypot(b->sphere[0] - p.x, b->sphere[1] - p.y) < 3.0) board = b;
        ASSERT_NE(board, nullptr) << p.what;
        for (size_t language = 0; language < 2; ++language) {
            std::vector<const Node*> under;
            for (const Node& c : board->lists[language]) scene_walk::collect(c, under);
            std::set<std::string> used;
            const Node* object = nullptr;
            for (const Node* n : under) {
                for (const auto& f : n->faces) used.insert(f.material < materials.size() ? materials[f.material] : "?");
                if (n->vertices.size() == 4) object = n;
            }
            EXPECT_EQ(used, std::set<std::string>{language ? "town_eng" : "town_rus"}) << p.what;
            ASSERT_NE(object, nullptr) << p.what;
            const auto& v = object->vertices;
            const V3 n = cross(minus(v[1], v[0]), minus(v[3], v[0]));
            const double len = std::sqrt(dot(n, n));
            ASSERT_GT(len, 0.0) << p.what;
            EXPECT_GT((n.x * p.nx + n.y * p.ny) / len, 0.99) << p.what << " faces away from the road";
            EXPECT_GT(std::hypot(v[1].x - v[0].x, v[1].y - v[0].y), 10.0) << p.what << " is a board to read from afar";
        }
    }
}

// The board sheets hold a name in every band, in each language its own words.
TEST(TownSigns, EveryBandOfBothSheetsHoldsItsName) {
    for (bool english : {false, true}) {
        const auto& names = worldgen::town_sign_names(english);
        ASSERT_EQ(names.size(), size_t(worldgen::painters::kTownSignRows));
        const worldgen::Picture sheet = worldgen::painters::town_signs(names);
        const int band = sheet.height() / worldgen::painters::kTownSignRows;
        for (int r = 0; r < worldgen::painters::kTownSignRows; ++r) {
            int ink = 0;
            for (int y = r * band + 2; y < (r + 1) * band - 2; ++y)
                for (int x = 0; x < sheet.width(); ++x) ink += sheet.at(x, y).b < 60;
            EXPECT_GT(ink, 150) << english << " " << names[size_t(r)];
        }
    }
    EXPECT_NE(worldgen::town_sign_names(false), worldgen::town_sign_names(true));
}

INSTANTIATE_TEST_SUITE_P(Files, Town, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "hardware" : "software");
});

}  // namespace
