// The animation history file: records of a signed 32-bit tag, a 32-bit payload length, the payload
// and the length again, so the file reads forwards and backwards. The writer keeps the records in a
// temporary file that replaces the named one only when it is closed whole; the reader takes a file
// into memory and indexes its whole records, so nothing read from it is used unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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

// One record as the reader found it.
struct Record {
  int32_t tag = 0;
  uint32_t length = 0;
  const uint8_t* payload = nullptr;
};

class Reader {
 public:
  // Takes the bytes that follow the file's header word. The records are indexed up to the first
  // that is not whole: lengths that disagree or run past the end, or a packet record too long for
  // a packet.
  void load(std::vector<uint8_t> bytes);
  size_t count() const { return starts_.size(); }
  Record at(size_t i) const;
  // True when the index stopped before the end of the bytes (a damaged or cut recording).
  bool damaged() const { return damaged_; }
  const char* damage() const { return damage_; }
  // The number of the last tick: the end record's, or without one the last frame record's.
  uint32_t last_tick() const { return lastTick_; }
  // The number of the last frame record (0 without one): what a player can reach, whatever the
  // end record claims.
  uint32_t last_frame_tick() const { return lastFrameTick_; }
  bool has_end() const { return hasEnd_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> starts_;
  bool damaged_ = false;
  const char* damage_ = "";
  uint32_t lastTick_ = 0, lastFrameTick_ = 0;
  bool hasEnd_ = false;
};

}  // namespace history
