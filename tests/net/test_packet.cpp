// The packet buffer: its records byte for byte, the walk over them, and received bytes that lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "net/packet.h"

namespace {

// Copies just the bytes counted as written, so comparing two packets this way says nothing about
// what lies past byteCount() in their buffers.
std::vector<uint8_t> used(const packet& p) { return {p.data(), p.data() + p.byteCount()}; }

// The four bytes are the header alone, a length word and a record count. With a count of zero the
// walk starts with end, not with an error.
TEST(Packet, EmptyPacketEndsAtOnce) {
  packet p;
  EXPECT_EQ(p.byteCount(), 4);
  EXPECT_EQ(p.lengthBytes(), 4);
  EXPECT_EQ(p.recordCount(), 0);
  int type = -1;
  EXPECT_EQ(p.first(type), packet::end);
}

TEST(Packet, LongRecordBytes) {
  packet p;
  ASSERT_TRUE(p.putLong(902, 5));
  // Numbers are little-endian. The length word 4 counts the 16-bit words after the header, here 8
  // bytes. Then come the record count 1, the type word 0x402D, the identifier 902 = 0x0386 and the
  // four bytes of the value.
  EXPECT_EQ(used(p), (std::vector<uint8_t>{0x04, 0x00, 0x01, 0x00, 0x2D, 0x40, 0x86, 0x03, 0x05, 0x00, 0x00, 0x00}));
}

TEST(Packet, EveryRecordTypeByteForByte) {
  packet p;
  const float pose[6] = {1, 2, 3, 4, 5, 6};
  float matrix[12];
  for (int i = 0; i < 12; ++i) matrix[i] = float(i) + 0.5f;
  ASSERT_TRUE(p.putPose(7, pose, 1));
  ASSERT_TRUE(p.putMatrix(8, matrix, 0));
  ASSERT_TRUE(p.putShort(9, -2));
  ASSERT_TRUE(p.putVector(10, 1.0, -1.0, 0.1));
  ASSERT_TRUE(p.putFloat(11, 2.5));
  ASSERT_TRUE(p.putShorts(12, 1, -1, 300));
  // Sizes 32 + 56 + 6 + 16 + 8 + 10; length words 16 + 28 + 3 + 8 + 4 + 5.
  EXPECT_EQ(p.byteCount(), 4 + 128);
  EXPECT_EQ(p.lengthBytes(), 4 + 2 * 64);
  EXPECT_EQ(p.recordCount(), 6);
  const uint8_t* d = p.data();
  EXPECT_EQ(d[4], 0x07);
  EXPECT_EQ(d[5], 0x40);
  EXPECT_EQ(d[8], 2);  // flag argument set: bit 1
  EXPECT_EQ(d[10], 0);  // the word after the flags stays as the fresh buffer had it
  float f;
  // The pose record starts right after the header, and its floats start 8 bytes in, after type,
  // identifier, flags and the untouched word.
  std::memcpy(&f, d + 4 + 8, 4);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(d[36 + 4], 1);  // long form: bit 0
  // The matrix record starts at 4 + 32 = 36, and its twelfth float lies 8 + 11 x 4 bytes into it.
  std::memcpy(&f, d + 36 + 8 + 44, 4);
  EXPECT_EQ(f, 11.5f);

  int type = 0, id = 0, flags = 0;
  // Room for twelve floats, because getPose reads both forms: the pose fills six, the matrix all
  // twelve.
  float v[12] = {};
  ASSERT_EQ(p.first(type), packet::ok);
  ASSERT_EQ(p.getPose(id, flags, v), packet::ok);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(flags, 2);
  EXPECT_EQ(v[5], 6.0f);
  ASSERT_EQ(p.next(type), packet::ok);
  ASSERT_EQ(p.getPose(id, flags, v), packet::ok);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(v[11], 11.5f);
  ASSERT_EQ(p.next(type), packet::ok);
  int s = 0;
  ASSERT_EQ(p.getShort(id, s), packet::ok);
  EXPECT_EQ(s, -2);
  ASSERT_EQ(p.next(type), packet::ok);
  float vec[3];
  ASSERT_EQ(p.getVector(id, vec), packet::ok);
  EXPECT_EQ(vec[2], 0.1f);
  ASSERT_EQ(p.next(type), packet::ok);
  ASSERT_EQ(p.getFloat(id, f), packet::ok);
  EXPECT_EQ(f, 2.5f);
  ASSERT_EQ(p.next(type), packet::ok);
  int three[3];
  ASSERT_EQ(p.getShorts(id, three), packet::ok);
  EXPECT_EQ(three[1], -1);
  EXPECT_EQ(three[2], 300);
  EXPECT_EQ(p.next(type), packet::end);
}

// A byte record takes 7 bytes plus its data rounded up to an even count: 5 bytes give 7 + 6 = 13.
// The length word drops the odd byte, 13 / 2 = 6, so lengthBytes() ends one short of byteCount().
TEST(Packet, ByteRecordSizesAndLengthWords) {
  struct Case {
    int n, size, words;
  } cases[] = {{0, 7, 3}, {3, 11, 5}, {4, 11, 5}, {5, 13, 6}};
  for (const Case& c : cases) {
    packet p;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(p.putBytes(1, bytes, c.n));
    EXPECT_EQ(p.byteCount(), 4 + c.size) << c.n;
    EXPECT_EQ(p.lengthBytes(), 4 + 2 * c.words) << c.n;
  }
}

// The walk has to step by the record's true size of 11 bytes. The five length words describe only
// 10, and stepping by those would land on byte 14, one before the next record.
TEST(Packet, RecordAfterAByteRecordStartsOddAndIsReached) {
  packet p;
  const uint8_t bytes[3] = {9, 8, 7};
  ASSERT_TRUE(p.putBytes(3, bytes, 3));
  ASSERT_TRUE(p.putLong(-1, 70000));
  EXPECT_EQ(p.data()[15], 0x2D);  // the long record at offset 4 + 11
  int type = 0, id = 0, n = 0;
  uint8_t out[8] = {};
  ASSERT_EQ(p.first(type), packet::ok);
  ASSERT_EQ(p.getBytes(id, n, out, sizeof out), packet::ok);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(out[2], 7);
  ASSERT_EQ(p.next(type), packet::ok);
  EXPECT_EQ(type, packet::kLong);
  int32_t value = 0;
  ASSERT_EQ(p.getLong(id, value), packet::ok);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(value, 70000);
}

TEST(Packet, IdentifiersAreSixteenBitsSigned) {
  packet p;
  p.putLong(40000, 1);
  int type, id = 0;
  int32_t v;
  p.first(type);
  p.getLong(id, v);
  // 40000 is 0x9C40, whose top bit is set, so it reads back as -25536.
  EXPECT_EQ(id, 40000 - 65536);
}

TEST(Packet, ReaderOfAnotherTypeLeavesItsOutputs) {
  packet p;
  p.putShort(5, 3);
  int type, id = 77;
  float f = 9.0f;
  p.first(type);
  // The type is checked before an output is written, so a caller's defaults survive a mismatch.
  EXPECT_EQ(p.getFloat(id, f), packet::bad_type);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(f, 9.0f);
}

TEST(Packet, ReceivedBytesThatLie) {
  packet good;
  good.putLong(1, 1);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  good.putBytes(2, bytes, 6);
  good.putLong(3, 3);
  // Layout used by the cases below: header at 0, long record at 4, byte record of 13 bytes at 12,
  // long record at 25, end at 33. The length word holds 4 + 6 + 4 = 14.
  const std::vector<uint8_t> whole = used(good);

  auto walk = [](const std::vector<uint8_t>& b, int& records) {
    packet p;
    p.setData(b.data(), b.size());
    int type = 0, r = p.first(type);
    records = 0;
    while (r == packet::ok) ++records, r = p.next(type);
    return r;
  };
  int records = 0;
  EXPECT_EQ(walk(whole, records), packet::end);
  EXPECT_EQ(records, 3);

  // The length word declares more than arrived.
  std::vector<uint8_t> b = whole;
  // Raises the word from 14 to 200, so 4 + 400 bytes are declared where 33 arrived.
  b[0] = 200;
  EXPECT_EQ(walk(b, records), packet::bad_length);
  // A record of an unknown type in the middle: the walk stops at it.
  b = whole;
  b[12] = 0x00;
  EXPECT_EQ(walk(b, records), packet::bad_type);
  EXPECT_EQ(records, 1);
  // A byte record whose count runs past the bytes received: not read.
  b = whole;
  // The low byte of the count: 6 becomes 240.
  b[12 + 4] = 0xF0;
  EXPECT_EQ(walk(b, records), packet::overflow);
  EXPECT_EQ(records, 1);
  // A negative count.
  b = whole;
  // The high byte of the count: 0x8006 is negative as a signed 16-bit number, and is told apart
  // from a count that is merely too large.
  b[12 + 5] = 0x80;
  EXPECT_EQ(walk(b, records), packet::bad_length);
  // More records counted than sent: the walk stops where the bytes end.
  b = whole;
  b[2] = 9;
  EXPECT_EQ(walk(b, records), packet::overflow);
  EXPECT_EQ(records, 3);
  // A record cut by the end of the bytes.
  b.assign(whole.begin(), whole.end() - 2);
  // Left at 14, the length word would declare 32 bytes against the 31 that remain and be refused
  // first. Zero lets the walk reach the last record, which has six of its eight bytes.
  b[0] = 0;
  EXPECT_EQ(walk(b, records), packet::overflow);
}

TEST(Packet, GetBytesRefusesCountsPastTheCallersBuffer) {
  packet p;
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  p.putBytes(2, bytes, 6);
  int type, id = 0, n = -9;
  uint8_t out[4] = {};
  p.first(type);
  // Six bytes are held and four fit: the call refuses outright and does not copy a shortened part.
  EXPECT_EQ(p.getBytes(id, n, out, 4), packet::bad_length);
  EXPECT_EQ(n, -9);
  EXPECT_EQ(out[0], 0);
}

TEST(Packet, AFullPacketRefusesTheNextRecordUnchanged) {
  packet p;
  std::vector<uint8_t> block(4000, 0xAB);
  ASSERT_TRUE(p.putBytes(1, block.data(), int(block.size())));
  const uint16_t count = p.byteCount();
  const std::vector<uint8_t> before = used(p);
  std::vector<uint8_t> more(100, 1);
  // The packet holds 4 + 7 + 4000 = 4011 bytes, and this record would need 107 more.
  EXPECT_FALSE(p.putBytes(2, more.data(), int(more.size())));
  EXPECT_EQ(p.byteCount(), count);
  EXPECT_EQ(used(p), before);
  // What still fits goes in, up to the last byte.
  std::vector<uint8_t> rest(size_t(packet::kSize - count - 7), 2);
  // The data is what remains after the 7 bytes of overhead. It fills the buffer exactly only
  // because that remainder is even and needs no padding.
  EXPECT_TRUE(p.putBytes(3, rest.data(), int(rest.size())));
  EXPECT_EQ(p.byteCount(), packet::kSize);
  EXPECT_FALSE(p.putLong(4, 1));
}

TEST(Packet, SetDataKeepsAtMostAWholeBuffer) {
  std::vector<uint8_t> big(5000, 0);
  // The low byte of the header's record count, which receivedCount() reads back.
  big[2] = 1;
  packet p;
  p.setData(big.data(), big.size());
  EXPECT_EQ(p.byteCount(), packet::kSize);
  EXPECT_EQ(p.receivedCount(), 1);
}

TEST(Packet, ErrorTexts) {
  EXPECT_STREQ(packet::errorText(4), "PACKET ERROR: Overflow");
  EXPECT_STREQ(packet::errorText(5), "PACKET ERROR: Bad packet length field");
  EXPECT_STREQ(packet::errorText(9), "PACKET ERROR: Unknown error");
}

}  // namespace
