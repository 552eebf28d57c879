// The generated circuit's road network as the game loads it (the route and its world parts): from the
// start, the untyped paths link end to start through every door round the lap and back, about as
// long as the centre line, with a checkpoint path (code 7) on the way and the road's width kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "physics/car_v.h"
#include "scene/node_room.h"
#include "scene/roads/room_roads.h"
#include "tests/generated_world.h"
#include "tools/route_drive/route_drive.h"

TEST(CircuitRoads, UntypedPathsCloseTheLapThroughEveryRoom) {
    const auto old = std::filesystem::current_path();
    const auto folder = std::filesystem::temp_directory_path() / ("haulway-roads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    test_world::copy_default_world(folder);
    std::filesystem::current_path(folder);
    {
        route_drive::Drive drive(3, 2);  // every world part in place
        vrNode* start_room = drive.car().space_node;
        RoadList* net = room_road_list(start_room);
        ASSERT_NE(net, nullptr);
        double d;
        int32_t s;
        _Road* first = road_find_nearest(net, drive.car().body_matrix, d, s, nullptr, 0, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_LT(std::fabs(d), 8.0);  // on the carriageway
        EXPECT_EQ(first->typeMask, 0u);

        double length = 0;
        int coded = 0, steps = 0;
        std::set<const RoadList*> rooms;
        const _Road* p = first;
        do {
            ASSERT_LT(++steps, 1000) << "the lap does not close";
            length += p->length();
            coded += p->roadCode == 7;
            rooms.insert(p->list);
            EXPECT_GE(p->parameter, 5) << "road and verge";
            const _Road* next = nullptr;
            for (int32_t k = 0; k < p->endLinkCount && !next; ++k)
                if (p->endLinks[k]->typeMask == 0 && road_link_kind(p->endLinks[k], p) == 2) next = p->endLinks[k];
            ASSERT_NE(next, nullptr) << "an untyped path ends without a road going on";
            p = next;
        } while (p != first);
        EXPECT_NEAR(length, drive.lap_length(), drive.lap_length() * 0.05);
        EXPECT_GE(coded, 1);
        const std::vector<std::string> names = drive.centre_line_rooms();
        EXPECT_EQ(rooms.size(), std::set<std::string>(names.begin(), names.end()).size());
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}
