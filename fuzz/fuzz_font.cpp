// Fuzzes the font readers: packed glyph files and glyph sheets.
#include "fuzz/fuzz_support.h"
#include "scene/formats/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        fuzz::select_format(data[0] >> 1);
        ByteReader in(data + 1, size - 1);
        auto font = (data[0] & 1) ? font_read_sheet(in) : font_read_glyphs(in);
    });
    return 0;
}
