// Bitmap files: both row orders and pixel sizes decoded, and every damaged header or cut refused.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "platform/bitmap.h"

namespace {

// Builds small bitmap files byte by byte in memory and feeds them to the decoder. One good file is
// made per pixel size, and each refusal case then damages a single thing in a fresh copy. A
// refused file has to give an error text and no pixels.
struct File {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v), u16(v >> 16); }
  // Overwrites four bytes in place, low byte first; the file must already reach at + 4.
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
};

// A 3 x 2 picture: 24-bit bottom-up, or 8-bit top-down with a colour table of four entries.
File bitmap(int bits) {
  File f;
  const uint32_t table = bits == 8 ? 4 * 4 : 0;
  // Rows are padded to a multiple of four bytes: 3 pixels of 3 bytes make 9, stored as 12, and 3
  // single bytes are stored as 4.
  const uint32_t stride = bits == 8 ? 4 : 12;
  // Pixels start after the 14-byte file header, the 40-byte info header and the colour table. Both
  // variants come to 78 bytes: 54 + 24, or 54 + 16 + 8.
  f.u8('B'), f.u8('M'), f.u32(54 + table + stride * 2), f.u32(0), f.u32(54 + table);
  // A negative height marks the rows as stored top first.
  f.u32(40), f.u32(3), f.u32(bits == 8 ? uint32_t(-2) : 2u), f.u16(1), f.u16(uint32_t(bits)), f.u32(0);
  f.u32(0), f.u32(0), f.u32(0), f.u32(bits == 8 ? 4 : 0), f.u32(0);
  if (bits == 8) {
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) f.u8(c), f.u8(c >> 8), f.u8(c >> 16), f.u8(0);
    for (int v : {1, 2, 3, 0, 3, 2, 1, 0}) f.u8(uint32_t(v));  // two rows of 3 pixels and a pad byte
  } else {
    // The bottom row first: blue, green, red pixels (stored B, G, R), then the top row white;
    // each row padded to 12 bytes.
    for (int row = 0; row < 2; ++row) {
      for (int x = 0; x < 3; ++x) {
        // For x = 0, 1, 2 the shift gives 0x0000FF, 0x00FF00 and 0xFF0000.
        const uint32_t c = row ? 0xFFFFFFu : 0x0000FFu << (8 * x);
        f.u8(c), f.u8(c >> 8), f.u8(c >> 16);
      }
      f.u8(0), f.u8(0), f.u8(0);
    }
  }
  return f;
}

}  // namespace

TEST(Bitmap, DecodesBothRowOrdersAndPixelSizes) {
  platform::Bitmap p;
  std::string error;
  File f24 = bitmap(24);
  ASSERT_TRUE(platform::read_bitmap(f24.b.data(), f24.b.size(), p, error)) << error;
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  // The white row is stored last but comes out first, since the result runs from the top row down.
  EXPECT_EQ(p.rgb, (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000}));
  File f8 = bitmap(8);
  ASSERT_TRUE(platform::read_bitmap(f8.b.data(), f8.b.size(), p, error)) << error;
  // Indices 1, 2, 3 and then 3, 2, 1 looked up in the table; the pad byte after each row must not
  // turn into a pixel.
  EXPECT_EQ(p.rgb, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000}));
}

TEST(Bitmap, RefusesDamagedFiles) {
  // Byte offsets used below: 10 pixel offset, 14 info header size, 18 width, 22 height, 28 bits
  // per pixel, 30 compression, 46 number of colours. The cut of one byte removes only padding and
  // is refused all the same. In the last case size - 2 is the final pixel, just before the pad
  // byte, and 4 is one past the highest index, 3.
  const struct {
    const char* name;
    int bits;
    std::function<void(File&)> spoil;
  } cases[] = {
      {"not a bitmap", 24, [](File& f) { f.b[0] = 'X'; }},
      {"cut in the header", 24, [](File& f) { f.b.resize(40); }},
      {"header larger than the file", 24, [](File& f) { f.put32(14, 4000); }},
      {"compressed", 8, [](File& f) { f.put32(30, 1); }},
      {"16 bits", 24, [](File& f) { f.b[28] = 16; }},
      {"no width", 24, [](File& f) { f.put32(18, 0); }},
      {"negative width", 24, [](File& f) { f.put32(18, uint32_t(-3)); }},
      {"height without a positive twin", 24, [](File& f) { f.put32(22, uint32_t(INT_MIN)); }},
      {"wider than a screen", 24, [](File& f) { f.put32(18, 5000); }},
      {"pixels past the end", 24, [](File& f) { f.b.resize(f.b.size() - 1); }},
      {"pixel offset past the end", 24, [](File& f) { f.put32(10, 0xFFFFFFF0u); }},
      {"colour table too long", 8, [](File& f) { f.put32(46, 300); }},
      {"colour past the table", 8, [](File& f) { f.b[f.b.size() - 2] = 4; }},
  };
  for (const auto& c : cases) {
    File f = bitmap(c.bits);
    c.spoil(f);
    // New for each case, so that no pixels or error text carry over from the one before.
    platform::Bitmap p;
    std::string error;
    EXPECT_FALSE(platform::read_bitmap(f.b.data(), f.b.size(), p, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(p.rgb.empty()) << c.name;
  }
}

TEST(Bitmap, AMissingFileIsReportedAsNotFound) {
  platform::Bitmap p;
  std::string error;
  EXPECT_FALSE(platform::load_bitmap("no such picture.bmp", p, error));
  EXPECT_EQ(error, "not found");
}
