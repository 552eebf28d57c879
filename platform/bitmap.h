// Bitmap files (device-independent bitmaps): the program's own pictures, such as the title, read
// from the world's folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A picture of 0x00RRGGBB pixels, top row first.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

// Decodes an uncompressed bitmap file: 8 bits per pixel with its colour table, or 24 or 32 bits
// per pixel; rows bottom-up or top-down; each side 1 to max_frame_side. False with `error` set
// for anything else and for a file that ends before its pixels do.
bool read_bitmap(const uint8_t* data, size_t size, Bitmap& out, std::string& error);

// Reads a bitmap file by the game's name; false with `error` set when it is missing or damaged.
bool load_bitmap(const char* name, Bitmap& out, std::string& error);

}  // namespace platform
