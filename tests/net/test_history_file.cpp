// The animation history file: the framing the writer leaves, and the reader's index of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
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

// The same records read both ways the game reads them: given in memory, and from a file (behind a
// header word) a window at a time as they play.
struct BothReaders {
  TempDir t;
  history::Reader memory, file;
  explicit BothReaders(const std::vector<uint8_t>& b) {
    memory.load(b);
    {
      std::ofstream out(t.dir / "tr.tr", std::ios::binary);
      out.write("\x92\x01\0\0", 4);
      out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    EXPECT_TRUE(file.open(std::fopen((t.dir / "tr.tr").c_str(), "rb"), 4, uint32_t(b.size())));
  }
};

// Every record the reader gives from `at` on: tag, length, where it starts and its payload's first
// bytes (at most eight: all a file read brings of a record longer than its window).
struct Seen {
  int32_t tag;
  uint32_t length, at, next;
  std::vector<uint8_t> head;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> records_of(const history::Reader& r, uint32_t from = 0) {
  std::vector<Seen> seen;
  history::Record rec;
  for (uint32_t at = from; r.read(at, rec); at = rec.next)
    seen.push_back({rec.tag, rec.length, rec.at, rec.next, {rec.payload, rec.payload + std::min(rec.length, 8u)}});
  return seen;
}

TEST(HistoryFile, ReaderIndexesWholeRecordsAndFindsTheLastTick) {
  std::vector<uint8_t> b;
  record(b, history::kMark, {});
  record(b, history::kFrame, frame(1, 20));
  record(b, history::kPacket, {4, 0, 0, 0});
  record(b, history::kFrame, frame(2, 40));
  record(b, history::kEnd, {2, 0, 0, 0});
  BothReaders both(b);
  for (const history::Reader* r : {&both.memory, &both.file}) {
    SCOPED_TRACE(r == &both.file ? "from the file" : "from memory");
    EXPECT_EQ(r->count(), 5u);
    EXPECT_EQ(r->frame_records(), 2u);
    EXPECT_FALSE(r->damaged());
    EXPECT_TRUE(r->has_end());
    EXPECT_EQ(r->last_tick(), 2u);
    EXPECT_EQ(r->last_frame_tick(), 2u);
    const std::vector<Seen> seen = records_of(*r);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].tag, history::kPacket);
    EXPECT_EQ(seen[2].length, 4u);
    EXPECT_EQ(seen[2].at, 32u);
    EXPECT_EQ(seen[2].head, std::vector<uint8_t>({4, 0, 0, 0}));
    // Each tick starts where the frame record before it ends; the next tick's after the last.
    ASSERT_EQ(r->ticks().size(), 2u);
    EXPECT_EQ(r->ticks()[0].after, 32u);
    EXPECT_EQ(r->ticks()[0].ms, 20u);
    EXPECT_EQ(r->ticks()[1].after, 68u);
    EXPECT_EQ(records_of(*r, r->ticks()[0].after), std::vector<Seen>(seen.begin() + 2, seen.end()));
    history::Record past;
    EXPECT_FALSE(r->read(uint32_t(b.size()), past));
  }

  // An end record whose number was damaged (its lengths still agree) claims ticks the file lacks.
  b.resize(b.size() - 16);
  record(b, history::kEnd, {0x10, 0x27, 0, 0});
  history::Reader r;
  r.load(b);
  EXPECT_EQ(r.last_tick(), 10000u);
  EXPECT_EQ(r.last_frame_tick(), 2u);
}

// Read from a file the records come a window at a time: records that straddle its edge, a record
// longer than the window, and the way back to an earlier tick read as they do from memory.
TEST(HistoryFile, AFileIsReadAsItPlaysAsFromMemory) {
  std::vector<uint8_t> b;
  record(b, history::kMark, {});
  for (uint32_t tick = 1; tick <= 400; ++tick) {
    record(b, history::kFrame, frame(tick, 20 * tick));
    for (int k = 0; k < 3; ++k) record(b, history::kPacket, std::vector<uint8_t>(100 + 37 * ((tick + k) % 100), uint8_t(tick + k)));
    if (tick == 200) record(b, 7, std::vector<uint8_t>(200000, 0x5A));  // a kind the game does not read
  }
  record(b, history::kEnd, {0x90, 1, 0, 0});
  ASSERT_GT(b.size(), 3u * 64 * 1024);
  BothReaders both(b);
  EXPECT_FALSE(both.file.damaged());
  EXPECT_EQ(both.file.count(), both.memory.count());
  EXPECT_EQ(both.file.last_tick(), 400u);
  ASSERT_EQ(both.file.ticks().size(), 400u);
  for (size_t i = 0; i < 400; ++i) {
    EXPECT_EQ(both.file.ticks()[i].after, both.memory.ticks()[i].after);
    EXPECT_EQ(both.file.ticks()[i].ms, both.memory.ticks()[i].ms);
  }
  EXPECT_EQ(records_of(both.file), records_of(both.memory));
  // Each packet whole, wherever the window stands: forwards, then from late ticks back to early ones.
  for (uint32_t from : {both.file.ticks()[390].after, both.file.ticks()[3].after, both.file.ticks()[250].after}) {
    history::Record f, m;
    for (uint32_t at = from, n = 0; n < 40 && both.file.read(at, f); at = f.next, ++n) {
      ASSERT_TRUE(both.memory.read(at, m));
      if (f.tag == history::kPacket) {
        EXPECT_EQ(std::vector<uint8_t>(f.payload, f.payload + f.length), std::vector<uint8_t>(m.payload, m.payload + m.length));
      }
    }
  }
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
    BothReaders both(c.bytes);
    for (const history::Reader* r : {&both.memory, &both.file}) {
      SCOPED_TRACE(std::string(c.what) + (r == &both.file ? ", from the file" : ", from memory"));
      EXPECT_TRUE(r->damaged());
      EXPECT_FALSE(r->has_end());
      EXPECT_EQ(r->count(), c.records);
      EXPECT_EQ(r->last_tick(), c.last);
      EXPECT_EQ(records_of(*r).size(), c.records);
    }
  }
}

}  // namespace
