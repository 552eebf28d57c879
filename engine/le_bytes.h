// Little-endian numbers in byte records (packets, recordings, messages, profile slots), unaligned.
#pragma once

#include <cstdint>
#include <cstring>

inline void put_le16(uint8_t* at, uint16_t u) {
  at[0] = uint8_t(u);
  at[1] = uint8_t(u >> 8);
}

inline uint16_t get_le16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

inline void put_le32(uint8_t* at, uint32_t u) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(u >> (8 * i));
}

inline uint32_t get_le32(const uint8_t* at) {
  uint32_t u = 0;
  // Widening each byte before the shift matters: a byte of 0x80 or more, left as a promoted int,
  // would reach the sign bit when shifted by 24.
  for (int i = 0; i < 4; ++i) u |= uint32_t(at[i]) << (8 * i);
  return u;
}

inline void put_le_float(uint8_t* at, float f) {
  uint32_t u;
  // Copying the bits avoids an aliasing cast; 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
  std::memcpy(&u, &f, 4);
  put_le32(at, u);
}

inline float get_le_float(const uint8_t* at) {
  const uint32_t u = get_le32(at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
