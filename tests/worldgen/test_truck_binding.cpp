// The truck models, the dashboard and the loose cargo of a generated route, looked up through the
// game's own registry the way the truck binding, the cab, the sparks and the race's walk over
// animated objects look them up, in the hardware renderer's scene file (where every model must
// find its cab) and in the software one.
#include <cctype>

#include "game_readers.h"
#include "scene/node_call.h"
#include "tools/worldgen/routes/trash_boxes.h"

using namespace worldgen_test;

namespace {

vrNode* node(void* root, const std::string& name) { return static_cast<vrNode*>(findObject(root, name.c_str())); }

// The topmost ancestor's name.
std::string top_of(vrNode* n) {
    while (n && n->parent) n = n->parent;
    return n && n->name() ? n->name() : "";
}

}  // namespace

TEST_F(GameReaders, EveryTruckModelBindsItsNodesAndItsCab) {
    if (const std::string missing = missing_node_classes(); !missing.empty())
        GTEST_SKIP() << "node classes of block types" << missing << " are not built yet";
    for (const auto& [format, scene, res] : {std::tuple{2, "circ2.b3d", "circ2.res"}, std::tuple{1, "circ.b3d", "circ.res"}}) {
        SCOPED_TRACE(scene);
        select_texture_format(format, 0);
        ASSERT_EQ(load_route(scene, res), "");
        for (const worldgen::TruckModel& truck : worldgen::truck_models()) {
            const worldgen::TruckNodeNames& n = truck.names;
            SCOPED_TRACE(n.car_node);
            vrNode* root = node(nullptr, n.car_node);
            ASSERT_NE(root, nullptr) << "There is No the node of Vehicle";
            for (const std::string& space : n.wheel_space) {
                ASSERT_NE(node(nullptr, space), nullptr) << space;
                ASSERT_EQ(node(nullptr, space)->nodeType(), NT_SPACE) << space;
                // The wheels go with the truck: their spaces place them in the frame of the truck's
                // call node, not at the world's origin.
                T_Matrix placed;
                EXPECT_EQ(static_cast<vrNodeSpace*>(node(nullptr, space))->getWorldMatrix(placed), 1) << space;
            }
            for (const std::string& lamp : n.lamp_space) EXPECT_NE(node(nullptr, lamp), nullptr) << lamp;
            EXPECT_NE(node(node(nullptr, n.hit_node), "CollisionKey"), nullptr);
            for (const char* key : {"GlowFLKey", "GlowFRKey", "TestKey", "Flame", "SwitchFlame", "FlameSpace"})
                EXPECT_NE(node(root, key), nullptr) << key;
            // The cab by the make's prefix, its gauges' spaces, and its instruments inside it.
            vrNode* cab = node(nullptr, n.prefix + "Cab");
            ASSERT_NE(cab, nullptr) << "In b3d there is no Cab node";
            for (const char* space : {"CabSpace", "RuleSpace", "TachoSpace", "SpeedSpace"}) {
                vrNode* s = node(nullptr, n.prefix + space);
                ASSERT_NE(s, nullptr) << space;
                EXPECT_EQ(s->nodeType(), NT_SPACE) << space;
            }
            for (const char* key : {"GearKey", "AvtoKey", "ParkKey", "KMeter0Key", "KMeter4Key"})
                EXPECT_EQ(top_of(node(cab, key)), n.prefix + "Cab") << key;
            // The race's per-make nodes.
            vrNode* shadow = node(nullptr, n.prefix + "ShadowKey");
            ASSERT_NE(shadow, nullptr);
            EXPECT_EQ(shadow->nodeType(), NT_CASE);
            for (const std::string& lamp : {"lamp_" + n.car_node, "lamp_out_" + n.car_node}) {
                ASSERT_NE(node(nullptr, lamp), nullptr) << lamp;
                EXPECT_EQ(node(nullptr, lamp)->nodeType(), NT_LAMP) << lamp;
            }
        }
        // The dashboard's keys are the ones a look-up by name alone finds, not a cab's.
        for (const char* key : {"GearKey", "AvtoKey", "ParkKey", "KMeter0Key", "KMeter3Key"})
            EXPECT_EQ(top_of(node(nullptr, key)), "Panel") << key;
        for (const char* key : {"Panel", "PanelSpace", "TachoSpace", "SpeedSpace", "explosion", "ExplodeKey", "Throw"})
            EXPECT_NE(node(nullptr, key), nullptr) << key;

        // Every animated-object node is a call node with a seven-digit id; trash boxes (class 2)
        // have a kind the technical data holds, a space node placing them and a model to draw.
        resolve_reference::Search search;
        int boxes = 0;
        for (int found = name_registry().first("anmobj", search, 6); found; found = name_registry().next("anmobj", search)) {
            auto* call = static_cast<vrNodeCall*>(search.found);
            ASSERT_NE(call, nullptr);
            ASSERT_EQ(call->nodeType(), NT_CALL) << "incorrect anmobject type";
            const std::string name = call->name();
            ASSERT_EQ(name.size(), 13u);
            ASSERT_EQ(name.find_first_not_of("0123456789", 6), std::string::npos) << "incorrect anmobject name";
            const long id = std::stol(name.substr(6));
            // Class 2 the loose cargo; 3, 4 and 5 the route's fire, turning board and airship.
            ASSERT_GE(id / 100000, 2);
            ASSERT_LE(id / 100000, 5);
            const long kind = (id % 100000) / 1000 - 1;
            EXPECT_GE(kind, 0);
            if (id / 100000 == 2) {
                EXPECT_LT(kind, static_cast<long>(worldgen::trash_kinds().size()));
            }
            ASSERT_NE(call->space, nullptr);
            EXPECT_EQ(call->space->nodeType(), NT_SPACE);
            EXPECT_NE(call->called, nullptr);
            EXPECT_EQ(top_of(call).rfind("room_", 0), 0u) << "the box's room is the topmost ancestor";
            boxes += id / 100000 == 2 ? 1 : 0;
        }
        EXPECT_GT(boxes, 10);
        EXPECT_EQ(warnings(), "");
        modules_.clear();
        scene_set_owner(nullptr);
        name_registry().purge();
    }
    select_texture_format(1, 0);
}
