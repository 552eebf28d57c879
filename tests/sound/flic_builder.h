// Small FLIC files for the player's tests: chunks, frames and the header, byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace flic_test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline Bytes bytes(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(uint8_t(v));
  return b;
}
inline Bytes words(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) put16(b, uint32_t(v));
  return b;
}
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes chunk(uint16_t type, const Bytes& body) {
  Bytes b;
  put32(b, uint32_t(6 + body.size()));
  put16(b, type);
  return b + body;
}

inline Bytes frame(const std::vector<Bytes>& chunks) {
  Bytes body;
  for (const Bytes& c : chunks) body = body + c;
  Bytes b;
  put32(b, uint32_t(16 + body.size()));
  put16(b, 0xF1FA);
  put16(b, uint32_t(chunks.size()));
  b.resize(b.size() + 8, 0);
  return b + body;
}

// A whole file: the 128-byte header, then the frames back to back from byte 128.
inline Bytes file(uint16_t magic, int width, int height, const std::vector<Bytes>& frames, uint32_t frame1 = 128) {
  Bytes h(128, 0);
  Bytes body;
  for (const Bytes& f : frames) body = body + f;
  auto at16 = [&](size_t o, uint32_t v) {
    h[o] = uint8_t(v);
    h[o + 1] = uint8_t(v >> 8);
  };
  auto at32 = [&](size_t o, uint32_t v) {
    at16(o, v & 0xFFFF);
    at16(o + 2, v >> 16);
  };
  at32(0, uint32_t(128 + body.size()));
  at16(4, magic);
  at16(6, uint32_t(frames.size()));
  at16(8, uint32_t(width));
  at16(10, uint32_t(height));
  at16(12, 8);
  at32(80, frame1);
  return h + body;
}

// A BYTE_RUN chunk that stores the rows literally (each row one copy packet).
inline Bytes literal_rows(int width, const Bytes& pixels) {
  Bytes body;
  for (size_t y = 0; y * size_t(width) < pixels.size(); ++y) {
    body.push_back(1);
    body.push_back(uint8_t(-width));
    body.insert(body.end(), pixels.begin() + long(y) * width, pixels.begin() + long(y + 1) * width);
  }
  return chunk(15, body);
}

}  // namespace flic_test
