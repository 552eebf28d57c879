// Reading an object announcement.
#include "race/net/announcement.h"

#include <cstring>

namespace {

void read_name(const uint8_t* field, char (&out)[kAnnouncementNameSize + 1]) {
  // A name that fills all 24 bytes has no zero in its field; the extra byte of out ends it.
  size_t n = 0;
  while (n < kAnnouncementNameSize && field[n]) ++n;
  std::memcpy(out, field, n);
  out[n] = 0;
}

int32_t read_i32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return int32_t(v);
}

}  // namespace

bool parse_announcement(const uint8_t* data, size_t length, Announcement& out) {
  if (!data || length < kAnnouncementMinimum) return false;
  Announcement a;
  read_name(data + 0, a.className);
  read_name(data + 24, a.nodeName);
  read_name(data + 48, a.ownName);
  float m[12];
  // Bytes 72 to 119, copied because the record may be unaligned, and taken in the machine's own
  // byte order.
  std::memcpy(m, data + 72, sizeof m);
  for (int r = 0; r < 4; ++r) a.placement.row[r] = T_Vector(m[r * 3], m[r * 3 + 1], m[r * 3 + 2]);
  a.parameters[0] = read_i32(data + 130);
  a.parameters[1] = read_i32(data + 140);
  a.parameters[2] = read_i32(data + 150);
  // Ends at byte 164, the minimum length checked above, so no read passes the record.
  a.baseId = read_i32(data + 160);
  out = a;
  return true;
}
