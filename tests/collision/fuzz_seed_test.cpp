// The scene-file fuzzer's seed of two rooms with their road and object trees and the doors between
// them, so that its queries reach the trees, the face contacts and the neighbour room; written into
// the corpus folder when HAULWAY_FUZZ_CORPUS names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "collision/contact_operations.h"
#include "engine/name_registry.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node_test.h"
#include "tools/worldgen/formats/scene_file.h"

namespace {

using namespace worldgen;

CollisionFace rect(double x0, double y0, double x1, double y1, double z) {
    return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
}

// A room over x0..x0+10 by -5..5: asphalt in its road tree, a crate's top in its object tree, and a
// door at x = 0 into the other room.
Block room(const std::string& key, double x0, const std::string& other) {
    const Sphere sphere{{x0 + 5, 0, 0}, 8};
    Block road = static_group_block("road" + key, sphere, "road" + key + "c",
                                    {static_group_block("road" + key + "c", sphere, "",
                                                        {face_event_block("", 1, 1, {0.7f, 0.2f},
                                                                          {rect(x0, -5, x0 + 10, 5, 0)})})});
    Block obj = static_group_block("obj" + key, sphere, "obj" + key + "c",
                                   {static_group_block("obj" + key + "c", sphere, "",
                                                       {face_event_block("", 0, 0, {},
                                                                         {rect(x0 + 4, 2, x0 + 6, 4, 1)})})});
    return room_block("room" + key, {road, obj, door_block("", other, {0, -5, -2}, {0, 5, 4})});
}

std::vector<uint8_t> two_rooms() {
    SceneFile file({"road"});
    file.add_root(room("_001", -10, "room_002"));
    file.add_root(room("_002", 0, "room_001"));
    return file.bytes();
}

}  // namespace

TEST(FuzzSeed, TwoRoomsAnswerFromTheirTrees) {
    const std::vector<uint8_t> bytes = two_rooms();
    {
        vrModule module("seed");
        scene_set_owner(&module);
        ByteReader in(bytes.data(), bytes.size());
        ASSERT_EQ(module.loadB3d(in), 1);
        scene_set_owner(nullptr);
        ASSERT_EQ(scene_resolve(), nullptr);
        vrNode* first = module.findObject("room_001");
        ASSERT_NE(first, nullptr);

        vrCollision road;
        ASSERT_EQ(RoadSegmentContactPlain(first, T_Vector(-5, -3, 5), T_Vector(-5, -3, -5), road), 1u);
        const auto* record = static_cast<const vrEventRecord*>(road.event);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->word0, 1u);
        EXPECT_EQ(record->word1, 1u);
        EXPECT_EQ(record->count, 2u);
        vrCollision crate;
        EXPECT_EQ(ObjSphereContact(0, first, 0.5f, T_Vector(-5, 3, 5), T_Vector(-5, 3, -5), crate), 1u);
        EXPECT_NEAR(crate.contactPoint.z, 1, 1e-3);
    }
    name_registry().purge();

    const char* dir = std::getenv("HAULWAY_FUZZ_CORPUS");
    if (!dir) return;
    const std::filesystem::path folder = std::filesystem::path(dir) / "fuzz_scene_file";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "rooms.b3d", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
