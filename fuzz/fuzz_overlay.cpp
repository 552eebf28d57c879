// Fuzzes the overlay description reader (clusters, overlays and rooms) on a module with no pictures
// or masks, in both modes (mode 1 also allocates the roots' memory blocks).
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "scene/module.h"
#include "scene/overlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        if (FILE* f = std::fopen("fuzz.ovl", "wb")) {
            std::fwrite(data + 1, 1, size - 1, f);
            std::fclose(f);
        }
        vrModule module("fuzz");
        OverlaySystem system(&module);
        overlay_read(system, "fuzz.ovl", &module, data[0] & 1);
    });
    name_registry().purge();
    return 0;
}
