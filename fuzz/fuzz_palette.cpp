// Fuzzes the palette reader with 8-bit and 16-bit table formats.
#include "fuzz/fuzz_support.h"
#include "scene/formats/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        select_texture_format((data[0] & 1) ? 2 : 1, 0);
        ByteReader in(data + 1, size - 1);
        auto palette = palette_read(in);
    });
    return 0;
}
