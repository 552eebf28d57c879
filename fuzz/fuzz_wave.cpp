// Fuzzes the wave reader, with the file length claimed by the input's first byte.
#include "fuzz/fuzz_support.h"
#include "scene/formats/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        ByteReader in(data + 1, size - 1);
        // Mostly the true length; sometimes a length that overstates what was read.
        const size_t claimed = (data[0] & 1) ? size - 1 + data[0] : size - 1;
        auto sample = wav_read(in, claimed);
    });
    return 0;
}
