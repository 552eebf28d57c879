// A screenshot (TGA) read back into RGB, with the colour tests the pictures of the route use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int bits = 0;  // bits per pixel as stored
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  bool read(const std::string& bytes) {
    if (bytes.size() < 18) return false;
    auto u8 = [&](size_t i) { return uint8_t(bytes[i]); };
    auto u16 = [&](size_t i) { return int(u8(i)) | int(u8(i + 1)) << 8; };
    const int idLength = u8(0), mapType = u8(1), type = u8(2);
    const int mapLength = u16(5), mapBits = u8(7);
    width = u16(12);
    height = u16(14);
    bits = u8(16);
    const bool topDown = u8(17) & 0x20;
    size_t at = 18 + size_t(idLength);
    std::vector<uint8_t> map;
    if (mapType == 1) {
      map.assign(bytes.begin() + long(at), bytes.begin() + long(at + size_t(mapLength) * size_t(mapBits / 8)));
      at += map.size();
    }
    const int bpp = bits / 8;
    if (bytes.size() < at + size_t(width) * size_t(height) * size_t(bpp)) return false;
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
      const int row = topDown ? y : height - 1 - y;
      for (int x = 0; x < width; ++x) {
        const size_t src = at + (size_t(y) * size_t(width) + size_t(x)) * size_t(bpp);
        uint8_t* out = &rgb[(size_t(row) * size_t(width) + size_t(x)) * 3];
        if (type == 1) {
          const size_t i = size_t(u8(src)) * 3;
          out[0] = map[i + 2], out[1] = map[i + 1], out[2] = map[i];
        } else if (bpp == 2) {
          const int p = u16(src);
          out[0] = uint8_t((p >> 10 & 31) << 3), out[1] = uint8_t((p >> 5 & 31) << 3), out[2] = uint8_t((p & 31) << 3);
        } else {
          out[0] = u8(src + 2), out[1] = u8(src + 1), out[2] = u8(src);
        }
      }
    }
    return true;
  }
  // Share of the pixels in the rectangle (fractions of the picture) that pass the test.
  template <class Test>
  double share(double x0, double y0, double x1, double y1, Test test) const {
    int hits = 0, total = 0;
    for (int y = int(y0 * height); y < int(y1 * height); ++y)
      for (int x = int(x0 * width); x < int(x1 * width); ++x) {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        hits += test(int(p[0]), int(p[1]), int(p[2])) ? 1 : 0;
        ++total;
      }
    return total ? double(hits) / total : 0.0;
  }
};

// Asphalt: a grey without a colour cast, neither black nor white.
inline bool road_coloured(int r, int g, int b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return hi - lo < 24 && hi > 20 && hi < 200;
}
// Sky: blue ahead of red, or the near-white of clouds.
inline bool sky_coloured(int r, int g, int b) { return (b > r + 25 && b >= g) || (r > 170 && g > 170 && b > 170); }
