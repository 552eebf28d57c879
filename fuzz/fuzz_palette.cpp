// Fuzzes the palette reader: its chunks under every texture format, then the tables matched to the 32-bit one.
#include <memory>

#include "display/device.h"
#include "fuzz/fuzz_common.h"
#include "scene/formats/readers.h"

namespace {

// Every level below a kind's count has its table, and none past it.
template <typename Table>
void check_kind(int count, Table table) {
    FUZZ_EXPECT(count >= 0);
    for (int level = 0; level < count; ++level) FUZZ_EXPECT(table(level) != nullptr);
    FUZZ_EXPECT(table(count) == nullptr);
}

void check(const ibPalette& p) {
    FUZZ_EXPECT(p.blendSources >= 0 && p.blendSources <= 256);
    check_kind(p.opacityCount, [&](int level) { return p.opacity_table(level); });
    check_kind(p.fogCount, [&](int level) { return p.fog_table(level); });
    check_kind(p.intensityCount, [&](int level) { return p.intensity_level(level); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        fuzz::select_format(data[0]);
        ByteReader in(data + 1, size - 1);
        PaletteTablesRead read;
        const std::unique_ptr<ibPalette> palette = palette_read_chunks(in, read);
        if (!palette) return;
        check(*palette);
        // Matching builds what the file lacks from its colours: for 8- and 16-bit tables that is milliseconds
        // of work whose size no byte of the input sets (the tests cover it), for 32-bit tables little.
        if (texture_format() < 3) return;
        palette_match_tables(*palette, read);
        check(*palette);
        FUZZ_EXPECT(palette->tableFormat == 4 && palette->fogCount >= 8 && palette->fogCount <= 32 &&
                    palette->intensityCount == 8);
    });
    return 0;
}
