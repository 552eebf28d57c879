// Fuzzes the mask reader: whole masks and headers over a mapped view.
#include "fuzz/fuzz_support.h"
#include "scene/formats/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        select_texture_format((data[0] & 1) ? 2 : 1, 0);
        ByteReader in(data + 1, size - 1);
        auto mask = mask_read(in, size - 1);
        ibMask header("fuzz.msk");
        ByteReader again(data + 1, size - 1);
        mask_read_header(header, again, size - 1, data + 1);
    });
    return 0;
}
