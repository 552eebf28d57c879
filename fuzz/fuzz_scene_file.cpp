// Fuzzes the scene-file reader with a small current vertex array, as an object would provide.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run([&] {
        std::vector<vrVert> vertices(8);
        for (size_t i = 0; i < vertices.size(); ++i) vertices[i].position = T_Vector(float(i), float(i * i), 1.0f);
        sceneLoadState().current = vrVertexArray{vertices.data(), vertices.size()};
        {
            vrModule module("fuzz");
            scene_set_owner(&module);
            ByteReader in(data, size);
            if (module.loadB3d(in)) scene_resolve();
            module.forEachRoot([](vrNode* n) {
                n->updateBounds();
                return 0;
            });
            scene_set_owner(nullptr);
        }
        // Pending references point into the module just destroyed.
        name_registry().purge();
        sceneLoadState().current = vrVertexArray();
    });
    return 0;
}
