// The moving-box message records: notices of eight bytes, contacts of 244 that read back as written,
// and records too short for their type refused.
#include <gtest/gtest.h>

#include <cstring>

#include "net/box_messages.h"

using namespace box_message;

TEST(BoxMessages, NoticesAreTheIdAndTheType) {
    const std::vector<uint8_t> bytes = write_notice(0x01020304, kResting);
    ASSERT_EQ(bytes.size(), kHeaderBytes);
    const uint8_t want[8] = {4, 3, 2, 1, 4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), want, 8), 0) << "little-endian";
    Message m;
    ASSERT_TRUE(read(bytes.data(), bytes.size(), m));
    EXPECT_EQ(m.net_id, 0x01020304);
    EXPECT_EQ(m.type, kResting);
}

TEST(BoxMessages, AContactReadsBackAsWritten) {
    Message m;
    m.net_id = 7;
    m.other_id = 9;
    m.contact.radius = 0.25f;
    m.contact.transform.row[3] = T_Vector(1, 2, 3);
    m.contact.contact_point = T_Vector(4, 5, 6);
    m.contact.contact_normal = T_Vector(0, 0, 1);
    m.contact.geometry_result = 0x11;
    std::strcpy(m.contact.world_part, "circ_part3");
    m.factor = 0.02f;
    m.matrix.row[3] = T_Vector(-1, -2, -3);
    m.velocity = T_Vector(1, 0, 0);
    m.angular_velocity = T_Vector(0, 2, 0);
    const std::vector<uint8_t> bytes = write_contact(m);
    ASSERT_EQ(bytes.size(), 244u);
    EXPECT_EQ(kContactRecordBytes, 156u);
    Message r;
    ASSERT_TRUE(read(bytes.data(), bytes.size(), r));
    EXPECT_EQ(r.type, kContact);
    EXPECT_EQ(r.other_id, 9);
    EXPECT_EQ(r.contact.radius, 0.25f);
    EXPECT_EQ(r.contact.transform.row[3].z, 3.0f);
    EXPECT_EQ(r.contact.contact_point.y, 5.0f);
    EXPECT_EQ(r.contact.geometry_result, 0x11);
    // The record's pointer words (three before the result, two after) travel as zero and are not read.
    const size_t record = 12;  // after the header and the other box's id
    for (size_t at : {record + 100, record + 104, record + 108, record + 116, record + 120})
        EXPECT_EQ(bytes[at] | bytes[at + 1] | bytes[at + 2] | bytes[at + 3], 0) << at;
    std::vector<uint8_t> poked = bytes;
    for (size_t at : {record + 100, record + 116, record + 120}) poked[at] = 0x5A;
    Message p;
    ASSERT_TRUE(read(poked.data(), poked.size(), p));
    EXPECT_EQ(p.contact.geometry_result, 0x11);
    EXPECT_STREQ(p.contact.world_part, "circ_part3");
    EXPECT_STREQ(r.contact.world_part, "circ_part3");
    EXPECT_EQ(r.factor, 0.02f);
    EXPECT_EQ(r.matrix.row[3].x, -1.0f);
    EXPECT_EQ(r.angular_velocity.y, 2.0f);

    // Short of its type's length: refused, the output untouched.
    Message untouched;
    untouched.net_id = -5;
    EXPECT_FALSE(read(bytes.data(), 243, untouched));
    EXPECT_FALSE(read(bytes.data(), 7, untouched));
    EXPECT_FALSE(read(nullptr, 0, untouched));
    EXPECT_EQ(untouched.net_id, -5);
}
