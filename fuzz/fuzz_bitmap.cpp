// Fuzzes the bitmap file reader (the title picture).
#include "platform/bitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Bitmap picture;
    std::string error;
    platform::read_bitmap(data, size, picture, error);
    return 0;
}
