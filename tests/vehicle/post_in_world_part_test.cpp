// A roadside post in a world part, knocked over, then its part dropped and read again as when the
// view leaves it and comes back. The post's space belongs to the route's own module, so the pose
// it fell to stays; its geometry comes back from the file unhidden, and it is the lying post's
// pose that keeps it from being met again.
#include <cstdio>
#include <cstring>

#include "collision/box_fixture.h"
#include "collision/sharp_objects.h"
#include "truck_world.h"

using namespace truck_test;

namespace {

vrNode* named(const std::string& name) { return static_cast<vrNode*>(findObject(nullptr, name.c_str())); }

class PostInWorldPart : public OnCircuit {
protected:
    // The first post whose geometry stands in a world part, or 0.
    int post_in_part() {
        for (int n = 1; n <= worldgen::kMostHinged; ++n) {
            vrNode* sharp = named(worldgen::hinge_sharp_name(n));
            if (sharp && sharp->getRoot()->owner != circuit->route) return n;
        }
        return 0;
    }

    // Drops the part holding `room` and reads it again through the loader's direct path, the view
    // put into that room for it.
    void reload_part_of(vrNode* room) {
        const std::string name = static_cast<vrModule*>(room->owner)->name;
        vrViewer* viewer = circuit->viewer();
        char kept[sizeof viewer->roomName];
        std::memcpy(kept, viewer->roomName, sizeof kept);
        std::snprintf(viewer->roomName, sizeof viewer->roomName, "%s", room->name());
        void* was = viewer->room;
        viewer->room = room;
        LoaderThread loader;
        loader.start(*circuit);
        loader.loadDirect(name.c_str());
        loader.stop();
        std::memcpy(viewer->roomName, kept, sizeof kept);
        viewer->room = was;
    }

    // The sharp contacts of a box swept 2 m sideways through the first point of a post's geometry
    // (negative when it was met as a hinged object).
    static int sweep_through(vrNode* sharp) {
        const T_Vector* points;
        uint32_t first_word;
        double h;
        const uint32_t* extra;
        int extra_count;
        vrNode* space;
        EXPECT_GT(GetSharpNodeData(sharp, points, first_word, h, extra, extra_count, space), 0);
        T_Matrix world;
        static_cast<vrNodeSpace*>(space)->getWorldMatrix(world);
        const T_Vector p = points[0] * world;
        collision_test::FixtureBox box(sharp->getRoot(), p - T_Vector(1, 0, 0), 0.3f, 7, BOX_DETAIL_PATH);
        ContactArr contacts;
        return SharpCollision(box, box.moved(T_Vector(2, 0, 0)), contacts);
    }
};

TEST_F(PostInWorldPart, AFallenPostLiesAndIsMetNoMoreWhenItsPartIsReadAgain) {
    const int n = post_in_part();
    ASSERT_GT(n, 0) << "no post in a world part";
    auto* post = static_cast<vrNodeSpace*>(named(worldgen::hinge_space_name(n)));
    vrNode* sharp = named(worldgen::hinge_sharp_name(n));
    ASSERT_NE(post, nullptr);
    EXPECT_LT(sweep_through(sharp), 0) << "standing, it is met";
    T_Matrix at, fallen;
    post->getWorldMatrix(at);
    drive_through_post(at);
    post->getWorldMatrix(fallen);
    ASSERT_LT(fallen.row[2].z, 0.5f) << "the post lies down";
    ASSERT_TRUE(sharp->hidden());
    vrNode* room = sharp->getRoot();
    delete truck;  // it stands in the part that goes
    truck = nullptr;
    manager.clear();

    reload_part_of(room);

    vrNode* again = named(worldgen::hinge_sharp_name(n));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->getRoot()->owner, circuit->route);
    EXPECT_FALSE(again->hidden()) << "read afresh from the part's file";
    auto* post_again = static_cast<vrNodeSpace*>(named(worldgen::hinge_space_name(n)));
    EXPECT_EQ(post_again, post) << "the space is the route's own";
    EXPECT_EQ(static_cast<vrNodeGroup*>(again->parent)->space, post) << "the post is drawn by its lying space";
    T_Matrix after;
    post_again->getWorldMatrix(after);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(len(after.row[r] - fallen.row[r]), 0.0f) << "row " << r;
    EXPECT_EQ(sweep_through(again), 0) << "lying, it is met no more";
}

}  // namespace
