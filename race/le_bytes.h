// Little-endian numbers in byte records (profile slots, roster and race records), unaligned.
#pragma once

#include <cstdint>
#include <cstring>

inline void put_le32(uint8_t* at, uint32_t u) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(u >> (8 * i));
}

inline uint32_t get_le32(const uint8_t* at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(at[i]) << (8 * i);
  return u;
}

inline void put_le_float(uint8_t* at, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put_le32(at, u);
}

inline float get_le_float(const uint8_t* at) {
  const uint32_t u = get_le32(at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
