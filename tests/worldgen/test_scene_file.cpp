// The route's scene file: framing, rooms and doors, collision trees, the start pose and the
// truck's model, read back with a strict walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "route_scene.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/config_files.h"
#include "tools/worldgen/routes/track.h"
#include "tools/worldgen/routes/trash_boxes.h"
#include "tools/worldgen/trucks/truck_model.h"
#include "world_fixture.h"

using namespace worldgen_test;

namespace {

// The circuit's 8-bit scene as a whole: the main scene file's roots, then the rooms of its parts.
const RouteScene& route_scene() {
    static const RouteScene s(worldgen::files::kCircuitScene, circuit(), kSoftware);
    return s;
}
const scene_walk::Scene& scene() { return route_scene().scene; }
std::vector<const Node*> all_nodes() { return route_scene().all_nodes(); }
const Node* root(const std::string& name) { return route_scene().root(name); }

}  // namespace

TEST(SceneFile, FramingMaterialsAndFaceIndices) {
    std::vector<std::string> expected;
    for (const auto& m : worldgen::world_materials()) expected.push_back(m.name);
    EXPECT_EQ(scene().materials, expected);

    // Every segment indexes the vertex array of its enclosing object, with a known material.
    size_t faces = 0, batches = 0, outlines = 0;
    std::function<void(const Node&, const Node*)> check = [&](const Node& n, const Node* object) {
        if (n.type == 6 || n.type == 7) object = &n;
        if (n.type == 35) {
            // A device draws a list's first three corners of each face, all in the segment's material.
            ++batches;
            EXPECT_EQ(n.draw_kind, 2u);
            ASSERT_LT(n.word0, expected.size());
            for (const auto& f : n.faces) {
                EXPECT_EQ(f.indices.size(), 3u);
                EXPECT_EQ(f.material, n.word0);
            }
        }
        if (n.type == 28) {
            ++outlines;
            ASSERT_FALSE(n.faces.empty());
            for (const auto& f : n.faces) ASSERT_LT(f.material, expected.size());
        }
        if (n.type == 8 || n.type == 35) {
            ASSERT_NE(object, nullptr) << "segment outside an object";
            for (const auto& f : n.faces) {
                ASSERT_GE(f.indices.size(), 3u);
                for (uint32_t i : f.indices) ASSERT_LT(i, object->vertices.size());
                ASSERT_LT(f.material, expected.size());
                EXPECT_GT(f.brightness, 0.0f);
                EXPECT_LE(f.brightness, 1.0f);
                ++faces;
            }
        }
        for (const auto& list : n.lists)
            for (const Node& c : list) check(c, object);
    };
    for (const Node& r : scene().roots) check(r, nullptr);
    EXPECT_GT(faces, 10000u);
    EXPECT_GT(batches, 0u);
    EXPECT_GT(outlines, 0u);
}

TEST(SceneFile, RoomsHaveTheirCollisionTreesAndDoorsIntoTheirNeighbours) {
    std::set<std::string> rooms;
    for (const Node& r : scene().roots)
        if (r.type == 19) rooms.insert(r.name);
    ASSERT_EQ(rooms.size(), static_cast<size_t>(circuit().rooms().count()));

    for (const Node& r : scene().roots) {
        if (r.type != 19) continue;
        SCOPED_TRACE(r.name);
        ASSERT_GE(r.name.size(), 4u);
        const std::string key = r.name.substr(4);
        std::vector<const Node*> sub;
        scene_walk::collect(r, sub);
        // The collision queries look the trees up by name in the room, and reach the faces through
        // the tree's proxy (which adds the "inside" bit the face events need).
        for (const std::string prefix : {"road", "obj"}) {
            const Node* tree = find(sub, prefix + key);
            ASSERT_NE(tree, nullptr) << prefix;
            EXPECT_EQ(tree->type, 5u);
            ASSERT_FALSE(tree->proxy.empty());
            EXPECT_NE(find(sub, tree->proxy), nullptr);
        }
        const auto ground = road_faces(r);
        ASSERT_FALSE(ground.empty());
        for (const auto& [type, face] : ground) {
            EXPECT_TRUE(type == 1 || type == 2 || type == 5 || type == 6) << type;
            ASSERT_EQ(face->size(), 3u);
            // The front of a ground face is its upper side, where the wheels come from.
            const V3 n = cross(minus((*face)[1], (*face)[0]), minus((*face)[2], (*face)[0]));
            EXPECT_GT(n.z, 0.0);
        }

        // Doors lead into existing rooms and face them: crossing along the normal enters the room behind.
        int doors = 0;
        for (const Node* n : sub) {
            if (n->type != 30) continue;
            ++doors;
            ASSERT_TRUE(rooms.count(target_room(*n))) << n->target;
            const Node* behind = root(target_room(*n));
            const auto far_ground = road_faces(*behind);
            V3 centroid;
            for (const auto& [type, face] : far_ground)
                for (const V3& p : *face) centroid = {centroid.x + p.x, centroid.y + p.y, 0};
            centroid = {centroid.x / static_cast<float>(3 * far_ground.size()),
                        centroid.y / static_cast<float>(3 * far_ground.size()), 0};
            const V3 a = n->corner_a, b = n->corner_b;
            const V3 c1{b.x, b.y, a.z};
            const V3 normal = cross(minus(a, c1), minus(b, c1));
            EXPECT_GT(dot(normal, minus(centroid, a)), 0.0) << "door to " << n->target;
        }
        int k = 0;
        while (circuit().room_name(k, kSoftware) != r.name) ++k;
        EXPECT_EQ(doors, static_cast<int>(circuit().rooms().borders(k).size()));
    }
}

TEST(SceneFile, StartPoseStandsOnTheAsphaltOfItsRoom) {
    const Node* viewer = nullptr;
    for (const Node& r : scene().roots)
        if (r.type == 1) viewer = &r;
    ASSERT_NE(viewer, nullptr);
    const Node* space = root(viewer->viewer_space);
    ASSERT_NE(space, nullptr);
    ASSERT_EQ(space->type, 24u);
    const Node* room = root(viewer->viewer_room);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->type, 19u);

    const float* m = space->matrix;
    const V3 right{m[0], m[1], m[2]}, forward{m[3], m[4], m[5]}, up{m[6], m[7], m[8]}, at{m[9], m[10], m[11]};
    EXPECT_NEAR(dot(forward, forward), 1.0, 1e-5);
    EXPECT_NEAR(dot(right, forward), 0.0, 1e-5);
    EXPECT_NEAR(up.z, 1.0, 1e-6);
    const V3 r_cross_f = cross(right, forward);
    EXPECT_NEAR(r_cross_f.z, 1.0, 1e-5);  // a right-handed frame: right x forward = up

    // Straight below the pose, and below the grid slots behind it, is asphalt; slot 0's is the
    // start room's, and no slot stands in the finish room (the race would count a lap at once).
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        const double x = at.x - forward.x * 24.0 * slot + right.x * 6.0 * (slot % 2);
        const double y = at.y - forward.y * 24.0 * slot + right.y * 6.0 * (slot % 2);
        bool found = false;
        for (const Node& r : scene().roots) {
            if (r.type != 19) continue;
            for (const auto& [type, face] : road_faces(r)) {
                double z = 0;
                if (type == 1 && height_in(*face, x, y, &z)) {
                    found = true;
                    EXPECT_NE(r.name, worldgen::kFinishRoom);
                    if (slot == 0) {
                        EXPECT_EQ(&r, room);
                        EXPECT_GT(at.z, z);
                        EXPECT_LT(at.z, z + 1.5);
                    }
                }
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(SceneFile, TheWholeLoopIsDrivableAsphalt) {
    const worldgen::Track& track = circuit().track();
    std::vector<std::vector<V3>> asphalt;
    for (const Node& r : scene().roots)
        if (r.type == 19)
            for (const auto& [type, face] : road_faces(r))
                if (type == 1) asphalt.push_back(*face);
    size_t missing = 0;
    for (const auto& st : track.stations())
        for (double o : {-5.0, 0.0, 5.0}) {
            const auto p = st.at(o);
            bool found = false;
            for (const auto& f : asphalt) {
                double z = 0;
                if (height_in(f, p.x + st.forward.x * 1.5, p.y + st.forward.y * 1.5, &z)) {
                    found = true;
                    EXPECT_NEAR(z, p.z, 0.5);
                    break;
                }
            }
            if (!found) ++missing;
        }
    EXPECT_EQ(missing, 0u);
    EXPECT_GT(track.length(), 2000.0);
    EXPECT_LT(track.length(), 3500.0);
}

// The road paths the computer-driven trucks follow: every room's stretch of road is one path
// (or more), and each path ends where another begins, so the doors link them into a loop. The
// depot's typed branches and the pit lane (untyped, off the centreline) leave it at junctions.
TEST(SceneFile, RoadPathsFollowTheLoopAndMeetAtTheDoors) {
    auto on_centreline = [](const Node& way) {
        for (const V3& k : way.keys) {
            double d = 0;
            circuit().track().nearest(k.x, k.y, &d);
            if (d > 0.5) return false;
        }
        return true;
    };
    std::vector<const Node*> ways;
    for (const Node& r : scene().roots) {
        if (r.type != 19) continue;
        for (const Node& c : r.lists[0]) {
            if (c.type != 20) continue;
            EXPECT_EQ(c.name.rfind("way", 0), 0u) << c.name;  // the loader keeps only "way" events as paths
            if (c.word0 == 0 && on_centreline(c)) ways.push_back(&c);
        }
    }
    std::set<int> road_rooms;
    for (const auto& st : circuit().track().stations()) road_rooms.insert(circuit().rooms().room_of(st.centre.x, st.centre.y));
    ASSERT_GE(ways.size(), road_rooms.size());
    double total = 0;
    for (const Node* w : ways) {
        SCOPED_TRACE(w->name);
        ASSERT_GE(w->keys.size(), 2u);
        for (size_t i = 1; i < w->keys.size(); ++i) {
            const V3 d = minus(w->keys[i], w->keys[i - 1]);
            const double len = std::sqrt(dot(d, d));
            EXPECT_GT(len, 1e-3) << "equal points in sequence stop the loader";
            total += len;
        }
        int starts_here = 0;
        for (const Node* other : ways) {
            const V3 d = minus(other->keys.front(), w->keys.back());
            if (other != w && dot(d, d) < 1.0) ++starts_here;
        }
        EXPECT_EQ(starts_here, 1);
    }
    EXPECT_NEAR(total, circuit().track().length(), 0.02 * circuit().track().length());
}

// Laps: the road from the grid enters the finish room just past the start line, and
// checkpoint 1, the circuit's only one, lies half a lap away in another room, over the road.
TEST(SceneFile, ALoopingSoundStandsByTheStartWithinEarshotOfTheStartPose) {
    const Node* start_space = root(worldgen::kStartSpace);
    ASSERT_NE(start_space, nullptr);
    const V3 start{start_space->matrix[9], start_space->matrix[10], start_space->matrix[11]};
    std::vector<const Node*> sources;
    for (const Node& r : scene().roots)
        if (r.type == 19)
            for (const Node& c : r.lists[0])
                if (c.type == 25) sources.push_back(&c);
    ASSERT_EQ(sources.size(), 1u);
    const Node& source = *sources[0];
    EXPECT_EQ(source.target, "generatorSound");
    EXPECT_EQ(source.mode, 2u);  // a point source
    const V3 d = minus(source.corner_a, start);
    EXPECT_LT(std::sqrt(dot(d, d)), source.thresholds[3]) << "within its far distance";
    EXPECT_GT(source.thresholds[4], 0.0f);
}

TEST(SceneFile, FinishRoomLiesPastTheStartAndCheckpointOneHalfALapAway) {
    const Node* viewer = nullptr;
    for (const Node& r : scene().roots)
        if (r.type == 1) viewer = &r;
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->viewer_room, worldgen::kFinishRoom);
    const auto& order = circuit().summary().room_order;
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(circuit().room_name(order[0], kSoftware), viewer->viewer_room);
    EXPECT_EQ(circuit().room_name(order[1], kSoftware), worldgen::kFinishRoom);

    const Node* checkpoint = nullptr;
    const Node* its_room = nullptr;
    for (const Node& r : scene().roots)
        if (r.type == 19)
            for (const Node& c : r.lists[0])
                if (c.type == 10 && c.name == "checkpoint_1") {
                    checkpoint = &c;
                    its_room = &r;
                }
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_NE(its_room->name, worldgen::kFinishRoom);
    ASSERT_EQ(checkpoint->lists.size(), 2u);
    ASSERT_EQ(checkpoint->lists[0].size(), 1u);
    const Node& event = checkpoint->lists[0][0];
    EXPECT_EQ(event.type, 13u);
    EXPECT_EQ(event.word0, worldgen::kCheckpointEvent);
    EXPECT_EQ(event.word1, 1u);
    EXPECT_TRUE(checkpoint->lists[1].empty());
    // The zone reaches down to the road and across it.
    bool over_asphalt = false;
    for (const auto& [type, face] : road_faces(*its_room)) {
        double z = 0;
        if (type == 1 && height_in(*face, checkpoint->test[0], checkpoint->test[1], &z)) {
            over_asphalt = true;
            EXPECT_LT(checkpoint->test[2] - z, checkpoint->test[3]);
        }
    }
    EXPECT_TRUE(over_asphalt);
    EXPECT_GE(checkpoint->test[3], 2 * worldgen::road::kCorridor);
    // The computer-driven trucks pass it on the road paths of its room, coded 7; no other path is.
    for (const Node& r : scene().roots)
        if (r.type == 19)
            for (const Node& c : r.lists[0])
                if (c.type == 20) {
                    EXPECT_EQ(c.word1, &r == its_room ? worldgen::kCheckpointRoad : 0u) << c.name;
                }
}

// A node found under `parent` with its block type and number of child lists (cases for a case node).
const Node* expect_node(const std::vector<const Node*>& under, const std::string& name, uint32_t type, size_t lists) {
    const Node* n = find(under, name);
    EXPECT_NE(n, nullptr) << name;
    if (!n) return nullptr;
    EXPECT_EQ(n->type, type) << name;
    EXPECT_EQ(n->lists.size(), lists) << name;
    EXPECT_LE(name.size(), 31u);
    return n;
}

std::vector<const Node*> under(const Node* n) {
    std::vector<const Node*> out;
    if (n) scene_walk::collect(*n, out);
    return out;
}

// A list is drawn from its end when there is no depth buffer: the cab's (or the dashboard's) own
// mesh must be the last entry, so that the wheel, needles and keys (objects and case nodes) are
// drawn over it and not hidden behind it.
void expect_instruments_over_the_mesh(const Node* group) {
    ASSERT_NE(group, nullptr);
    const auto& list = group->lists[0];
    ASSERT_GT(list.size(), 1u);
    for (size_t i = 0; i + 1 < list.size(); ++i)
        EXPECT_TRUE(list[i].type == 6u || list[i].type == 21u) << group->name << " entry " << i << " " << list[i].name;
    EXPECT_NE(list.back().type, 6u) << group->name;
    EXPECT_NE(list.back().type, 21u) << group->name;
}

// Every make's model holds what its technical data names and what the truck, the race and the
// cab look up by name, with the node kinds and the cases they switch.
TEST(SceneFile, EveryTruckModelHasTheNodesItsTechnicalDataAndTheRaceName) {
    const Ini tch = parse_ini(read_text(world() / worldgen::kTechFileName));
    for (size_t i = 0; i < worldgen::truck_makes().size(); ++i) {
        const auto& names = tch.at("NODES" + std::to_string(i + 1));
        const std::string car = names.at("car_node");
        std::string prefix = car;
        prefix[0] = char(std::toupper(prefix[0]));
        SCOPED_TRACE(car);
        const Node* root_node = root(car);
        ASSERT_NE(root_node, nullptr);
        EXPECT_EQ(root_node->type, 5u);
        const auto body = under(root_node);

        static const char* const wheels[4] = {"wheel_node_fl", "wheel_node_fr", "wheel_node_bl", "wheel_node_br"};
        static const char* const damage[4] = {"DamageWheelFL", "DamageWheelFR", "DamageWheelBL", "DamageWheelBR"};
        for (int w = 0; w < 4; ++w) {
            const Node* space = root(names.at("wheel_space" + std::to_string(w)));
            ASSERT_NE(space, nullptr);
            EXPECT_EQ(space->type, 24u);
            const Node* wheel = find(body, names.at(wheels[w]));
            ASSERT_NE(wheel, nullptr);
            EXPECT_EQ(wheel->type, 6u);
            EXPECT_EQ(wheel->space, space->name);
            expect_node(under(wheel), damage[w], 21, 2);
        }
        expect_node(under(find(body, names.at("hit_node"))), "CollisionKey", 21, 3);
        for (const char* gab : {"gab_node_fl", "gab_node_fr", "gab_node_bl", "gab_node_br"})
            expect_node(body, names.at(gab), 21, 2);
        EXPECT_NE(root(names.at("cockpit_space")), nullptr);

        // The lamp spaces' keys and reflectors, each looked up inside its space.
        for (const char* side : {"ffaral", "ffarar"}) {
            const auto in_space = under(root(names.at(side)));
            expect_node(in_space, std::string("FFaraKey") + (side[5] == 'l' ? "L" : "R"), 21, 2);
            const Node* refl = expect_node(in_space, "ReflFaraKey", 21, 2);
            for (const char* r : {"ReflFaraF", "ReflFaraF1", "ReflFaraF2"}) expect_node(under(refl), r, 27, 0);
        }
        for (const char* side : {"bfaral", "bfarar"}) {
            const auto in_space = under(root(names.at(side)));
            const std::string lr = side[5] == 'l' ? "L" : "R";
            expect_node(in_space, "StopFaraKey" + lr, 21, 3);
            expect_node(in_space, "BackFaraKey" + lr, 21, 2);
            for (const auto& [key, reflector] : {std::pair{"ReflFaraKeyB", "ReflFaraBW"}, std::pair{"ReflFaraKey", "ReflFaraB"},
                                                 std::pair{"ReflFaraKeyBG", "ReflFaraBG"}})
                expect_node(under(expect_node(in_space, key, 21, 2)), reflector, 27, 0);
        }

        // In the root: glow, test, flame, shadow and head-lamp nodes, and the 27 damage keys.
        expect_node(body, "GlowFLKey", 21, 2);
        expect_node(body, "GlowFRKey", 21, 2);
        expect_node(body, "TestKey", 21, 5);
        const Node* flame = expect_node(body, "Flame", 5, 1);
        expect_node(under(flame), "FlameSpace", 24, 1);
        expect_node(under(flame), "SwitchFlame", 21, 3);
        const Node* shadow = expect_node(body, prefix + "ShadowKey", 21, 2);
        if (shadow) {
            EXPECT_TRUE(shadow->lists[0].empty()) << "the shadow is off in case 0";
            EXPECT_FALSE(shadow->lists[1].empty());
        }
        expect_node(body, "lamp_" + car, 33, 1);
        expect_node(body, "lamp_out_" + car, 33, 1);
        for (const worldgen::DamageKey& key : worldgen::kDamageKeys)
            for (const char* suffix : {"", "1", "2"})
                expect_node(body, std::string("Damage") + key.name + "Key" + suffix, 21, size_t(key.stages) + 1);

        // The cab seen from the seat, with its instruments and spaces.
        const Node* cab = expect_node({root(prefix + "Cab")}, prefix + "Cab", 5, 1);
        const auto in_cab = under(cab);
        expect_node(in_cab, "GearKey", 21, 7);
        expect_node(in_cab, "AvtoKey", 21, 2);
        expect_node(in_cab, "ParkKey", 21, 2);
        for (int k = 0; k < 5; ++k) expect_node(in_cab, "KMeter" + std::to_string(k) + "Key", 21, 10);
        for (const char* space : {"CabSpace", "RuleSpace", "TachoSpace", "SpeedSpace"})
            expect_node({root(prefix + space)}, prefix + space, 24, 1);
        expect_instruments_over_the_mesh(cab);
    }
    // The dashboard, once.
    const Node* panel = expect_node({root("Panel")}, "Panel", 5, 1);
    expect_instruments_over_the_mesh(panel);
    const auto in_panel = under(panel);
    expect_node(in_panel, "GearKey", 21, 7);
    for (int k = 0; k < 5; ++k) expect_node(in_panel, "KMeter" + std::to_string(k) + "Key", 21, 10);
    // Its needles' spaces ride on the panel's space, which the game moves with the camera.
    const Node* panelSpace = expect_node({root("PanelSpace")}, "PanelSpace", 24, 1);
    ASSERT_NE(panelSpace, nullptr);
    for (const char* space : {"TachoSpace", "SpeedSpace"}) expect_node(under(panelSpace), space, 24, 1);
}

// The loose cargo: call nodes named "anmobj02" with the kind plus one and a number, in the rooms,
// each placed by a space of its own and calling its kind's model.
TEST(SceneFile, TrashBoxesAreCallNodesTheRaceFindsByName) {
    int boxes = 0;
    std::set<std::string> names;
    for (const Node& r : scene().roots) {
        if (r.type != 19) continue;
        for (const Node& c : r.lists[0]) {
            if (c.name.rfind("anmobj02", 0) != 0) continue;
            ++boxes;
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(names.insert(c.name).second);
            EXPECT_EQ(c.type, 18u);
            ASSERT_EQ(c.name.size(), 13u);
            EXPECT_EQ(c.name.find_first_not_of("0123456789", 6), std::string::npos);
            EXPECT_EQ(c.name.substr(6, 2), "02") << "class 2: a trash box";
            const int kind = std::stoi(c.name.substr(8, 2)) - 1;
            ASSERT_GE(kind, 0);
            ASSERT_LT(kind, static_cast<int>(worldgen::trash_kinds().size()));
            EXPECT_EQ(c.target, worldgen::trash_model_name(kind));
            const Node* model = root(c.target);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->type, 7u);
            const Node* space = root(c.space);
            ASSERT_NE(space, nullptr);
            EXPECT_EQ(space->type, 24u);
            EXPECT_NE(c.space.rfind("anmobj", 0), 0u) << "only the call nodes are named so";
        }
    }
    EXPECT_GT(boxes, 10);
    for (const Node* n : all_nodes()) {
        if (n->name.rfind("anmobj", 0) == 0) {
            EXPECT_EQ(n->type, 18u) << n->name;
        }
    }
}

// The route's fire, turning board and airship: one call node each in a room, named with its
// class (3, 4, 5), placed by a space of its own at the top and calling a model the scene holds.
TEST(SceneFile, TheRoutesAnimatedObjectsAreCallNodesTheRaceFindsByName) {
    struct Want {
        const char* name;
        std::string model;
    };
    const Want wants[] = {{"anmobj0301001", worldgen::trash_model_name(1)},
                          {"anmobj0401001", "anm_board"},
                          {"anmobj0501001", "anm_airship"}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.name);
        int found = 0;
        for (const Node& r : scene().roots) {
            if (r.type != 19) continue;
            for (const Node& c : r.lists[0]) {
                if (c.name != w.name) continue;
                ++found;
                EXPECT_EQ(c.type, 18u);
                EXPECT_EQ(c.target, w.model);
                const Node* model = root(c.target);
                ASSERT_NE(model, nullptr);
                EXPECT_EQ(model->type, 7u);
                const Node* space = root(c.space);
                ASSERT_NE(space, nullptr);
                EXPECT_EQ(space->type, 24u);
            }
        }
        EXPECT_EQ(found, 1);
    }
}

TEST(SceneFile, LooksLikeAPlaceNotATestPattern) {
    const worldgen::RouteSummary& s = circuit().summary();
    EXPECT_GT(s.max_height - s.min_height, 3.0) << "the road climbs";
    EXPECT_GT(s.fence_segments, 10) << "rails where the land falls away";
    EXPECT_GE(s.buildings, 6);
    EXPECT_GE(s.trees, 100);
}

// Nodes and materials the race finds by name in the route; a missing "Throw", "Throw6" or tyre
// mark material stops the game, a missing lamp leaves the start light dark.
TEST(SceneFile, RaceFindsWhatItLooksUpByName) {
    const auto nodes = all_nodes();
    struct Wanted {
        const char* name;
        uint32_t type;
        size_t lists;  // case nodes: number of cases
    };
    for (const Wanted& w : {Wanted{"Throw", 7, 1}, Wanted{"Throw6", 7, 1}, Wanted{"explosion", 5, 1},
                            Wanted{"ExplodeKey", 21, 5}, Wanted{"RedSvetKey", 21, 2},
                            Wanted{"YellowSvetKey", 21, 2}, Wanted{"GreenSvetKey", 21, 2}}) {
        const Node* n = find(nodes, w.name);
        ASSERT_NE(n, nullptr) << w.name;
        EXPECT_EQ(n->type, w.type) << w.name;
        EXPECT_EQ(n->lists.size(), w.lists) << w.name;
        EXPECT_EQ(n->selector, 0u) << w.name;
    }
    for (const char* material : {"shadow", "trace"})
        EXPECT_NE(std::find(scene().materials.begin(), scene().materials.end(), material), scene().materials.end())
            << material;
}
