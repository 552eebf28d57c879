// The animation history file: the framing the writer leaves, and the reader's index of damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "net/history_file.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path dir = fs::temp_directory_path() / ("history_test_" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(dir); }
  ~TempDir() { fs::remove_all(dir); }
  std::vector<uint8_t> read(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

void put(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void record(std::vector<uint8_t>& b, int32_t tag, std::vector<uint8_t> payload) {
  put(b, tag);
  put(b, int32_t(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  put(b, int32_t(payload.size()));
}
std::vector<uint8_t> frame(uint32_t tick, uint32_t ms) {
  std::vector<uint8_t> p;
  put(p, int32_t(tick));
  put(p, int32_t(ms));
  return p;
}

TEST(HistoryFile, WriterFramesRecordsAndReplacesTheFileOnlyWhenClosed) {
  TempDir t;
  const std::string name = (t.dir / "tr.tr").string();
  { std::ofstream(name) << "old"; }
  history::Writer w;
  ASSERT_TRUE(w.open(name.c_str()));
  w.word(402);
  w.record(history::kMark, nullptr, 0);
  const uint8_t bytes[3] = {1, 2, 3};
  w.record(history::kPacket, bytes, 3);
  EXPECT_EQ(t.read("tr.tr"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  ASSERT_TRUE(w.close());
  std::vector<uint8_t> expect;
  put(expect, 402);
  record(expect, history::kMark, {});
  record(expect, history::kPacket, {1, 2, 3});
  EXPECT_EQ(t.read("tr.tr"), expect);

  // One dropped half-way leaves the file it would have replaced.
  history::Writer dropped;
  ASSERT_TRUE(dropped.open(name.c_str()));
  dropped.word(1);
  dropped.abandon();
  EXPECT_EQ(t.read("tr.tr"), expect);
  EXPECT_FALSE(fs::exists(t.dir / "tr.tr.part"));

  // Two games in one folder recording at once: the first holds the file, the second records
  // nothing and leaves the first's recording whole; one left behind by a crash is taken over.
  history::Writer first, second;
  ASSERT_TRUE(first.open(name.c_str()));
  first.word(403);
  EXPECT_FALSE(second.open(name.c_str()));
  second.abandon();
  first.record(history::kMark, nullptr, 0);
  ASSERT_TRUE(first.close());
  std::vector<uint8_t> firsts;
  put(firsts, 403);
  record(firsts, history::kMark, {});
  EXPECT_EQ(t.read("tr.tr"), firsts);
  { std::ofstream(t.dir / "tr.tr.part") << "left by a crash"; }
  ASSERT_TRUE(second.open(name.c_str()));
  second.word(404);
  ASSERT_TRUE(second.close());
  EXPECT_EQ(t.read("tr.tr").size(), 4u);
}

TEST(HistoryFile, ReaderIndexesWholeRecordsAndFindsTheLastTick) {
  std::vector<uint8_t> b;
  record(b, history::kMark, {});
  record(b, history::kFrame, frame(1, 20));
  record(b, history::kPacket, {4, 0, 0, 0});
  record(b, history::kFrame, frame(2, 40));
  record(b, history::kEnd, {2, 0, 0, 0});
  history::Reader r;
  r.load(b);
  EXPECT_EQ(r.count(), 5u);
  EXPECT_FALSE(r.damaged());
  EXPECT_TRUE(r.has_end());
  EXPECT_EQ(r.last_tick(), 2u);
  EXPECT_EQ(r.last_frame_tick(), 2u);
  EXPECT_EQ(r.at(2).tag, history::kPacket);
  EXPECT_EQ(r.at(2).length, 4u);
  EXPECT_EQ(r.at(9).payload, nullptr);

  // An end record whose number was damaged (its lengths still agree) claims ticks the file lacks.
  b.resize(b.size() - 16);
  record(b, history::kEnd, {0x10, 0x27, 0, 0});
  r.load(b);
  EXPECT_EQ(r.last_tick(), 10000u);
  EXPECT_EQ(r.last_frame_tick(), 2u);
}

TEST(HistoryFile, DamagedFilesPlayToTheLastWholeRecord) {
  std::vector<uint8_t> good;
  record(good, history::kMark, {});
  record(good, history::kFrame, frame(1, 20));
  record(good, history::kFrame, frame(2, 40));
  const size_t whole = good.size();
  record(good, history::kFrame, frame(3, 60));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t records;
    uint32_t last;
  };
  std::vector<Case> cases;
  cases.push_back({"cut inside the last record", {good.begin(), good.end() - 3}, 3, 2});
  cases.push_back({"cut inside the length", {good.begin(), good.begin() + long(whole) + 6}, 3, 2});
  std::vector<uint8_t> b = good;
  b[whole + 4] = 0xFF, b[whole + 7] = 0x7F;  // a length past the end
  cases.push_back({"length past the end", b, 3, 2});
  b = good;
  b[whole + 8 + 8] = 9;  // the trailing length disagrees
  cases.push_back({"lengths disagree", b, 3, 2});
  b.assign(good.begin(), good.begin() + long(whole));
  std::vector<uint8_t> big(4096, 0);
  record(b, history::kPacket, big);
  cases.push_back({"a packet record of 4096 bytes", b, 3, 2});
  for (const Case& c : cases) {
    history::Reader r;
    r.load(c.bytes);
    EXPECT_TRUE(r.damaged()) << c.what;
    EXPECT_FALSE(r.has_end()) << c.what;
    EXPECT_EQ(r.count(), c.records) << c.what;
    EXPECT_EQ(r.last_tick(), c.last) << c.what;
  }
}

}  // namespace
