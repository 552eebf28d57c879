// Writing, reading and walking the records of a packet.
#include "net/packet.h"

#include <cstring>

#include "engine/le_bytes.h"


// Builds and walks a buffer of typed records. Each put method claims its space through reserve,
// which also keeps the header's word and record counts, then fills in the payload. The get methods
// read the record at the cursor through head, which checks type and extent, and leave the cursor
// where it is; next moves it on. Writing and reading share that one cursor, so a packet just
// written needs first or rewind before it is read.
uint16_t packet::word(int at) const { return get_le16(buf_ + at); }
void packet::set_word(int at, uint16_t v) { put_le16(buf_ + at, v); }

// Zeroing starts the header counts that reserve adds to at 0, and makes the pad bytes the writers
// skip, such as bytes 6 and 7 of a pose, go out as zero.
packet::packet() { std::memset(buf_, 0, sizeof buf_); }

void packet::setData(const uint8_t* bytes, size_t n) {
  if (n > size_t(kSize)) n = kSize;
  if (n && bytes) std::memcpy(buf_, bytes, n);
  byteCount_ = uint16_t(n);
  // Later puts raise the header's count but not this copy. With fewer than four bytes the header
  // is incomplete, and check then gives bad_length, since lengthBytes is at least 4.
  receivedCount_ = n >= 4 ? word(2) : 0;
}

// The room test comes before any change, so a refusal leaves nothing half done. On an empty packet
// putLong asks for 8 bytes and 4 words: the record starts at 4, the cursor and byte count become
// 12, and lengthBytes gives 4 + 2 * 4 = 12.
int packet::reserve(uint16_t type, int id, int size, int words) {
  if (cursor_ + size > kSize) return -1;
  const int at = cursor_;
  cursor_ += size;
  byteCount_ = uint16_t(byteCount_ + size);
  set_word(0, uint16_t(word(0) + words));
  set_word(2, uint16_t(word(2) + 1));
  put_le16(buf_ + at, type);
  put_le16(buf_ + at + 2, uint16_t(id));
  return at;
}

bool packet::putPose(int id, const float values[6], int flag) {
  const int at = reserve(kPose, id, 32, 16);
  if (at < 0) return false;
  put_le16(buf_ + at + 4, uint16_t(flag ? 2 : 0));
  for (int i = 0; i < 6; ++i) put_le_float(buf_ + at + 8 + 4 * i, values[i]);
  return true;
}

bool packet::putMatrix(int id, const float values[12], int flag) {
  const int at = reserve(kPose, id, 56, 28);
  if (at < 0) return false;
  // Bit 0 marks the twelve-float form; record_size and getPose tell it from the six-float one by
  // this bit alone.
  put_le16(buf_ + at + 4, uint16_t(1 | (flag ? 2 : 0)));
  for (int i = 0; i < 12; ++i) put_le_float(buf_ + at + 8 + 4 * i, values[i]);
  return true;
}

bool packet::putShort(int id, int16_t value) {
  const int at = reserve(kShort, id, 6, 3);
  if (at < 0) return false;
  put_le16(buf_ + at + 4, uint16_t(value));
  return true;
}

bool packet::putVector(int id, double x, double y, double z) {
  const int at = reserve(kVector, id, 16, 8);
  if (at < 0) return false;
  put_le_float(buf_ + at + 4, float(x));
  put_le_float(buf_ + at + 8, float(y));
  put_le_float(buf_ + at + 12, float(z));
  return true;
}

bool packet::putFloat(int id, double value) {
  const int at = reserve(kFloat, id, 8, 4);
  if (at < 0) return false;
  put_le_float(buf_ + at + 4, float(value));
  return true;
}

bool packet::putLong(int id, int32_t value) {
  const int at = reserve(kLong, id, 8, 4);
  if (at < 0) return false;
  put_le32(buf_ + at + 4, uint32_t(value));
  return true;
}

bool packet::putShorts(int id, int16_t a, int16_t b, int16_t c) {
  const int at = reserve(kShorts, id, 10, 5);
  if (at < 0) return false;
  put_le16(buf_ + at + 4, uint16_t(a));
  put_le16(buf_ + at + 6, uint16_t(b));
  put_le16(buf_ + at + 8, uint16_t(c));
  return true;
}

bool packet::putBytes(int id, const void* bytes, int n) {
  if (n < 0 || n > kSize) return false;
  // An odd count is padded to even so that the data fills whole words: 5 bytes give even = 6, a
  // 13-byte record and 6 words. In an empty packet at most 4084 bytes fit.
  const int even = (n + 1) & ~1;
  // The record takes one byte more than its length words say; peers count on that layout.
  const int at = reserve(kBytes, id, 7 + even, 3 + even / 2);
  if (at < 0) return false;
  put_le16(buf_ + at + 4, uint16_t(n));
  if (n) std::memcpy(buf_ + at + 6, bytes, size_t(n));
  return true;
}

// The size is not held against the end of the data; head, check and next each do that before
// relying on it.
int packet::record_size(int at) const {
  if (at + 4 > byteCount_) return 0;
  switch (get_le16(buf_ + at)) {
    case kPose:
      if (at + 6 > byteCount_) return 0;
      return (get_le16(buf_ + at + 4) & 1) ? 56 : 32;
    case kShort: return 6;
    case kVector: return 16;
    case kFloat:
    case kLong: return 8;
    case kShorts: return 10;
    case kBytes: {
      if (at + 6 > byteCount_) return 0;
      const int n = int16_t(get_le16(buf_ + at + 4));
      if (n < 0) return 0;
      return bytesRecordSize(n);
    }
    default: return 0;
  }
}

int packet::head(int at, uint16_t type, int& id) const {
  if (at + 4 > byteCount_ || get_le16(buf_ + at) != type) return at + 4 > byteCount_ ? overflow : bad_type;
  const int size = record_size(at);
  if (size == 0 || at + size > byteCount_) return overflow;
  // Sign extension brings back negative identifiers: 0xFFFF reads as -1.
  id = int16_t(get_le16(buf_ + at + 2));
  return ok;
}

int packet::getPose(int& id, int& flags, float values[12]) const {
  int i;
  if (int r = head(cursor_, kPose, i)) return r;
  id = i;
  flags = get_le16(buf_ + cursor_ + 4);
  const int n = (flags & 1) ? 12 : 6;
  for (int k = 0; k < n; ++k) values[k] = get_le_float(buf_ + cursor_ + 8 + 4 * k);
  return ok;
}

int packet::getShort(int& id, int& value) const {
  int i;
  if (int r = head(cursor_, kShort, i)) return r;
  id = i;
  value = int16_t(get_le16(buf_ + cursor_ + 4));
  return ok;
}

int packet::getVector(int& id, float v[3]) const {
  int i;
  if (int r = head(cursor_, kVector, i)) return r;
  id = i;
  for (int k = 0; k < 3; ++k) v[k] = get_le_float(buf_ + cursor_ + 4 + 4 * k);
  return ok;
}

int packet::getFloat(int& id, float& value) const {
  int i;
  if (int r = head(cursor_, kFloat, i)) return r;
  id = i;
  value = get_le_float(buf_ + cursor_ + 4);
  return ok;
}

int packet::getLong(int& id, int32_t& value) const {
  int i;
  if (int r = head(cursor_, kLong, i)) return r;
  id = i;
  value = int32_t(get_le32(buf_ + cursor_ + 4));
  return ok;
}

int packet::getShorts(int& id, int v[3]) const {
  int i;
  if (int r = head(cursor_, kShorts, i)) return r;
  id = i;
  for (int k = 0; k < 3; ++k) v[k] = int16_t(get_le16(buf_ + cursor_ + 4 + 2 * k));
  return ok;
}

int packet::getBytes(int& id, int& n, uint8_t* out, int capacity) const {
  // The count is tested ahead of head, so one too large for the caller gives bad_length even where
  // the record is also cut short.
  if (cursor_ + 6 <= byteCount_ && get_le16(buf_ + cursor_) == kBytes) {
    const int count = int16_t(get_le16(buf_ + cursor_ + 4));
    if (count < 0 || count > capacity) return bad_length;
  }
  int i;
  if (int r = head(cursor_, kBytes, i)) return r;
  id = i;
  n = int16_t(get_le16(buf_ + cursor_ + 4));
  if (n) std::memcpy(out, buf_ + cursor_ + 6, size_t(n));
  return ok;
}

int packet::rewind() {
  cursor_ = kHeader;
  index_ = 0;
  return ok;
}

int packet::check(int& type) const {
  // Only a shortfall is an error: each byte record holds one byte more than its words count, so
  // byteCount_ may exceed lengthBytes.
  if (byteCount_ < lengthBytes()) return bad_length;
  if (recordCount() <= index_) return end;
  if (cursor_ >= byteCount_) return overflow;
  if (cursor_ + 2 > byteCount_) return overflow;
  type = get_le16(buf_ + cursor_);
  switch (type) {
    case kPose: case kShort: case kVector: case kFloat: case kLong: case kShorts: case kBytes: break;
    default: return bad_type;
  }
  // A record whose extent runs past the bytes in use is not read.
  if (cursor_ + 6 <= byteCount_ && type == kBytes && int16_t(get_le16(buf_ + cursor_ + 4)) < 0) return bad_length;
  const int size = record_size(cursor_);
  if (size == 0 || cursor_ + size > byteCount_) return overflow;
  return ok;
}

int packet::first(int& type) {
  rewind();
  return check(type);
}

int packet::next(int& type) {
  const int size = record_size(cursor_);
  if (size && cursor_ + size <= byteCount_) cursor_ += size;
  // The index rises even when the cursor cannot pass a bad record, so a caller that goes on after
  // such an error still reaches end once the count is used up.
  ++index_;
  return check(type);
}

const char* packet::errorText(int code) {
  switch (code) {
    case ok:
    case end: return "";
    case bad_float: return "PACKET ERROR: Bad float number format";
    case bad_type: return "PACKET ERROR: Illegal type identifier";
    case overflow: return "PACKET ERROR: Overflow";
    case bad_length: return "PACKET ERROR: Bad packet length field";
    default: return "PACKET ERROR: Unknown error";
  }
}
