// The animation history file: records of a signed 32-bit tag, a 32-bit payload length, the payload
// and the length again, so the file reads forwards and backwards. The writer keeps the records in a
// temporary file that replaces the named one only when it is closed whole; the reader indexes a
// file's whole records once and then reads them as they play, so nothing read from it is used
// unchecked and a long recording is never held in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace history {

constexpr int32_t kPacket = -1, kFrame = -16, kEnd = -256, kMark = -4096;
// A packet record carries less than a whole packet buffer.
constexpr uint32_t kMaxPacketBytes = 4095;

class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { abandon(); }

  // Opens the temporary file beside `name`, held for this writer alone; false when it cannot be
  // made or another writer (another game in the same folder) holds it.
  bool open(const char* name);
  bool is_open() const { return file_ != nullptr; }
  void word(int32_t value);
  void record(int32_t tag, const void* payload, uint32_t length);
  // Writes nothing more and puts the file in place of the named one.
  bool close();
  // Drops what was written; the named file stays as it was.
  void abandon();

 private:
  FILE* file_ = nullptr;
  std::string name_, temp_;
};

// Why the reader stopped before the end of the records.
enum class Damage : uint8_t { none, cut_short, longer_than_the_file, lengths_differ, packet_too_long };
// The damage in words ("" for none).
const char* damage_text(Damage d);

// One record as the reader found it: where it starts in the records, where the next starts, its tag,
// its length and its payload (valid until the reader reads again). Read from a file, a record longer
// than the reader's window brings only the first bytes of its payload (a tick's or an end record's
// words): the game reads nothing more of one.
struct Record {
  int32_t tag = 0;
  uint32_t length = 0;
  const uint8_t* payload = nullptr;
  uint32_t at = 0, next = 0;
};

// A tick of the recording: where its frame record ends (the next tick's records start there) and
// its time in milliseconds.
struct Tick {
  uint32_t after = 0;
  uint32_t ms = 0;
};

class Reader {
 public:
  Reader() = default;
  Reader(Reader&& other) noexcept { *this = std::move(other); }
  Reader& operator=(Reader&& other) noexcept;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { close(); }

  // Takes the bytes that follow the file's header word. The records are indexed up to the first
  // that is not whole: lengths that disagree or run past the end, or a packet record too long for
  // a packet.
  void load(std::vector<uint8_t> bytes);
  // Takes an open file whose records start at `offset` (after its header word) and run `size`
  // bytes: indexed as `load` does, then read as they play, a window at a time. The reader closes
  // the file. False (the file closed) when it cannot be read.
  bool open(FILE* file, uint32_t offset, uint32_t size);
  // Lets go of the records, the file and the index.
  void close();

  // The whole records, and the frame records among them.
  size_t count() const { return count_; }
  size_t frame_records() const { return frameRecords_; }
  // The record at `at` (0 for the first, then each record's `next`); false past the last whole one
  // or when the file can no longer be read.
  bool read(uint32_t at, Record& r) const;
  // The frame records of whole ticks (eight bytes: number and time), in order.
  const std::vector<Tick>& ticks() const { return ticks_; }
  // True when the index stopped before the end of the bytes (a damaged or cut recording).
  bool damaged() const { return damage_ != Damage::none; }
  Damage damage_kind() const { return damage_; }
  const char* damage() const { return damage_text(damage_); }
  // The number of the last tick: the end record's, or without one the last frame record's.
  uint32_t last_tick() const { return lastTick_; }
  // The number of the last frame record (0 without one): what a player can reach, whatever the
  // end record claims.
  uint32_t last_frame_tick() const { return lastFrameTick_; }
  bool has_end() const { return hasEnd_; }

 private:
  // `n` bytes from `at` of the records, valid until the next call; nullptr when they cannot be had
  // (past the end, more than the window holds, or the file failed).
  const uint8_t* bytes(uint32_t at, uint32_t n) const;
  void index();

  std::vector<uint8_t> bytes_;  // the records, when they were given in memory
  FILE* file_ = nullptr;
  uint32_t offset_ = 0, size_ = 0, end_ = 0;  // end_: where the whole records end
  mutable std::vector<uint8_t> window_;
  mutable uint32_t windowAt_ = 0, windowSize_ = 0;
  std::vector<Tick> ticks_;
  size_t count_ = 0, frameRecords_ = 0;
  Damage damage_ = Damage::none;
  uint32_t lastTick_ = 0, lastFrameTick_ = 0;
  bool hasEnd_ = false;
};

}  // namespace history
