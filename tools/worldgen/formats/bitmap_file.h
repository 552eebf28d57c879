// Bitmap files (device-independent bitmaps) as the game reads its title picture.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/picture.h"

namespace worldgen {

// An uncompressed 24-bit bitmap file, rows bottom-up, each padded to four bytes.
std::vector<uint8_t> bitmap_file(const Picture& picture);

}  // namespace worldgen
