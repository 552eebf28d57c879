// Rooms' road networks built from the scene file: "way" events become paths of their room, damaged
// ones are refused with a warning, paths link through the doors both ways once, and unlink when a
// room leaves with its world part.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/name_registry.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node_room.h"
#include "scene/scene_appl.h"
#include "tests/scene/scene_test.h"
#include "tools/worldgen/formats/scene_file.h"

namespace {

using worldgen::Block;
using worldgen::SceneFile;
using worldgen::door_block;
using worldgen::room_block;
using worldgen::static_group_block;
using worldgen::way_block;

// Two rooms side by side with a door between them; each holds the ways given.
std::vector<uint8_t> two_rooms(std::vector<Block> first, std::vector<Block> second) {
    SceneFile file({"road"});
    first.push_back(door_block("", "room_002", {10, -5, -2}, {10, 5, 4}));
    second.push_back(door_block("", "room_001", {10, -5, -2}, {10, 5, 4}));
    file.add_root(room_block("room_001", first));
    file.add_root(room_block("room_002", second));
    return file.bytes();
}

class RoomRoadsTest : public SceneTest {
protected:
    int load(const std::vector<uint8_t>& bytes) {
        scene_set_owner(module_.get());
        ByteReader in(bytes.data(), bytes.size());
        const int ok = module_->loadB3d(in);
        scene_set_owner(nullptr);
        if (ok && scene_resolve()) return 0;
        return ok;
    }
    vrNodeRoom* room(const char* name) { return static_cast<vrNodeRoom*>(module_->findObject(name)); }
    void TearDown() override {
        module_.reset();
        name_registry().purge();
        SceneTest::TearDown();
    }
    std::unique_ptr<vrModule> module_ = std::make_unique<vrModule>("roads");
};

}  // namespace

TEST_F(RoomRoadsTest, WayEventsBecomePathsOfTheirRoomAndLeaveTheTree) {
    ASSERT_EQ(load(two_rooms({way_block("way_a", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, 7, 0, 12.5),
                              way_block("way_b", {{10, 0, 0}, {5, 3, 0}}, 0, 4)},
                             {})),
              1);
    RoadList* net = room_road_list(room("room_001"));
    ASSERT_NE(net, nullptr);
    _Road* a = net->first;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count(), 3);
    EXPECT_EQ(a->roadCode, 7u);
    EXPECT_EQ(a->parameter, 12);
    _Road* b = a->nextInChain();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->typeMask, 4u);
    EXPECT_EQ(b->parameter, 10);  // no float parameter
    EXPECT_EQ(road_link_kind(a, b), 1);
    EXPECT_EQ(road_link_kind(b, a), 2);
    EXPECT_EQ(room_road_list(room("room_002")), nullptr);
    // Only the door is left in the room's tree; the events' names still lead to live nodes.
    int events = 0;
    room("room_001")->visit([&](vrNode* n) {
        events += n->nodeType() == NT_EVENT;
        return 0;
    });
    EXPECT_EQ(events, 0);
    void* found = nullptr;
    EXPECT_EQ(name_registry().find("way_a", found), 1);
    EXPECT_EQ(static_cast<vrNode*>(found)->nodeType(), NT_EVENT);
}

TEST_F(RoomRoadsTest, DamagedWaysAreRefusedWithAWarningNamingThem) {
    set_warn_log_name("warn.log");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A point that is no number damages the whole file, as any coordinate of it would: it is
    // refused at its reading, before any way is made.
    EXPECT_EQ(load(two_rooms({way_block("way_nan", {{0, 0, 0}, {nan, 1, 0}}),
                              way_block("way_good", {{0, 0, 0}, {1, 0, 0}})},
                             {})),
              0);
    module_ = std::make_unique<vrModule>("roads");
    name_registry().purge();
    ASSERT_EQ(load(two_rooms({way_block("way_one", {{0, 0, 0}}), way_block("way_none", {}),
                              way_block("way_good", {{0, 0, 0}, {1, 0, 0}})},
                             {})),
              1);
    set_warn_log_name("");
    RoadList* net = room_road_list(room("room_001"));
    ASSERT_NE(net, nullptr);
    ASSERT_NE(net->first, nullptr);
    EXPECT_EQ(net->first, net->last);
    std::stringstream log;
    log << std::ifstream("warn.log").rdbuf();
    for (const char* name : {"way_one", "way_none"}) EXPECT_NE(log.str().find(name), std::string::npos) << name;
    EXPECT_EQ(log.str().find("way_good"), std::string::npos);
}

TEST_F(RoomRoadsTest, AWayOutsideARoomStopsTheProgram) {
    SceneFile file({"road"});
    file.add_root(static_group_block("grp", {{0, 0, 0}, 5}, "", {way_block("way_lost", {{0, 0, 0}, {1, 0, 0}})}));
    const std::vector<uint8_t> bytes = file.bytes();
    EXPECT_NE(fatal_of([&] { load(bytes); }).find("Road(way_lost) must be placed in room"), std::string::npos);
}

// The paths meet at the door (x = 10): the set-up links them both ways, a second set-up adds nothing,
// and the teardown of one room leaves the other without links into it.
TEST_F(RoomRoadsTest, PathsLinkThroughDoorsOnceAndUnlinkWhenTheRoomGoes) {
    ASSERT_EQ(load(two_rooms({way_block("way_a", {{0, 0, 0}, {10, 0, 0}})},
                             {way_block("way_b", {{10.5f, 0, 0}, {20, 0, 0}}),
                              way_block("way_c", {{20, 0, 0}, {30, 0, 0}})})),
              1);
    _Road* a = room_road_list(room("room_001"))->first;
    _Road* b = room_road_list(room("room_002"))->first;
    for (int round = 0; round < 2; ++round) {
        run_room_setups(module_.get());
        EXPECT_EQ(a->endLinkCount, 1);
        EXPECT_EQ(a->startLinkCount, 0);
        EXPECT_EQ(road_link_kind(a, b), 1);
        EXPECT_EQ(road_link_kind(b, a), 2);
        EXPECT_EQ(b->startLinkCount, 1);
        EXPECT_EQ(b->endLinkCount, 1);  // its own room's way_c
    }
    unlink_room_roads(room("room_002"));
    EXPECT_EQ(a->endLinkCount, 0);
    EXPECT_EQ(road_link_kind(b, a), 0);
    EXPECT_EQ(b->endLinkCount, 1);  // links inside the room stay
}

// The road fuzzer's seed: two rooms whose paths meet at the door, with a typed branch and a path
// without length; written into the corpus folder when HAULWAY_FUZZ_CORPUS names it.
TEST_F(RoomRoadsTest, FuzzSeedLinksAndAnswers) {
    const std::vector<uint8_t> bytes =
        two_rooms({way_block("way_a", {{0, 0, 0}, {5, 1, 0}, {10, 0, 0}}, 0, 0, 8),
                   way_block("way_b", {{10, 0, 0}, {8, 6, 0}}, 0, 2)},
                  {way_block("way_c", {{10, 0.5, 0}, {20, 0, -3}, {30, 0, -3}}, 7),
                   way_block("way_d", {{30, 0, -3}, {30, 0.001, -3}})});
    ASSERT_EQ(load(bytes), 1);
    run_room_setups(module_.get());
    _Road* a = room_road_list(room("room_001"))->first;
    EXPECT_EQ(a->endLinkCount, 2);
    T_Matrix pose;
    pose.row[3] = T_Vector(2, 0, 0);
    double turn = 0, drop = 0, budget = 100;
    EXPECT_TRUE(road_look_ahead(a, pose, 0, turn, drop, budget) & (ROAD_AHEAD_FORK | ROAD_AHEAD_END));
    const char* dir = std::getenv("HAULWAY_FUZZ_CORPUS");
    if (!dir) return;
    const std::filesystem::path folder = std::filesystem::path(dir) / "fuzz_road_network";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "rooms.b3d", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
