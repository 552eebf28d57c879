// Fuzzes the texture reader: the whole read, and the header read against a mapped view.
#include "fuzz/fuzz_support.h"
#include "scene/formats/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        fuzz::select_format(data[0]);
        ByteReader in(data + 1, size - 1);
        auto image = txr_read(in, "fuzz.txr", 0);
        if (data[0] & 4) {
            ibImage mapped("fuzz.txr");
            ByteReader again(data + 1, size - 1);
            txr_read_header(mapped, again, data + 1);
        }
    });
    return 0;
}
