// Code page 1251: ASCII, Cyrillic letters and the punctuation of 0x80-0xBF.
#include "platform/codepage.h"

namespace platform {
namespace {
// Unicode for the bytes 0x80-0xBF (0 where the code page has no character: 0x98).
constexpr uint16_t high_half[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
}  // namespace

int unicode_to_cp1251(uint32_t cp) {
  if (cp < 0x80) return int(cp);
  // The letters lie in the same order in both sets, so one offset serves: 0x0416 becomes 0xC6.
  if (cp >= 0x0410 && cp <= 0x044F) return int(cp - 0x0410 + 0xC0);
  // The index in the table is the byte less 0x80: 0x20AC stands at index 8 and gives 0x88.
  for (int i = 0; i < 64; ++i)
    if (high_half[i] != 0 && high_half[i] == cp) return 0x80 + i;
  return -1;
}

// `pos` must be inside the text on entry. At least one byte is consumed whatever it holds, so
// loops over a text come to an end.
uint32_t next_utf8(std::string_view s, size_t& pos) {
  unsigned char c = static_cast<unsigned char>(s[pos++]);
  if (c < 0x80) return c;
  // The lead byte tells how many bytes follow; -1 marks a continuation byte with no lead before
  // it.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return 0xFFFD;
  // Keeps the lead's payload bits, 5, 4 or 3 for one, two or three further bytes. For D0 96 that
  // is 0x10, and the loop makes it 0x10 << 6 | 0x16 = 0x0416.
  uint32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The byte that breaks the sequence is not consumed, so the next call decodes it as a start of
    // its own.
    if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
  }
  return cp;
}

std::string utf8_to_cp1251(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    // Malformed input arrives as U+FFFD, which has no byte here, and is dropped like other
    // unmapped characters.
    int b = unicode_to_cp1251(next_utf8(text, pos));
    if (b >= 0) out.push_back(char(b));
  }
  return out;
}

std::string cp1251_to_utf8(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    uint32_t cp = c < 0x80 ? c : c >= 0xC0 ? 0x0410 + (c - 0xC0) : high_half[c - 0x80];
    if (cp == 0) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      // Three bytes are enough: no value in the table, nor U+FFFD, exceeds 0xFFFF.
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    const uint32_t cp = next_utf8(text, pos);
    // next_utf8 also answers U+FFFD for a malformed sequence: only a real U+FFFD spans 3 bytes.
    if (cp == 0xFFFD && pos - at != 3) return false;
    // A four-byte sequence carries 21 bits, up to 0x1FFFFF, so values past Unicode's last code
    // point can get this far.
    if (cp > 0x10FFFF) return false;
  }
  return true;
}

}  // namespace platform
