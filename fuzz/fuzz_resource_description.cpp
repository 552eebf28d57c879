// Fuzzes the resource-description parser in its packed and text forms.
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        fuzz::select_format(data[0] >> 2);
        const int form = (data[0] & 1) ? 2 : 1;
        {
            vrModule module("fuzz");
            module.materialCount = 3;
            module.materials = std::make_unique<ibMaterial[]>(3);
            std::snprintf(module.materials[0].name, 32, "road");
            std::snprintf(module.materials[1].name, 32, "wall");
            std::snprintf(module.materials[2].name, 32, "road");
            std::vector<uint8_t> bytes(data + 1, data + size);
            module.resources = std::make_unique<ResourceFile>();
            module.resources->adopt(bytes);
            ByteReader in = form == 2 ? module.resources->reader() : ByteReader(bytes.data(), bytes.size());
            scene_set_owner(&module);
            // Names in the text form are looked for in an empty folder.
            module.loadResources("fuzz_data_absent/", in, form, "fuzz.res");
            scene_set_owner(nullptr);
        }
        name_registry().purge();
    });
    return 0;
}
