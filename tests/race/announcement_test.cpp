// Announcements from other stations: names read within their fields, short records refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "race/net/announcement.h"

namespace {

TEST(Announcement, FieldsAndNamesWithoutTheirEnd) {
  std::vector<uint8_t> rec(250, 0);
  std::memset(rec.data(), 'A', 24);  // a class name filling its field with no end
  std::memcpy(rec.data() + 24, "room_003", 8);
  std::memcpy(rec.data() + 48, "anmobj2001003", 13);
  const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
  std::memcpy(rec.data() + 72, m, sizeof m);
  rec[160] = 0xD6;
  rec[161] = 0x03;  // 982
  Announcement a;
  ASSERT_TRUE(parse_announcement(rec.data(), rec.size(), a));
  EXPECT_EQ(std::strlen(a.className), 24u);
  EXPECT_STREQ(a.nodeName, "room_003");
  EXPECT_STREQ(a.ownName, "anmobj2001003");
  EXPECT_FLOAT_EQ(a.placement.row[3].y, 6.0f);
  EXPECT_EQ(a.baseId, 982);
  EXPECT_FALSE(parse_announcement(rec.data(), 163, a));
  EXPECT_FALSE(parse_announcement(nullptr, 250, a));
}

}  // namespace
