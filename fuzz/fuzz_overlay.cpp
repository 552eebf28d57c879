// Fuzzes the overlay description reader (clusters, overlays and rooms) on a module with no pictures
// or masks, in both modes (mode 1 also allocates the roots' memory blocks).
#include <cstdio>

#include "fuzz/fuzz_common.h"
#include "scene/module.h"
#include "scene/overlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        fuzz::put_file("fuzz.ovl", data + 1, size - 1);
        vrModule module("fuzz");
        OverlaySystem system(&module);
        overlay_read(system, "fuzz.ovl", &module, data[0] & 1);
    });
    name_registry().purge();
    return 0;
}
