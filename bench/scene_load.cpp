// Loading a module: a scene file of a few thousand faces and a packed description with a few textures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "display/device.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "scene/face_geometry.h"
#include "scene/formats/data_file.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/resource_description.h"
#include "tests/scene/file_builder.h"

using namespace fixture;

namespace {

// The scene has 8 * 500 = 4000 faces, while the grid's 32 * 32 cells of two triangles hold 2048,
// so later faces lie on cells already used.
constexpr int kSegments = 8;
constexpr int kFacesPerSegment = 500;
constexpr int kGrid = 33;  // vertices per side of the grid the faces cover

// The inputs of a load: vertices and scene bytes stay in memory, and the resource description lies
// on disk in dir.
struct World {
    std::filesystem::path dir;
    std::vector<vrVert> vertices;
    std::vector<uint8_t> scene;
};

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Built on the first call and shared afterwards, so calling it ahead of the timed loop keeps the
// building out of the measurement. The process id in the folder name keeps simultaneous runs
// apart.
World& world() {
    static World w = [] {
        World made;
        made.dir = std::filesystem::temp_directory_path() / ("haulway_bench_scene_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made.dir);
        made.vertices.resize(kGrid * kGrid);
        for (int i = 0; i < kGrid * kGrid; ++i) {
            made.vertices[size_t(i)].position = T_Vector(float(i % kGrid), float(i / kGrid), 0.0f);
            made.vertices[size_t(i)].u = float(i % kGrid) / 4.0f;
            made.vertices[size_t(i)].v = float(i / kGrid) / 4.0f;
        }
        // Segments of textured triangles under one space node.
        Bytes body;
        block(body, "world", 24);
        space_payload(body, 0, 0, 0, 0, kSegments);
        int face = 0;
        for (int s = 0; s < kSegments; ++s) {
            block(body, "seg" + std::to_string(s), 8);
            segment_payload(body, kFacesPerSegment);
            for (int f = 0; f < kFacesPerSegment; ++f, ++face) {
                // Two consecutive faces share a cell, and the modulo returns to cell 0 at face
                // 2048. Face 67 gives cell 33, x = 1, y = 1 and corners a = 34, b = 35, c = 67, d
                // = 68.
                const uint32_t cell = uint32_t(face / 2) % uint32_t((kGrid - 1) * (kGrid - 1));
                const uint32_t x = cell % (kGrid - 1), y = cell / (kGrid - 1);
                const uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
                // The cell is split along the edge from b to c, and both halves list their corners
                // in the same turning direction.
                if (face & 1) face_record(body, 1, uint32_t(s % 4), {b, d, c});
                else face_record(body, 1, uint32_t(s % 4), {a, b, c});
            }
            body.u32(kClose);
        }
        body.u32(kClose).u32(kEnd);
        made.scene = scene_file({"asphalt", "grass", "concrete", "brick"}, body).data;

        // The description: a palette, four 64 x 64 textures with levels, the materials.
        Bytes res;
        res.str("PALETTEFILES 1").u8(0).str("town.plm").u8(0);
        const Bytes palette = palette_file(256);
        res.u32(uint32_t(palette.size())).raw(palette);
        res.str("TEXTUREFILES 4").u8(0);
        for (int t = 0; t < 4; ++t) {
            std::vector<uint8_t> pixels(64 * 64);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + size_t(t) * 13) & 0xFF);
            Bytes lvmp;
            const int levelPixels = 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1;
            // The chunk's first word counts the four-byte words after it as well, 16 + 1365 =
            // 1381, so it must change with the levels.
            lvmp.u32(uint32_t(16 + levelPixels)).u32(0).u32(32).u32(0).u32(1);
            for (int i = 0; i < levelPixels; ++i) lvmp.u8(uint8_t(i));
            Bytes chunks;
            chunk(chunks, "LVMP", lvmp);
            chunks.tag("ENDR").u32(0);
            const Bytes texture = tga(64, 64, 1, 8, 256, pixels, &chunks);
            res.str("tex" + std::to_string(t) + ".txr").u8(0).u32(uint32_t(texture.size())).raw(texture);
        }
        res.str("MATERIALS 4").u8(0);
        const char* names[4] = {"asphalt", "grass", "concrete", "brick"};
        // Texture numbers count from 1 here but from 0 in the .txr names: grass, m = 1, is written
        // with number 2.
        for (int m = 0; m < 4; ++m) res.str(std::string(names[m]) + " tex " + std::to_string(m + 1)).u8(0);
        write_file(made.dir / "town.res", res);
        return made;
    }();
    return w;
}

void BM_LoadModule(benchmark::State& state) {
    World& w = world();
    select_texture_format(1, 0);
    set_warn_log_name("");
    // Nothing is written under this name: the scene comes from memory, and only town.res is put in
    // the folder.
    const std::string description = (w.dir / "town.b3d").string();
    for (auto _ : state) {
        // The module lives for one pass, so its destruction is timed together with the load.
        vrModule module("town");
        scene_set_owner(&module);
        sceneLoadState().current = vrVertexArray{w.vertices.data(), w.vertices.size()};
        ByteReader in(w.scene.data(), w.scene.size());
        if (!module.loadB3d(in)) state.SkipWithError("the scene file did not load");
        std::string path = description;
        load_resource_description(module, "", path);
        // Cleared while the module still exists, so that the owner is not left pointing at a
        // destroyed one.
        scene_set_owner(nullptr);
        name_registry().resolve();
        benchmark::DoNotOptimize(module.roots);
    }
    state.counters["faces"] = kSegments * kFacesPerSegment;
    // The library multiplies this value by the passes and divides by the time: 4000 faces in 2 ms
    // read as 2 million a second.
    state.counters["faces/s"] =
        benchmark::Counter(double(kSegments * kFacesPerSegment), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadModule)->Unit(benchmark::kMillisecond);

}  // namespace
