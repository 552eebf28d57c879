// Fuzzes the resource-description parser in its three forms: text, packed (read into memory) and
// packed as the game finds it first, the mapped ".rmp" file beside the scene's. The first byte picks
// the form (bit 0 packed, bit 1 mapped) and the texture pixel size (bits 2-3).
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/resource_description.h"

namespace {
// The module the description is read for stays the owner of what it names until it goes, however
// the reading ends.
struct Owned {
    explicit Owned(vrModule* m) { scene_set_owner(m); }
    ~Owned() { scene_set_owner(nullptr); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::run([&] {
        fuzz::select_format(data[0] >> 2);
        const bool mapped = data[0] & 2;
        const int form = (data[0] & 1) ? 2 : 1;
        {
            vrModule module("fuzz");
            module.materialCount = 3;
            module.materials = std::make_unique<ibMaterial[]>(3);
            std::snprintf(module.materials[0].name, 32, "road");
            std::snprintf(module.materials[1].name, 32, "wall");
            std::snprintf(module.materials[2].name, 32, "road");
            Owned owner(&module);
            // Names in the text form are looked for in an empty folder.
            if (mapped) {
                fuzz::put_file("fuzz.rmp", data + 1, size - 1);
                std::string path = "fuzz.res";
                load_resource_description(module, "fuzz_data_absent/", path);
            } else {
                std::vector<uint8_t> bytes(data + 1, data + size);
                module.resources = std::make_unique<ResourceFile>();
                module.resources->adopt(bytes);
                ByteReader in = form == 2 ? module.resources->reader() : ByteReader(bytes.data(), bytes.size());
                module.loadResources("fuzz_data_absent/", in, form, "fuzz.res");
            }
        }
        name_registry().purge();
    });
    return 0;
}
