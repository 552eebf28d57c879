// The network message buffer (packet): a 4096-byte buffer, its four-byte header (length in 16-bit
// words, record count) first, then typed records, each a 16-bit type, a signed 16-bit identifier and
// its payload. Every message the stations exchange and every recorded stream is the used part of one.
// Little-endian, byte for byte as peers and recordings keep it.
#pragma once

#include <cstddef>
#include <cstdint>

class packet {
 public:
  static constexpr int kSize = 4096;
  static constexpr int kHeader = 4;

  // Record types.
  static constexpr uint16_t kPose = 0x4007, kShort = 0x4019, kVector = 0x401E, kFloat = 0x402A, kLong = 0x402D,
                            kShorts = 0x4033, kBytes = 0x4078;
  // Result codes of the iterator and the readers.
  enum : int { ok = 0, end = 1, bad_float = 2, bad_type = 3, overflow = 4, bad_length = 5 };

  packet();
  packet(const packet&) = delete;
  packet& operator=(const packet&) = delete;

  const uint8_t* data() const { return buf_; }
  uint16_t byteCount() const { return byteCount_; }
  int lengthBytes() const { return kHeader + 2 * word(0); }
  uint16_t recordCount() const { return word(2); }
  uint16_t receivedCount() const { return receivedCount_; }
  int index() const { return index_; }
  // Copies min(n, 4096) bytes in; the reader calls first() or rewind() next.
  void setData(const uint8_t* bytes, size_t n);

  // Writers append one record at the cursor. A record that would take the packet past 4096 bytes
  // is refused (false) and the packet stays as it was.
  bool putPose(int id, const float values[6], int flag);
  bool putMatrix(int id, const float values[12], int flag);
  bool putShort(int id, int16_t value);
  bool putVector(int id, double x, double y, double z);
  bool putFloat(int id, double value);
  bool putLong(int id, int32_t value);
  bool putShorts(int id, int16_t a, int16_t b, int16_t c);
  bool putBytes(int id, const void* bytes, int n);
  // The size a byte record of n data bytes takes.
  static int bytesRecordSize(int n) { return 7 + ((n + 1) & ~1); }

  // Readers of the record at the cursor: 0, or 3 (nothing written) when it is of another type. A
  // record that does not fit in the bytes in use reads as 4; getBytes gives 5 for a count that is
  // negative or larger than the caller's buffer (`capacity`).
  int getPose(int& id, int& flags, float values[12]) const;
  int getShort(int& id, int& value) const;
  int getVector(int& id, float v[3]) const;
  int getFloat(int& id, float& value) const;
  int getLong(int& id, int32_t& value) const;
  int getShorts(int& id, int v[3]) const;
  int getBytes(int& id, int& n, uint8_t* out, int capacity) const;

  // The iterator: each returns a result code and writes the current record's type to `type` when it
  // gets as far as reading it. A record whose extent runs past the bytes in use stops the walk (4).
  int rewind();
  int check(int& type) const;
  int first(int& type);
  int next(int& type);
  static const char* errorText(int code);

 private:
  uint16_t word(int at) const;
  void set_word(int at, uint16_t v);
  // The size of the record at `at` by its type; 0 for an unknown type or one whose fixed part does
  // not lie within the bytes in use.
  int record_size(int at) const;
  // Room for a record of `size` bytes and `words` length words: its start, or -1.
  int reserve(uint16_t type, int id, int size, int words);
  int head(int at, uint16_t type, int& id) const;

  uint8_t buf_[kSize];
  int cursor_ = kHeader;
  int32_t index_ = 0;
  uint16_t byteCount_ = kHeader;
  uint16_t receivedCount_ = 0;
};
