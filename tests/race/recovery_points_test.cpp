// Recovery points: the records the test nodes carry (sets, nearest point, the node name, records
// too short for their count) and the put-back's search against a made-up world.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "race/recovery_points.h"

namespace {

std::vector<uint32_t> record(const std::vector<std::array<float, 6>>& entries, const char* name) {
  std::vector<uint8_t> bytes(entries.size() * 24 + std::strlen(name));
  for (size_t i = 0; i < entries.size(); ++i) std::memcpy(bytes.data() + i * 24, entries[i].data(), 24);
  std::memcpy(bytes.data() + entries.size() * 24, name, std::strlen(name));
  bytes.resize((bytes.size() + 3) / 4 * 4, ' ');
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

TEST(RecoveryPoints, RecordsTakeTheNearestPointOnce) {
  RecoveryPoints r;
  char name[33];
  const auto data = record({{0, 0, 0, 0, 1, 0}, {50, 0, 0, 1, 0, 0}, {48, 0, 0, 0, -1, 0}}, "room_07 rest");
  ASSERT_EQ(take_recovery_record(r, 43, data.data(), data.size(), T_Vector(48.5f, 1, 0), name), 1);
  EXPECT_EQ(r.setId, 4);
  EXPECT_EQ(r.count, 3);
  EXPECT_FLOAT_EQ(r.bestPoint.x, 48.0f);
  EXPECT_FLOAT_EQ(r.bestDirection.y, -1.0f);
  EXPECT_STREQ(name, "room_07");
  // The same set again changes nothing, even with other points; a count of 0 neither.
  const auto other = record({{9, 9, 9, 0, 1, 0}}, "");
  EXPECT_EQ(take_recovery_record(r, 41, other.data(), other.size(), T_Vector(), name), 0);
  EXPECT_EQ(take_recovery_record(r, 50, other.data(), other.size(), T_Vector(), name), 0);
  EXPECT_FLOAT_EQ(r.bestPoint.x, 48.0f);
}

TEST(RecoveryPoints, ShortRecordsAreIgnoredAndNamesStayWithinTheirBytes) {
  RecoveryPoints r;
  char name[33];
  const auto two = record({{1, 2, 3, 0, 1, 0}, {4, 5, 6, 0, 1, 0}}, "");
  // A count of three in the data of two entries.
  EXPECT_EQ(take_recovery_record(r, 13, two.data(), two.size(), T_Vector(), name), 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(take_recovery_record(r, 13, nullptr, 100, T_Vector(), name), 0);
  // A name without a blank ends after 32 characters.
  const auto longName = record({{1, 2, 3, 0, 1, 0}}, "abcdefghijklmnopqrstuvwxyz0123456789XYZW");
  ASSERT_EQ(take_recovery_record(r, 11, longName.data(), longName.size(), T_Vector(), name), 1);
  EXPECT_EQ(std::strlen(name), 32u);
  // No bytes after the entries: no name.
  const auto bare = record({{1, 2, 3, 0, 1, 0}}, "");
  ASSERT_EQ(take_recovery_record(r, 21, bare.data(), bare.size(), T_Vector(), name), 1);
  EXPECT_STREQ(name, "");
}

// A flat road at z = 0 between y = -100 and 100 (or none), with other objects standing at the
// places listed.
struct FakeWorld : RecoveryWorld {
  bool road = true;
  std::vector<T_Vector> objects;  // each blocks within 1.5 m
  bool roof = false;
  bool road_contact(vrNode*, const T_Vector& top, const T_Vector&, T_Vector& point, T_Vector& normal) override {
    if (!road) return false;
    point = T_Vector(top.x, top.y, 0);
    normal = T_Vector(0, 0, 1);
    return true;
  }
  vrNode* space_of(vrNode* from, const T_Vector&, const T_Vector&) override { return from; }
  int segment(vrNode*, const T_Vector& a, const T_Vector& b) override {
    if (b.z > a.z && b.z - a.z < 3) return roof ? 1 : 0;  // the head-room probe
    for (const T_Vector& o : objects)
      if (std::fabs(o.x - a.x) < 1.5f && std::fabs(o.y - a.y) < 1.5f) return 2;
    // The road answers only a segment that comes down onto it, as its faces do.
    return b.z < a.z ? 1 : 0;
  }
};

TEST(RecoveryPoints, PutBackSearch) {
  RecoveryPoints r;
  T_Matrix start;
  seed_recovery_points(r, start, nullptr);
  const T_Vector footprint[2] = {{0, 2, 0}, {0, -2, 0}};
  vrNode* space = nullptr;
  T_Matrix pose;
  FakeWorld world;
  ASSERT_EQ(find_recovery_place(world, r, footprint, 2, space, pose), 0);
  EXPECT_FLOAT_EQ(pose.row[3].y, 0.0f);
  // Something at the best point: the next place back or aside.
  world.objects = {T_Vector(0, 0, 0), T_Vector(0, 2, 0), T_Vector(0, -2, 0)};
  ASSERT_EQ(find_recovery_place(world, r, footprint, 2, space, pose), 0);
  EXPECT_TRUE(pose.row[3].y != 0.0f || pose.row[3].x != 0.0f);
  // No road: 1. Every place taken: 2. No head room: 1.
  FakeWorld noRoad;
  noRoad.road = false;
  EXPECT_EQ(find_recovery_place(noRoad, r, footprint, 2, space, pose), 1);
  FakeWorld full;
  for (int j = 0; j < 5; ++j)
    for (int i = -1; i <= 1; ++i) full.objects.push_back(T_Vector(2.0f * i, -4.0f * j, 0));
  EXPECT_EQ(find_recovery_place(full, r, footprint, 2, space, pose), 2);
  FakeWorld roofed;
  roofed.roof = true;
  EXPECT_EQ(find_recovery_place(roofed, r, footprint, 2, space, pose), 1);
}

}  // namespace
