// Fuzzes the scene-file reader with a small current vertex array, as an object would provide, and
// the preparation of the module's device geometry.
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/contact_operations.h"
#include "collision/contact_queries.h"
#include "fuzz/fuzz_support.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/module_loading.h"
#include "scene/names.h"

namespace {
// Segments and spheres through a room, across its doors and into its named trees.
void query_room(vrNode* room) {
    const T_Vector c = room->sphere.centre;
    const float r = std::isfinite(room->sphere.radius) ? room->sphere.radius : 1.0f;
    const T_Vector moves[][2] = {{c + T_Vector(0, 0, r), c - T_Vector(0, 0, r)},
                                 {c - T_Vector(r, 0.3f, 0), c + T_Vector(r, -0.3f, 0.1f)},
                                 {c, c}};
    for (const auto& m : moves) {
        vrCollision record;
        WalkTreeForContact(room, m[0], m[1], record);
        WalkTreeForContact1(room, m[0], m[1], record);
        WalkTreeForContact4(room, m[0], m[1], record, 0.5f);
        fuzz::survives([&] { RoadSegmentContactPlain(room, m[0], m[1], record); });
        fuzz::survives([&] { ObjSphereContact(0, room, 0.5f, m[0], m[1], record); });
    }
}
}  // namespace

// Whole scenes are larger than libFuzzer's first guess at an input's length (the largest seed): inputs
// may grow to 512 KB, past the seed of a generated world part (some 370 KB), unless the command
// line says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args(*argv, *argv + *argc);
    for (char* a : args)
        if (std::strncmp(a, "-max_len=", 9) == 0) return 0;
    static char maxLen[] = "-max_len=524288";
    args.insert(args.begin() + 1, maxLen);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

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
            module.forEachRoom([](vrNode* room) {
                query_room(room);
                return 0;
            });
            // What a hardware device would draw the module from, lit by it or not.
            ModuleLoadOptions options;
            options.direct3d = true;
            options.deviceLighting = size != 0 && (data[size - 1] & 1);
            prepare_device_geometry(module, options);
            scene_set_owner(nullptr);
        }
        // Pending references point into the module just destroyed.
        name_registry().purge();
        sceneLoadState().current = vrVertexArray();
    });
    return 0;
}
