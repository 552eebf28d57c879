// Moving boxes: the reset state, collision points and planes, the nearest boxes, the movement kind
// by the viewer's distance, sleeping at rest, and a received copy placed where it was sent.
#include <cmath>
#include <memory>

#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/sim_time.h"
#include "scene_fixture.h"

using namespace collision_test;
using carm::len;

namespace {

int resting_messages = 0;

class MovingBoxes : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
        viewer_inv_camera = T_Matrix();
        resting_messages = 0;
        moving_box_net().send = [](int16_t id, const std::vector<uint8_t>& bytes) {
            // The resting notice: the box's id, then type 4.
            if (id == _MovingItem::net_id_base() && bytes.size() == 8 && bytes[4] == 4) ++resting_messages;
        };
    }
    void TearDown() override {
        boxes.clear();
        moving_box_net() = MovingBoxNet();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(0);
        FatalCatcher::TearDown();
    }
    _MovingBox& box(const T_Vector& at, float size = 1) {
        T_Matrix m;
        m.row[3] = at;
        boxes.emplace_back(_MovingBox::construct_sender("box", m, nullptr, size, 0.3f, 0.4f));
        return *boxes.back();
    }
    std::vector<std::unique_ptr<_MovingBox>> boxes;
};

}  // namespace

TEST_F(MovingBoxes, ResetStateIsTheBoxes) {
    _MovingBox& b = box(T_Vector(), 2);
    EXPECT_EQ(b.state, 2);
    EXPECT_EQ(b.col_flags, 13);
    EXPECT_EQ(b.box_mode, MOVE_BOX_AS_BOX);
    EXPECT_EQ(b.box_word, 1);
    EXPECT_FLOAT_EQ(b.collision_coeff, 0.3f);
    EXPECT_FLOAT_EQ(b.second_coeff, 0.4f);
    for (float e : b.ms.extent) EXPECT_FLOAT_EQ(e, 1.0f);
    EXPECT_EQ(len(b.point_vecs[19] - T_Vector(0, 0, -1000)), 0.0f);
    EXPECT_EQ(_MovingBox::first_box(), &b);
}

// The list of every box runs newest first and closes over a box that goes, whether it was the
// head, in the middle or the last; a nearest-box entry of the one that went is cleared.
TEST_F(MovingBoxes, TheBoxListRunsNewestFirstAndClosesOverABoxThatGoes) {
    const auto listed = [] {
        std::vector<const _MovingBox*> order;
        for (const _MovingBox* b = _MovingBox::first_box(); b; b = b->next_box()) order.push_back(b);
        return order;
    };
    for (int going : {3, 1, 0}) {  // the head, one in the middle, the last
        SCOPED_TRACE(going);
        boxes.clear();
        for (int i = 0; i < 4; ++i) box(T_Vector(float(i), 0, 0));
        EXPECT_EQ(listed(), (std::vector<const _MovingBox*>{boxes[3].get(), boxes[2].get(), boxes[1].get(),
                                                             boxes[0].get()}));
        boxes[2]->rebuild_neighbours();
        const _MovingBox* gone = boxes[size_t(going)].get();
        std::vector<const _MovingBox*> want;
        for (int i = 3; i >= 0; --i)
            if (i != going) want.push_back(boxes[size_t(i)].get());
        boxes.erase(boxes.begin() + going);
        EXPECT_EQ(listed(), want);
        for (const auto& b : boxes)
            for (const _MovingBox* n : b->neighbours) EXPECT_NE(n, gone);
    }
    boxes.clear();
    EXPECT_EQ(_MovingBox::first_box(), nullptr);
}

TEST_F(MovingBoxes, PointListsHoldTwentyAndWalkRoundAgain) {
    _MovingBox& b = box(T_Vector());
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(b.add_col_point(1, T_Vector(float(i), 0, 0)), i);
    EXPECT_EQ(b.add_col_point(7, T_Vector()), 0);
    EXPECT_EQ(b.col_count[1], 20);
    for (int i = 0; i < 3; ++i) b.add_col_point(0, T_Vector(float(i), 0, 0));
    T_Vector p;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(b.next_col_point(p), i);
    EXPECT_EQ(b.next_col_point(p), 0);
    EXPECT_EQ(b.next_col_point(p), 1);
    EXPECT_EQ(p.x, 0.0f);
    b.col_active = 2;
    EXPECT_EQ(b.next_col_point(p), 0);
}

TEST_F(MovingBoxes, PlanesMarkTheirPointsAndBoundTheInside) {
    _MovingBox& b = box(T_Vector(10, 0, 0));
    // A cube of half side 0.5: normal . p <= -distance inside, so distance -0.5 on every face.
    const T_Vector normals[6] = {T_Vector(1, 0, 0), T_Vector(-1, 0, 0), T_Vector(0, 1, 0),
                                 T_Vector(0, -1, 0), T_Vector(0, 0, 1),  T_Vector(0, 0, -1)};
    b.plane_count = 6;
    for (int k = 0; k < 6; ++k) {
        T_Plane pl;
        pl.nx = normals[k].x, pl.ny = normals[k].y, pl.nz = normals[k].z, pl.d = -0.5f;
        b.set_plane(k, pl);
        b.planes_a[k] = b.planes[k];
    }
    b.add_col_point(1, T_Vector(-0.5f, 0.5f, 0.2f));
    b.mark_points_on_planes();
    // The mark takes normal . p - distance, so the point at x = -0.5 counts on the +x plane, whose
    // own point lies at x = +0.5.
    const uint8_t marked[6] = {1, 0, 0, 1, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(b.planes[k].on_plane[0], marked[k]) << k;
    EXPECT_EQ(len(b.planes[4].point - T_Vector(0, 0, 0.5f)), 0.0f);
    EXPECT_EQ(b.point_inside(T_Vector(10.2f, 0.1f, -0.4f)), 1);
    EXPECT_EQ(b.point_inside(T_Vector(10.6f, 0, 0)), 0);
}

TEST_F(MovingBoxes, NeighboursNearestFirstEqualDistancesInTheOrderSeen) {
    _MovingBox& me = box(T_Vector());
    _MovingBox& far9 = box(T_Vector(3, 0, 0));
    _MovingBox& a4 = box(T_Vector(0, 2, 0));
    _MovingBox& b4 = box(T_Vector(0, -2, 0));
    // The list is newest first: b4 is seen before a4.
    me.rebuild_neighbours();
    EXPECT_EQ(me.neighbours[0], &b4);
    EXPECT_EQ(me.neighbours[1], &a4);
    EXPECT_EQ(me.neighbours[2], &far9);
    EXPECT_EQ(me.neighbours[3], nullptr);
    EXPECT_FLOAT_EQ(me.neighbour_dist2[2], 9.0f);
    for (int k = 0; k < 3; ++k) box(T_Vector(0, 0, 4.0f + float(k)));
    _MovingBox& nearest = box(T_Vector(1, 0, 0));
    me.rebuild_neighbours();
    EXPECT_EQ(me.neighbours[0], &nearest);
    for (_MovingBox* n : me.neighbours) EXPECT_NE(n, boxes[6].get()) << "the farthest (d2 36) drops out";
    // A box that goes is no one's neighbour any more.
    const _MovingBox* gone = &nearest;
    boxes.pop_back();
    for (_MovingBox* n : me.neighbours) EXPECT_NE(n, gone);
    EXPECT_EQ(me.neighbours[0], nullptr);
}

TEST_F(MovingBoxes, MovementKindFollowsTheViewersDistance) {
    struct Case {
        int mode;
        T_Vector at;  // in the camera frame (identity camera: y is the viewing direction)
        int want;     // the kind after the switch (no neighbour holds a request back)
    } cases[] = {
        {0, T_Vector(0, 10, 0), MOVE_BOX_AS_BALL},   // within 15
        {1, T_Vector(0, 90, 0), MOVE_BOX_AS_BALL},   // within 100, in view
        {1, T_Vector(0, -90, 0), 1},                 // behind the viewer
        {2, T_Vector(6, -2, 0), MOVE_BOX_AS_BOX},    // within 7: at once
        {2, T_Vector(0, 25, 0), MOVE_BOX_AS_BOX},    // within 30, in view
        {2, T_Vector(0, -25, 0), MOVE_BOX_AS_BALL},  // behind
        {3, T_Vector(0, 40, 0), MOVE_BOX_AS_BALL},   // past 30
        {3, T_Vector(0, 9, 0), MOVE_BOX_AS_BOX},     // within 10
        {3, T_Vector(0, -20, 20), MOVE_BOX_AS_BALL}, // out of view
        {3, T_Vector(0, 20, 5), MOVE_BOX_AS_BOX},    // in view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + int(c.at.y));
        _MovingBox& b = box(c.at);
        b.box_mode = c.mode;
        b.switch_movement_kind();
        EXPECT_EQ(b.box_mode, c.want);
        EXPECT_EQ(b.try_set_box, 0);
        boxes.clear();
    }
    // A touching neighbour holds the request back.
    _MovingBox& b = box(T_Vector(0, 40, 0));
    box(T_Vector(0, 40.5f, 0));
    b.rebuild_neighbours();
    b.box_mode = MOVE_BOX_AS_BOX;
    b.switch_movement_kind();
    EXPECT_EQ(b.box_mode, MOVE_BOX_AS_BOX);
    EXPECT_EQ(b.try_set_box, MOVE_BOX_AS_BALL);
    // Without the switch bit only a pending request applies.
    _MovingBox& c = box(T_Vector(0, 0, 500));
    c.clear_collision_flag(BOX_SWITCH_BY_VIEW);
    c.box_mode = 0;
    c.set_Box_Collision_Detail(MOVE_BOX_AS_BOX);
    c.switch_movement_kind();
    EXPECT_EQ(c.box_mode, MOVE_BOX_AS_BOX);
    EXPECT_NE(fatal_of([&] { c.set_Box_Collision_Detail(4); }).find("flag<0||flag>3"), std::string::npos);
    c.try_set_box = 5;
    EXPECT_NE(fatal_of([&] { c.switch_movement_kind(); }).find("try_set_box!=MOVE_BOX_AS_BALL"), std::string::npos);
}

TEST_F(MovingBoxes, ABoxAtRestInContactSleepsAndSaysSoOnce) {
    _MovingBox& b = box(T_Vector());
    b.run();
    EXPECT_EQ(b.task_running, 1);
    b.resting = 1;
    b.contact_flags = 1;
    b.run();
    EXPECT_EQ(b.task_running, 0);
    EXPECT_EQ(resting_messages, 1);
    b.net_slave = 1;  // a copy says nothing
    b.run();
    EXPECT_EQ(resting_messages, 1);
}

TEST_F(MovingBoxes, AFarCopyIsPlacedAtTheReceivedPlacement) {
    boxes.emplace_back(_MovingBox::construct_receiver("copy", T_Matrix(), nullptr, 1, 0.3f, 0.4f));
    _MovingBox& b = *boxes.back();
    T_Matrix sent;
    T_Matrix::rotation_z(sent, 0.7f);
    sent.row[3] = T_Vector(5, 6, 7);
    static_cast<vrNodeSpace*>(b.vrNodeCall::space)->setMatrix(sent, 0);
    b.contact_flags = b.had_contact = 1;
    b.process();
    for (int r = 0; r < 4; ++r) EXPECT_LT(len(b.matrix.row[r] - sent.row[r]), 1e-6f);
    EXPECT_EQ(b.contact_flags, 0);
    EXPECT_EQ(b.had_contact, 0);
    EXPECT_EQ(b.net_placed, 0);
}

TEST_F(MovingBoxes, ReceivedValuesThatAreNotNumbersAreIgnored) {
    boxes.emplace_back(_MovingBox::construct_receiver("copy", T_Matrix(), nullptr, 1, 0.3f, 0.4f));
    _MovingBox& b = *boxes.back();
    b.set_velocity(T_Vector(1, 2, 3));
    b.velocity = T_Vector(std::nanf(""), 0, 0);
    b.angular_velocity = T_Vector(0, INFINITY, 0);
    b.refresh_placement();
    EXPECT_EQ(len(b.velocity - T_Vector(1, 2, 3)), 0.0f);
    EXPECT_EQ(len(b.angular_velocity), 0.0f);
    T_Matrix bad;
    bad.row[3] = T_Vector(std::nanf(""), 0, 0);
    static_cast<vrNodeSpace*>(b.vrNodeCall::space)->setMatrix(bad, 0);
    b.process();
    EXPECT_TRUE(std::isfinite(len(b.matrix.row[3])));
}
