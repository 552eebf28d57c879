// A box's network messages: one resting notice when it sleeps, notices that wake a sleeping copy,
// a contact on another station's box sent to its owner, and received records that fit no box or
// no type passed on or dropped.
#include <cmath>

#include "cube_box.h"
#include "net/box_messages.h"

using namespace collision_test;
using namespace carm;

namespace {

std::vector<std::vector<uint8_t>>& sent() {
    static std::vector<std::vector<uint8_t>> records;
    return records;
}

class BoxNetwork : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
        sent().clear();
        moving_box_net().send = [](int16_t id, const std::vector<uint8_t>& bytes) {
            if (id == _MovingItem::net_id_base()) sent().push_back(bytes);
        };
    }
    void TearDown() override {
        moving_box_net() = MovingBoxNet();
        sim_time::set_fixed_step(0);
        _MovingItem::Moving_Reset();
        FatalCatcher::TearDown();
    }
    LevelYard yard;
};

box_message::Message only_record() {
    box_message::Message m;
    EXPECT_EQ(sent().size(), 1u);
    if (!sent().empty()) {
        EXPECT_TRUE(box_message::read(sent()[0].data(), sent()[0].size(), m));
    }
    return m;
}

}  // namespace

TEST_F(BoxNetwork, ABoxGoingToSleepSaysSoOnce) {
    Cube cube(&yard.room, T_Vector(0, 0, 3));
    cube->netID = 41;
    cube->resting = cube->contact_flags = 1;
    cube->run();
    const box_message::Message m = only_record();
    EXPECT_EQ(sent()[0].size(), 8u);
    EXPECT_EQ(m.net_id, 41);
    EXPECT_EQ(m.type, box_message::kResting);
}

TEST_F(BoxNetwork, NoticesWakeASleepingCopyOnly) {
    Cube cube(&yard.room, T_Vector(0, 0, 3));
    cube->netID = 5;
    // A box owned here takes no notice: it says them itself.
    const std::vector<uint8_t> resting = box_message::write_notice(5, box_message::kResting);
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), resting.data(), resting.size()), 1);
    EXPECT_EQ(cube->task_running, 0);
    cube->net_slave = 1;
    // A notice longer than its eight bytes is dropped.
    std::vector<uint8_t> longer = resting;
    longer.push_back(0);
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), longer.data(), longer.size()), 1);
    EXPECT_EQ(cube->task_running, 0);
    const std::vector<uint8_t> touched = box_message::write_notice(5, box_message::kTouched);
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), touched.data(), touched.size()), 1);
    EXPECT_EQ(cube->task_running, 1);
    // Awake: nothing changes.
    const T_Matrix before = cube->matrix;
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), touched.data(), touched.size()), 1);
    EXPECT_EQ(cube->task_running, 1);
    EXPECT_EQ(cube->matrix.row[3].z, before.row[3].z);
    // For no box here, or under another record id: passed on.
    const std::vector<uint8_t> elsewhere = box_message::write_notice(6, box_message::kResting);
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), elsewhere.data(), elsewhere.size()), 0);
    EXPECT_EQ(_MovingBox::dispatch_net_message(int16_t(_MovingItem::net_id_base() + 1), touched.data(), 8), 0);
}

TEST_F(BoxNetwork, RecordsThatFitNothingAreDroppedNotFatal) {
    Cube cube(&yard.room, T_Vector(0, 0, 3));
    cube->netID = 5;
    const int16_t id = _MovingItem::net_id_base();
    std::vector<uint8_t> bad = box_message::write_notice(5, 2);  // the touch notice that nothing reads
    EXPECT_EQ(_MovingBox::dispatch_net_message(id, bad.data(), bad.size()), 1);
    bad = box_message::write_notice(5, box_message::kContact);  // a contact cut short
    EXPECT_EQ(_MovingBox::dispatch_net_message(id, bad.data(), bad.size()), 1);
    // A whole contact, longer than its 244 bytes, or addressed to a copy here: not the owner's.
    Cube other(&yard.room, T_Vector(3, 0, 3));
    other->netID = 6;
    box_message::Message contact;
    contact.net_id = 5;
    contact.other_id = 6;
    contact.factor = 0.02f;
    contact.velocity = T_Vector(9, 0, 0);
    bad = box_message::write_contact(contact);
    bad.push_back(0);
    EXPECT_EQ(_MovingBox::dispatch_net_message(id, bad.data(), bad.size()), 1);
    cube->net_slave = 1;
    bad.pop_back();
    EXPECT_EQ(_MovingBox::dispatch_net_message(id, bad.data(), bad.size()), 1);
    cube->net_slave = 0;
    cube->receive_net_message(box_message::write_notice(99, 3).data(), 8);  // addressed to another box
    EXPECT_EQ(cube->task_running, 0);
    EXPECT_EQ(len(cube->velocity), 0.0f);
}

TEST_F(BoxNetwork, AContactOnAnotherStationsBoxGoesToItsOwner) {
    Cube local(&yard.room, T_Vector(0, 0, 0.501f));
    Cube copy(&yard.room, T_Vector(1.1f, 0, 0.501f));
    local->netID = 10;
    copy->netID = 20;
    copy->net_slave = 1;
    local->rebuild_neighbours();
    local->set_velocity(T_Vector(8, 0, 0));
    local->step_translation = local->velocity * 0.02f;
    const T_Matrix copy_pose = copy->matrix;
    local->move(0.02f, 0);
    ASSERT_FALSE(sent().empty());
    box_message::Message m;
    ASSERT_TRUE(box_message::read(sent()[0].data(), sent()[0].size(), m));
    EXPECT_EQ(sent()[0].size(), 244u);
    EXPECT_EQ(m.type, box_message::kContact);
    EXPECT_EQ(m.net_id, 20);
    EXPECT_EQ(m.other_id, 10);
    EXPECT_EQ(copy->task_running, 0) << "the copy is not moved here";
    EXPECT_EQ(copy->matrix.row[3].x, copy_pose.row[3].x);

    // At the owner's station the record wakes its box and pushes it.
    copy->net_slave = 0;
    sent().clear();
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), nullptr, 0), 0);
    std::vector<uint8_t> bytes = box_message::write_contact(m);
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), bytes.data(), bytes.size()), 1);
    EXPECT_EQ(copy->task_running, 1);
    EXPECT_GT(copy->velocity.x, 0.5f);
    // A record that is not numbers changes nothing.
    Cube third(&yard.room, T_Vector(5, 0, 0.501f));
    third->netID = 30;
    m.net_id = 30;
    m.velocity = T_Vector(NAN, 0, 0);
    bytes = box_message::write_contact(m);
    EXPECT_EQ(_MovingBox::dispatch_net_message(_MovingItem::net_id_base(), bytes.data(), bytes.size()), 1);
    EXPECT_EQ(third->task_running, 0);
    EXPECT_TRUE(std::isfinite(third->velocity.x));
}
