// The network scene without a transport: its tables, its tick and recording, the playback of a
// history (whole, cut short or damaged), and the identifiers and announcements of networked objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/picture/scene_fixture.h"
#include "engine/diagnostics.h"
#include "race/net/net_bases.h"
#include "race/net/object_table.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "scene/node.h"
#include "scene/names.h"
#include "scene/node_group.h"

namespace {

// An announced object's copy: a node in the scene and a task of its manager, as the game's are.
struct Copy : vrNodeStGroup, Task {
  Copy() : vrNodeStGroup("copy") {}
  ~Copy() override { ++gone; }
  static inline int gone = 0;
};

// A scene that keeps what reached its message slot.
class Scene : public MPAppl {
 public:
  Scene() : MPAppl(ibRect{0, 0, 0, 0}) {}
  int receive_message(int id, const uint8_t* data, size_t length) override {
    if (MPAppl::receive_message(id, data, length)) return 1;
    messages.push_back({id, std::vector<uint8_t>(data, data + length)});
    return 1;
  }
  Task* make_remote_object(const Announcement& a) override {
    made.push_back(a.baseId);
    auto* copy = new Copy;
    tasks.add(copy);
    recvTable.add(a.baseId, net_object, static_cast<Task*>(copy), copy);
    return copy;
  }
  struct Message {
    int id;
    std::vector<uint8_t> bytes;
  };
  std::vector<Message> messages;
  std::vector<int32_t> made;
};

std::vector<uint8_t> all_packets(const NetSendTable& table, int* count = nullptr) {
  std::vector<uint8_t> out;
  int n = 0;
  table.send_all([&](const packet& p) {
    out.insert(out.end(), p.data(), p.data() + p.byteCount());
    ++n;
  });
  if (count) *count = n;
  return out;
}

class NetScene : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    start_display();
  }
  std::vector<uint8_t> file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  }
  // A recording of `ticks` ticks in which the value under id 7 is the tick's number times 10.
  std::vector<uint8_t> record(int ticks) {
    Scene s;
    int32_t value = 0;
    s.sendTable.add(7, net_long, &value);
    EXPECT_TRUE(s.history_open_record("tr.tr", 402));
    for (int t = 1; t <= ticks; ++t) {
      value = t * 10;
      s.absoluteTime = t * 0.02;
      s.net_tick();
    }
    s.history_close();
    return file("tr.tr");
  }
};

// A peer that sends the same bad record without end: the warning is written once for it and then
// counted (a line at 10, 100, 1000 times); another peer's first one is written too.
TEST_F(NetScene, APeersRepeatedBadRecordsAreWarnedOnceAndCounted) {
  Scene s;
  uint8_t block[4] = {};
  s.recvTable.add_block(5, block, 4);
  packet p;
  const uint8_t three[3] = {1, 2, 3};
  p.putBytes(5, three, 3);  // a block of another length
  std::remove("warn.log");
  forget_peer_warnings();
  set_warn_log_name("warn.log");
  for (int i = 0; i < 1000; ++i) s.process_from(7, p.data(), p.byteCount());
  s.process_from(8, p.data(), p.byteCount());
  set_warn_log_name("warn.log");  // the game's own name again, for the tests after
  std::vector<std::string> lines;
  std::ifstream log("warn.log");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ(lines[0], "warning : NetAppl: dropped a block whose length is not its entry's 5");
  EXPECT_NE(lines[1].find("(from player 7, 10 times)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("(from player 7, 1000 times)"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4], lines[0]);
}

// A recording that holds the same bad record on every tick (a block of another length than the
// player's entry): its replay writes the warning once and then counts it, as for a peer; the next
// replay of it tells it once again.
TEST_F(NetScene, ARecordingsRepeatedBadRecordsAreWarnedOnceAndCounted) {
  std::vector<uint8_t> b;
  {
    Scene s;
    uint8_t three[3] = {1, 2, 3};
    s.sendTable.add_block(5, three, 3);
    ASSERT_TRUE(s.history_open_record("tr.tr", 402));
    for (int t = 1; t <= 150; ++t) {
      s.absoluteTime = t * 0.02;
      s.net_tick();
    }
    s.history_close();
    b = file("tr.tr");
  }
  std::remove("warn.log");
  set_warn_log_name("warn.log");
  for (int replay = 0; replay < 2; ++replay) {
    Scene s;
    uint8_t block[4] = {};
    s.recvTable.add_block(5, block, 4);
    ASSERT_TRUE(s.history_open_replay({b.begin() + 4, b.end()}));
    s.frameLength = 0.02;
    for (int i = 0; i < 200; ++i) s.net_tick();
    EXPECT_EQ(s.frameCounter, 150u);
  }
  std::vector<std::string> lines;
  std::ifstream log("warn.log");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ(lines[0], "warning : NetAppl: dropped a block whose length is not its entry's 5");
  EXPECT_NE(lines[1].find("(from the recording, 10 times)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("(from the recording, 100 times)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], lines[0]);
  EXPECT_EQ(lines[4], lines[1]);
  // Outside a replay every warning is written.
  warn_log("NetAppl: dropped a block whose length is not its entry's", 5);
  std::ifstream again("warn.log");
  int count = 0;
  for (std::string line; std::getline(again, line);) count += line == lines[0];
  EXPECT_EQ(count, 3);
}

TEST_F(NetScene, TableRecordsReachTheirEntries) {
  Scene from, to;
  int32_t a = 70000, a_in = 0;
  double d = 2.5, d_in = 0;
  uint8_t block[5] = {1, 2, 3, 4, 5}, block_in[5] = {};
  int32_t other = 9, other_in = 0;
  vrNodeSpace space_in("space");
  vrNodeSpace space("moved");
  T_Matrix m;
  T_Matrix::rotation_z(m, 0.5f);
  m.row[3] = T_Vector(1.25f, -3.0f, 7.1f);
  space.setMatrix(m, 0);
  from.sendTable.add(3, net_long, &a);
  from.sendTable.add(13, net_long, &other);  // the same bucket as 3
  from.sendTable.add(4, net_double, &d);
  from.sendTable.add_block(5, block, 5);
  from.sendTable.add(6, net_space, &space);
  to.recvTable.add(3, net_long, &a_in);
  to.recvTable.add(13, net_long, &other_in);
  to.recvTable.add(4, net_double, &d_in);
  to.recvTable.add_block(5, block_in, 5);
  to.recvTable.add(6, net_space, &space_in);
  const std::vector<uint8_t> bytes = all_packets(from.sendTable);
  to.process_bytes(bytes.data(), bytes.size());
  EXPECT_EQ(a_in, 70000);
  EXPECT_EQ(other_in, 9);
  EXPECT_EQ(d_in, 2.5);
  EXPECT_EQ(std::memcmp(block, block_in, 5), 0);
  T_Matrix got;
  space_in.getMatrix(got);
  EXPECT_EQ(got.row[3].x, 1.25f);  // the position travels as it is
  EXPECT_EQ(got.row[3].z, 7.1f);
  EXPECT_NEAR(got.row[0].y, m.row[0].y, 1e-5);
  EXPECT_TRUE(to.messages.empty());
}

TEST_F(NetScene, RecordsThatDoNotFitTheirEntryAreIgnored) {
  Scene s;
  uint8_t block[4] = {9, 9, 9, 9};
  vrNodeSpace space("s");
  T_Matrix before;
  before.row[3] = T_Vector(1, 2, 3);
  space.setMatrix(before, 0);
  s.recvTable.add_block(5, block, 4);
  s.recvTable.add(6, net_space, &space);
  packet p;
  const uint8_t three[3] = {1, 2, 3};
  p.putBytes(5, three, 3);  // a block of another length
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float pose[6] = {nan, 0, 0, 0, 0, 0};
  p.putPose(6, pose, 0);
  p.putLong(6, 1);  // a long record for a space entry
  p.putBytes(44, three, 3);  // no entry: the message slot gets it
  s.process_bytes(p.data(), p.byteCount());
  EXPECT_EQ(block[0], 9);
  T_Matrix got;
  space.getMatrix(got);
  EXPECT_EQ(got.row[3].x, 1.0f);
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].id, 44);
  EXPECT_EQ(s.messages[0].bytes.size(), 3u);
}

// A pose of numbers past what the world holds (a place of 1e30, a turn of 3.4e38, an axis of -1e30)
// is ignored as one that is no number is: the steps that take it would make infinities of it.
TEST_F(NetScene, PosesPastWhatTheWorldHoldsAreIgnored) {
  const float poses[][6] = {{1e30f, 0, 0, 0, 0, 0}, {0, -1e30f, 0, 0, 0, 0}, {0, 0, 3.4e38f, 0, 0, 0},
                            {0, 0, 0, 3.4e38f, 0, 0}, {0, 0, 0, 0, -1e30f, 0}};
  float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    Scene s;
    vrNodeSpace space("s");
    T_Matrix before;
    before.row[3] = T_Vector(1, 2, 3);
    space.setMatrix(before, 0);
    s.recvTable.add(6, net_space, &space);
    packet p;
    if (k < 5) {
      p.putPose(6, poses[k], 0);
    } else {
      float m[12];
      std::copy(matrix, matrix + 12, m);
      m[k == 5 ? 9 : 1] = k == 5 ? 1e30f : -1e30f;  // a place, then an axis
      p.putMatrix(6, m, 0);
    }
    s.process_bytes(p.data(), p.byteCount());
    T_Matrix got;
    space.getMatrix(got);
    EXPECT_EQ(got.row[3].x, 1.0f);
    EXPECT_EQ(got.row[0].y, 0.0f);
  }
  // A placement the world holds is taken.
  Scene s;
  vrNodeSpace space("s");
  s.recvTable.add(6, net_space, &space);
  packet p;
  p.putMatrix(6, matrix, 0);
  s.process_bytes(p.data(), p.byteCount());
  T_Matrix got;
  space.getMatrix(got);
  EXPECT_EQ(got.row[3].x, 5.0f);
}

// A peer's poses that the world cannot hold (no number, a place past its reach, an axis a
// thousand times too long) are dropped with a word: once for that peer, then only counted.
TEST_F(NetScene, APeersPosesOutsideTheWorldAreWarnedOnceAndCounted) {
  Scene s;
  vrNodeSpace space("s");
  s.recvTable.add(6, net_space, &space);
  packet p;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float no_number[6] = {nan, 0, 0, 0, 0, 0}, far[6] = {1e30f, 0, 0, 0, 0, 0};
  const float long_axis[12] = {1e30f, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
  p.putPose(6, no_number, 0);
  p.putPose(6, far, 0);
  p.putMatrix(6, long_axis, 0);
  std::remove("warn.log");
  forget_peer_warnings();
  set_warn_log_name("warn.log");
  for (int i = 0; i < 40; ++i) s.process_from(7, p.data(), p.byteCount());
  s.process_from(8, p.data(), p.byteCount());
  std::vector<std::string> lines;
  std::ifstream log("warn.log");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << (lines.empty() ? "" : lines.back());
  EXPECT_EQ(lines[0], "warning : NetAppl: dropped a pose that the world cannot hold, for object 6");
  EXPECT_NE(lines[1].find("(from player 7, 10 times)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("(from player 7, 100 times)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], lines[0]);
  T_Matrix got;
  space.getMatrix(got);
  EXPECT_EQ(got.row[3].x, 0.0f);
}

// What a peer would refuse never leaves the tables: a double that is no number as a float, or a
// space placed past what the world holds, is left out of the packets; sane ones go.
TEST_F(NetScene, WhatAPeerWouldRefuseIsNeverSent) {
  int32_t a = 7;
  double nan = std::numeric_limits<double>::quiet_NaN(), huge = 1e300, fine = 2.5;
  vrNodeSpace far("far"), near("near");
  T_Matrix m;
  m.row[3] = T_Vector(1e30f, 0, 0);
  far.setMatrix(m, 0);
  T_Matrix::rotation_z(m, 0.5f);
  m.row[3] = T_Vector(1, 2, 3);
  near.setMatrix(m, 0);
  Scene alone, with;
  alone.sendTable.add(3, net_long, &a);
  with.sendTable.add(3, net_long, &a);
  with.sendTable.add(4, net_double, &nan);
  with.sendTable.add(5, net_double, &huge);
  with.sendTable.add(6, net_space, &far);
  EXPECT_EQ(all_packets(with.sendTable), all_packets(alone.sendTable));
  // Sane values of the same kinds go.
  Scene sane;
  sane.sendTable.add(3, net_long, &a);
  sane.sendTable.add(4, net_double, &fine);
  sane.sendTable.add(6, net_space, &near);
  Scene to;
  double fine_in = 0;
  vrNodeSpace near_in("near");
  to.recvTable.add(4, net_double, &fine_in);
  to.recvTable.add(6, net_space, &near_in);
  const std::vector<uint8_t> bytes = all_packets(sane.sendTable);
  to.process_bytes(bytes.data(), bytes.size());
  EXPECT_EQ(fine_in, 2.5);
  T_Matrix got;
  near_in.getMatrix(got);
  EXPECT_EQ(got.row[3].y, 2.0f);
}

TEST_F(NetScene, ManyEntriesGoInSeveralPacketsOfAboutThreeThousandBytes) {
  Scene s;
  std::vector<uint8_t> big(1000, 1);
  for (int i = 0; i < 10; ++i) s.sendTable.add_block(i, big.data(), int(big.size()));
  std::vector<size_t> sizes;
  s.sendTable.send_all([&](const packet& p) { sizes.push_back(p.byteCount()); });
  ASSERT_EQ(sizes.size(), 4u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_GE(sizes[i], 3000u);
}

TEST_F(NetScene, ARecordingHoldsHeaderMarkFramesAndEnd) {
  const std::vector<uint8_t> b = record(3);
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(u32(b, 0), 402u);
  EXPECT_EQ(int32_t(u32(b, 4)), history::kMark);
  EXPECT_EQ(u32(b, 8), 0u);
  EXPECT_EQ(int32_t(u32(b, 16)), history::kPacket);  // the first tick's table packet
  EXPECT_EQ(u32(b, b.size() - 8), 3u);               // the last tick
  EXPECT_EQ(int32_t(u32(b, b.size() - 16)), history::kEnd);
}

TEST_F(NetScene, ATickWithTheReceiveFlagClearRecordsNothing) {
  Scene s;
  int32_t v = 1;
  s.sendTable.add(7, net_long, &v);
  ASSERT_TRUE(s.history_open_record("tr.tr", 1402));
  s.receiveFlag = 0;
  s.net_tick();
  s.receiveFlag = 1;
  s.sendFlag = 0;
  s.net_tick();  // the frame record only
  s.history_close();
  const std::vector<uint8_t> b = file("tr.tr");
  EXPECT_EQ(u32(b, 0), 1402u);
  // Header, mark, one frame record, end record.
  EXPECT_EQ(b.size(), 4u + 12 + 20 + 16);
}

TEST_F(NetScene, ReopeningARecordingClosesTheFirstWhole) {
  Scene s;
  ASSERT_TRUE(s.history_open_record("tr.tr", 402));
  s.net_tick();
  ASSERT_TRUE(s.history_open_record("tr.tr", 401));
  s.history_close();
  const std::vector<uint8_t> b = file("tr.tr");
  EXPECT_EQ(u32(b, 0), 401u);
  EXPECT_EQ(b.size(), 4u + 12 + 16);
}

TEST_F(NetScene, PlaybackAppliesTheRecordedValuesToTheLastTick) {
  std::vector<uint8_t> b = record(5);
  // Steps of the recording's own frame length, and longer ones that pass over the frame before
  // the last: the end holds the last tick's value either way.
  for (double length : {0.02, 0.05, 0.07}) {
    Scene s;
    int32_t value = -1;
    s.recvTable.add(7, net_long, &value);
    ASSERT_TRUE(s.history_open_replay({b.begin() + 4, b.end()}));
    EXPECT_EQ(s.history_reader().last_tick(), 5u);
    s.frameLength = length;
    std::vector<int32_t> seen;
    for (int i = 0; i < 10; ++i) {
      s.net_tick();
      seen.push_back(value);
    }
    EXPECT_EQ(value, 50) << length;  // kept at the end
    EXPECT_EQ(s.frameCounter, 5u) << length;
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << length;
  }

  // Paused, a forward single step moves exactly one frame.
  Scene p;
  int32_t stepped = -1;
  p.recvTable.add(7, net_long, &stepped);
  ASSERT_TRUE(p.history_open_replay({b.begin() + 4, b.end()}));
  p.replaySpeed = 0.0;
  p.frameLength = 0.02;
  p.replayPosition = 40.0;  // at frame 2
  p.stepRequest = 1;
  p.net_tick();
  const int32_t first = stepped;
  p.stepRequest = 1;
  p.net_tick();
  EXPECT_EQ(stepped, first + 10);
}

TEST_F(NetScene, DamagedRecordingsPlayToTheirLastWholeRecord) {
  const std::vector<uint8_t> whole = record(5);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t last;
  };
  std::vector<Case> cases;
  cases.push_back({"cut in the end record", {whole.begin(), whole.end() - 6}, 50});
  std::vector<uint8_t> big(whole.begin(), whole.end() - 16);
  const int32_t tag = history::kPacket, n = 5000;
  big.insert(big.end(), reinterpret_cast<const uint8_t*>(&tag), reinterpret_cast<const uint8_t*>(&tag) + 4);
  big.insert(big.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
  big.resize(big.size() + 5004, 0xEE);
  std::memcpy(&big[big.size() - 4], &n, 4);
  cases.push_back({"a packet record of 5000 bytes", big, 50});
  std::vector<uint8_t> garbage = whole;
  for (size_t i = 40; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
  cases.push_back({"damaged bytes", garbage, -2});
  for (const Case& c : cases) {
    Scene s;
    int32_t value = -1;
    s.recvTable.add(7, net_long, &value);
    s.history_open_replay({c.bytes.begin() + 4, c.bytes.end()});
    s.frameLength = 0.02;
    for (int i = 0; i < 12; ++i) s.net_tick();
    if (c.last == -2) continue;  // any walk that ends is right
    EXPECT_EQ(value, c.last) << c.what;
    EXPECT_TRUE(s.history_reader().damaged()) << c.what;
  }
}

TEST_F(NetScene, RecordingFilesThatAreNotPlayed) {
  int32_t header;
  history::Reader records;
  EXPECT_FALSE(read_recording("tr.tr", header, records));  // none
  write_file("tr.tr", std::string("\x92\x01\x00\x00\xF0\xEF\xFF\xFF\x00\x00\x00", 11));
  EXPECT_FALSE(read_recording("tr.tr", header, records));  // 11 bytes
  write_file("tr.tr", std::string("\x90\x01\x00\x00\xF0\xEF\xFF\xFF\x00\x00\x00\x00", 12));
  EXPECT_FALSE(read_recording("tr.tr", header, records));  // mode 400
  write_file("tr.tr", std::string("\x7A\x05\x00\x00\xF0\xEF\xFF\xFF\x00\x00\x00\x00", 12));
  ASSERT_TRUE(read_recording("tr.tr", header, records));  // 1402
  EXPECT_EQ(header, 1402);
  // Its eight bytes after the header are no whole record.
  EXPECT_EQ(records.count(), 0u);
  EXPECT_TRUE(records.damaged());
}

TEST(RecordingHeader, ModeAndSettingInOneWord) {
  struct Case {
    int32_t mode, setting, header;
  } cases[] = {{402, 0, 402}, {402, 1, 1402}, {405, 1, 1405}, {401, 0, 401}};
  for (const Case& c : cases) {
    EXPECT_EQ(recording_header(c.mode, c.setting), c.header);
    int32_t m = 0, s = -1;
    ASSERT_TRUE(read_recording_header(c.header, m, s));
    EXPECT_EQ(m, c.mode);
    EXPECT_EQ(s, c.setting);
  }
  int32_t m, s;
  for (int32_t bad : {0, 400, 406, 1400, 2402, -1}) EXPECT_FALSE(read_recording_header(bad, m, s)) << bad;
}

TEST_F(NetScene, ObjectIdentifiersBySlot) {
  Scene s;
  EXPECT_EQ(s.alloc_ids(), 1000);
  EXPECT_EQ(s.alloc_ids(), 1020);
  s.free_ids(1000);
  // A freed slot is taken again only after every other.
  EXPECT_EQ(s.alloc_ids(), 1040);
  for (int i = 3; i < MPAppl::kSlots; ++i) s.alloc_ids();
  EXPECT_EQ(s.alloc_ids(), 1000);
  EXPECT_THROW(s.alloc_ids(), platform::ProcessExit);  // "anmindex limit"
}

TEST_F(NetScene, OnlyTheObjectThatHoldsASlotFreesIt) {
  Scene s;
  int before = 0, after = 0;
  ASSERT_EQ(s.alloc_ids(&before), 1000);
  s.restart();  // the old race's slots are free; a new object takes the first
  ASSERT_EQ(s.alloc_ids(&after), 1000);
  s.free_ids(1000, &before);  // the old object goes late: the new one keeps its slot
  EXPECT_EQ(s.alloc_ids(), 1020);
  // Identifiers that are no slot's first, or outside the range, free nothing.
  for (int32_t base : {1001, 1019, 999, 3000, 1000 + 20 * MPAppl::kSlots, -20}) s.free_ids(base);
  EXPECT_EQ(s.slots[0], 1);
  EXPECT_EQ(s.slots[1], 1);
  s.free_ids(1000, &after);
  EXPECT_EQ(s.slots[0], 0);
}

TEST_F(NetScene, AnnouncementsMakeAnObjectOnceAndOnlyInRange) {
  Scene s;
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int32_t base : {1000, 1000, 982, 40, 40000}) {
    const std::vector<uint8_t> a = object_announcement("truck", "room", identity, 1, base);
    s.receive_message(900, a.data(), a.size());
  }
  EXPECT_EQ(s.made, (std::vector<int32_t>{1000, 982}));
  const std::vector<uint8_t> a = object_announcement("truck", "room", identity, 1, 1100);
  s.receive_message(900, a.data(), 100);  // shorter than its fields
  EXPECT_EQ(s.made.size(), 2u);
}

// The object a base identifier's entry holds, as a copy.
Copy* copy_of(const Scene& s, int32_t base) {
  const NetAnmItem* e = s.recvTable.find(base);
  return e && e->state ? dynamic_cast<Copy*>(static_cast<Task*>(e->state)) : nullptr;
}

std::vector<uint8_t> removal_bytes(int32_t base, uint8_t flag) {
  packet p;
  const uint8_t b[5] = {uint8_t(base), uint8_t(base >> 8), 0, 0, flag};
  p.putBytes(904, b, 5);
  return {p.data(), p.data() + p.byteCount()};
}

TEST_F(NetScene, AnOwnedObjectsRemovalIsItsLongRecordNowAndRecord904AtTheNextTick) {
  Scene s;
  ASSERT_TRUE(s.history_open_record("tr.tr", 402));
  s.send_removal(1020);
  s.net_tick();
  s.history_close();
  const std::vector<uint8_t> b = file("tr.tr");
  const std::vector<uint8_t> want = removal_bytes(1020, 0);
  // Header, mark, the long record's packet, the frame, the queued 904's packet, the end.
  ASSERT_EQ(b.size(), 4u + 12 + (12 + 12) + (12 + 8) + (12 + want.size()) + (12 + 4));
  const size_t longAt = 4 + 12;
  EXPECT_EQ(int32_t(u32(b, longAt)), history::kPacket);
  const uint8_t longRecord[12] = {4, 0, 1, 0, 0x2D, 0x40, 0xFC, 0x03, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&b[longAt + 8], longRecord, 12), 0);
  EXPECT_EQ(int32_t(u32(b, longAt + 24)), history::kFrame);
  const size_t bytesAt = longAt + 24 + 20;
  EXPECT_EQ(int32_t(u32(b, bytesAt)), history::kPacket);
  ASSERT_EQ(u32(b, bytesAt + 4), want.size());
  EXPECT_EQ(std::memcmp(&b[bytesAt + 8], want.data(), want.size()), 0);
}

TEST_F(NetScene, ARemovalDeletesACopyInPlayAndHidesItInAReplayThatGoesBack) {
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const std::vector<uint8_t> a = object_announcement("truck", "room", identity, 1, 1000);
  packet removal;
  removal.putLong(1000, 0);
  {
    Scene s;
    s.receive_message(900, a.data(), a.size());
    ASSERT_NE(copy_of(s, 1000), nullptr);
    const int gone = Copy::gone;
    s.process_bytes(removal.data(), removal.byteCount());
    EXPECT_EQ(s.recvTable.find(1000)->state, nullptr);
    s.tasks.run();
    EXPECT_EQ(Copy::gone, gone + 1);
    // Another removal finds nothing to remove.
    s.process_bytes(removal.data(), removal.byteCount());
  }
  Scene r;
  const uint8_t mark[12] = {0x00, 0xF0, 0xFF, 0xFF};
  r.history_open_replay(std::vector<uint8_t>(mark, mark + 12));
  r.receive_message(900, a.data(), a.size());
  Copy* copy = copy_of(r, 1000);
  ASSERT_NE(copy, nullptr);
  const int gone = Copy::gone;
  struct Step {
    std::vector<uint8_t> bytes;
    bool hidden;
  };
  const std::vector<uint8_t> hide = removal_bytes(1000, 0), show = removal_bytes(1000, 1);
  const Step steps[] = {{{removal.data(), removal.data() + removal.byteCount()}, true},
                        {{}, false},  // the announcement again
                        {hide, true},
                        {show, false}};
  for (const Step& step : steps) {
    if (step.bytes.empty()) r.receive_message(900, a.data(), a.size());
    else r.process_bytes(step.bytes.data(), step.bytes.size());
    r.tasks.run();
    EXPECT_EQ(copy->hidden(), step.hidden);
  }
  EXPECT_EQ(Copy::gone, gone);
  EXPECT_EQ(r.made.size(), 1u);
}

TEST_F(NetScene, ObjectTableLines) {
  struct Case {
    const char* line;
    bool read;
    int32_t id, kind;
    const char* node;
    bool send;
  };
  const Case cases[] = {
      {"12 SPACE door01 SEND\n", true, 12, net_space, "door01", true},
      {"\t7\tSWITCH  gate_key\r\n", true, 7, net_switch, "gate_key", false},
      {"0 SPACE a", true, 0, net_space, "a", false},
      {"32767 SWITCH b SEND extra", true, 32767, net_switch, "b", true},
      {"32768 SPACE a", false, 0, 0, "", false},
      {"-1 SPACE a", false, 0, 0, "", false},
      {"12x SPACE a", false, 0, 0, "", false},
      {"12 OBJECT a", false, 0, 0, "", false},
      {"12 SPACE", false, 0, 0, "", false},
      {"12 SPACE a RECEIVE", false, 0, 0, "", false},
      {"12 SPACE\x01 a", false, 0, 0, "", false},  // a control character ends the line
      {"# identifier SPACE|SWITCH node-name [SEND]", false, 0, 0, "", false},
      {"", false, 0, 0, "", false},
  };
  for (const Case& c : cases) {
    ObjectTableLine r;
    const char* why = nullptr;
    ASSERT_EQ(parse_object_table_line(c.line, r, &why), c.read) << c.line;
    if (!c.read) {
      // A damaged line says what is wrong with it; a comment or a blank line says nothing.
      EXPECT_EQ(why == nullptr, c.line[0] == '#' || c.line[0] == '\0') << c.line;
      continue;
    }
    EXPECT_EQ(r.id, c.id) << c.line;
    EXPECT_EQ(r.kind, c.kind) << c.line;
    EXPECT_EQ(r.node, c.node) << c.line;
    EXPECT_EQ(r.send, c.send) << c.line;
  }
}

// A space the table both sends and takes under one identifier (a roadside post that any station may
// knock over) takes a placement only when that leans it further from upright than it stands here,
// and none once it lies down; a space the table only takes follows every placement.
TEST_F(NetScene, ASpaceSentAndTakenTakesOnlyAFurtherLean) {
  vrNodeSpace post("shared_post"), door("taken_door");
  scene_register_node("shared_post", &post);
  scene_register_node("taken_door", &door);
  std::ofstream("net.cfg") << "1 SPACE shared_post SEND\n1 SPACE shared_post\n2 SPACE taken_door\n3 SPACE taken_door SEND\n";
  Scene s;
  s.tableName = "net.cfg";
  s.start_tasks();
  ASSERT_NE(s.recvTable.find(1), nullptr);
  ASSERT_NE(s.recvTable.find(2), nullptr);
  EXPECT_TRUE(s.recvTable.find(1)->shared);
  EXPECT_FALSE(s.recvTable.find(2)->shared) << "sent under another identifier";
  const auto leaning = [](float about_x, float about_y = 0) {
    T_Matrix x, y;
    T_Matrix::rotation_x(x, about_x);
    T_Matrix::rotation_y(y, about_y);
    T_Matrix m = x * y;
    m.row[3] = T_Vector(4, 5, 0.25f);
    return m;
  };
  const auto up = [](vrNodeSpace& n) {
    T_Matrix w;
    n.getWorldMatrix(w);
    return w.row[2].z;
  };
  struct Case {
    T_Matrix placement;
    float post_up, door_up;
    const char* what;
  };
  const Case cases[] = {
      {leaning(0.3f), std::cos(0.3f), std::cos(0.3f), "a lean is taken"},
      {leaning(0), std::cos(0.3f), 1, "standing does not undo it"},
      {leaning(0.2f), std::cos(0.3f), std::cos(0.2f), "nor does a smaller lean"},
      {leaning(0.2f, 0.25f), std::cos(0.2f) * std::cos(0.25f), std::cos(0.2f) * std::cos(0.25f), "a further one is"},
      {leaning(1.5707964f), 0, 0, "lying down"},
      {leaning(0), 0, 1, "nothing stands it up again"},
      {leaning(0, 1.5707964f), 0, 0, "nor lays it another way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.recvTable.apply(1, net_space, &c.placement, sizeof c.placement), 1);
    EXPECT_EQ(s.recvTable.apply(2, net_space, &c.placement, sizeof c.placement), 1);
    EXPECT_NEAR(up(post), c.post_up, 1e-4);
    EXPECT_NEAR(up(door), c.door_up, 1e-4);
  }
  T_Matrix lying;
  post.getMatrix(lying);
  EXPECT_NEAR(lying.row[0].y, leaning(1.5707964f).row[0].y, 1e-5) << "it lies as the first record laid it";
  EXPECT_NEAR(lying.row[1].z, leaning(1.5707964f).row[1].z, 1e-5);
  s.stop();
  scene_purge();
}

TEST_F(NetScene, TheObjectTableFileFillsTheTablesAtTheStartOfTheTasks) {
  Scene s;
  EXPECT_TRUE(s.tableName.empty());  // networking is off
  s.tableName = "net.cfg";
  s.start_tasks();  // no file: no entries
  EXPECT_EQ(s.sendTable.size(), 0u);
  const std::string longLine = "5 SPACE " + std::string(60, 'n') + " SEND\n";
  std::ofstream("net.cfg") << "# a comment\n1 SPACE nowhere SEND\n2 SWITCH nothing\n" << longLine
                           << "6 SPAC hinge_006 SEND\n7 SP\xC9" "CE h\x01x\n3 SPACE last";
  set_warn_log_name("warn.log");
  s.start_tasks();
  set_warn_log_name("warn.log");  // the game's own name again, for the tests after
  std::stringstream log;
  log << std::ifstream("warn.log").rdbuf();
  EXPECT_NE(log.str().find("net.cfg line 4 skipped: it is longer than 59 characters"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("net.cfg line 5 skipped: its second word is neither SPACE nor SWITCH: 6 SPAC hinge_006 SEND\n"),
            std::string::npos)
      << log.str();
  // A garbled line's bytes outside printable ASCII are written escaped, not raw.
  EXPECT_NE(log.str().find("net.cfg line 6 skipped: its second word is neither SPACE nor SWITCH: 7 SP\\xC9CE h\\x01x\n"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(s.sendTable.size(), 1u);
  EXPECT_EQ(s.sendTable.entries()[0]->id, 1);
  EXPECT_EQ(s.sendTable.entries()[0]->state, nullptr);  // no node of that name: inert
  ASSERT_NE(s.recvTable.find(2), nullptr);
  EXPECT_EQ(s.recvTable.find(2)->kind, net_switch);
  EXPECT_NE(s.recvTable.find(3), nullptr);
  EXPECT_EQ(s.recvTable.find(5), nullptr);
  s.start_tasks();  // read again, not added twice
  EXPECT_EQ(s.sendTable.size(), 1u);
}

// A line ends at a line feed, a carriage return or both: a file written on any system gives the
// same table. A zero byte inside a line ends its words, not the line, and a line past the limit is
// skipped whole, whatever bytes it holds. A file that gives no entry at all says so in warn.log.
TEST_F(NetScene, TheObjectTableTakesEveryLineEnd) {
  const std::string zeros(40, '\0');
  const std::string table = "# objects\n1 SPACE a SEND\n2 SWITCH b\n3 SPACE c";
  const auto with_ends = [&](const char* end) {
    std::string t = table;
    for (size_t at = 0; (at = t.find('\n', at)) != std::string::npos; at += std::strlen(end)) t.replace(at, 1, end);
    return t;
  };
  const struct {
    const char* what;
    std::string text;
    std::vector<int32_t> made;  // the identifiers that get entries
    const char* warned;         // a line warn.log must hold, or nothing
  } cases[] = {
      {"line feeds", with_ends("\n"), {1, 2, 3}, nullptr},
      {"carriage returns alone", with_ends("\r"), {1, 2, 3}, nullptr},
      {"carriage returns and line feeds", with_ends("\r\n") + "\r\n", {1, 2, 3}, nullptr},
      {"ends of every kind, and empty lines", "1 SPACE a\r2 SPACE b\n\n3 SPACE c\r\n\r\r4 SPACE d", {1, 2, 3, 4}, nullptr},
      {"a carriage return counts lines", "1 SPACE a\r2 SPAC b\r\n3 SPACE c", {1, 3},
       "net.cfg line 2 skipped: its second word is neither SPACE nor SWITCH: 2 SPAC b\n"},
      {"a zero byte ends the words", std::string("1 SPACE a\0" "2 SPACE b\n3 SPACE c", 29), {1, 3}, nullptr},
      {"a long line of zeros is one line", "4 SPACE x" + zeros + "5 SPACE y SEND\n6 SPACE z", {6},
       "net.cfg line 1 skipped: it is longer than 59 characters"},
      {"no line end at all", "4 SPACE hing" + zeros + "e_005 SNED" + std::string(5, '\0') + " 1 SPACE fua", {},
       "net.cfg names no objects: the world's objects are not shared\n"},
      {"an empty file", "", {}, "net.cfg names no objects: the world's objects are not shared\n"},
      {"only comments and blank lines", "# none\r\n\r\n  \r\n", {}, "net.cfg names no objects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("net.cfg", std::ios::binary) << c.text;
    Scene s;
    s.tableName = "net.cfg";
    std::filesystem::remove("warn.log");
    set_warn_log_name("warn.log");
    s.start_tasks();
    set_warn_log_name("warn.log");  // the game's own name again, for the tests after
    std::vector<int32_t> made;
    for (int32_t id = 0; id < 10; ++id)
      if (s.recvTable.find(id)) made.push_back(id);
    for (const auto& e : s.sendTable.entries()) made.push_back(e->id);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.made);
    std::stringstream log;
    log << std::ifstream("warn.log").rdbuf();
    if (c.warned) {
      EXPECT_NE(log.str().find(c.warned), std::string::npos) << log.str();
    } else {
      EXPECT_EQ(log.str().find("net.cfg"), std::string::npos) << log.str();
    }
  }
}

}  // namespace
