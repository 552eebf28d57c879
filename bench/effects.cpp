// The world effects' costs: stepping a thousand live exhaust clouds (eight trucks at 50 frames/s),
// drawing layered clouds, building one near tree and a view of a hundred trees.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/mask.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/application.h"
#include "scene/module.h"
#include "scene/node_group.h"
#include "scene/node_room.h"
#include "world/effects/particles.h"
#include "world/trees/tree_generator.h"
#include "world/trees/tree_geometry.h"

namespace {

// A scene of one room with 64 small solid masks for the sprite clouds.
struct CloudScene {
    CloudScene() {
        module.viewers.push_back(std::make_unique<vrViewer>());
        module.viewers[0]->room = &room;
        // Widths run from 1 to 16 four times over. Each of a mask's w rows is a length byte w and
        // w pixels of value 9, so the data takes w * (w + 1) bytes: 272 for w = 16.
        for (int i = 0; i < 64; ++i) {
            const int w = i % 16 + 1;
            // When the outer vector grows, the inner vectors are moved and their buffers stay put,
            // so addresses already handed to earlier masks remain valid.
            auto& data = pixels.emplace_back();
            for (int r = 0; r < w; ++r) {
                data.push_back(uint8_t(w));
                data.insert(data.end(), size_t(w), 9);
            }
            auto mask = std::make_unique<ibMask>("puff");
            mask->width = mask->height = w;
            mask->dataSize = int32_t(data.size());
            mask->set_data(data.data(), 1);
            module.masks.push_back(std::move(mask));
        }
        scene.module = &module;
        scene.viewer = module.viewers[0].get();
        // One step of 0.02 s is a frame at 50 frames/s.
        scene.frameLength = 0.02;
    }
    // The tasks go first, while the module and viewer they were made with still exist. The
    // pointers are then cleared because both objects belong to this struct, not to the
    // application, which as the last member is destroyed first.
    ~CloudScene() {
        scene.tasks.clear();
        scene.module = nullptr;
        scene.viewer = nullptr;
    }
    std::vector<std::vector<uint8_t>> pixels;
    vrModule module;
    vrNodeRoom room{"room"};
    vrApplication scene;
};

// Eight trucks' exhaust at 50 frames/s keeps about a thousand clouds alive; their scene's cloud
// ticker steps them all on one request.
constexpr int kClouds = 1000;

void BM_StepClouds(benchmark::State& state) {
    CloudScene s;
    std::vector<_DustCloud*> clouds;
    for (int i = 0; i < kClouds; ++i) {
        // The starting points repeat every 40 clouds, so each of the 40 places holds 25 of them.
        auto* c = new _DustCloud(&s.scene, nullptr, 1e9, 0, 16, 4, 0.5, 2.0, T_Vector(float(i % 40), 10, 1));
        c->velocity = T_Vector(1, 0, 1);
        c->deceleration = 0.001;
        c->post_restart(1);
    }
    // One untimed run first, so that whatever only the first step does stays out of the
    // measurement.
    s.scene.tasks.run();
    for (auto _ : state) s.scene.tasks.run();
}
BENCHMARK(BM_StepClouds);

void BM_DrawCloud(benchmark::State& state) {
    CloudScene s;
    ibSurface surface(640, 480, 1, 0);
    ibPalette palette;
    surface.set_palette(&palette);
    vrRenderContext context(&surface);
    context.setCamera(T_Matrix(), T_Matrix());
    auto* c = new _DustCloud(&s.scene, nullptr, 2.0, 0, 16, 4, 0.5, 2.0, T_Vector(0, 5, 0));
    for (auto _ : state) {
        // The scene's tasks are not run between draws, so the same cloud is rendered again without
        // being stepped.
        context.beginFrame(0);
        benchmark::DoNotOptimize(c->render(0, &context));
    }
    // The palette is declared after the surface and so is destroyed before it; the surface must
    // let go of it here.
    surface.set_palette(nullptr);
}
BENCHMARK(BM_DrawCloud);

void BM_BuildNearTree(benchmark::State& state) {
    TreeVertex vertices[400];
    uint16_t indices[104];
    for (auto _ : state) {
        int count = 0;
        T_Vector skeleton[4] = {T_Vector()};
        // The trunk comes first because it is handed the skeleton points that the crown and the
        // leaf rows read afterwards.
        int n = build_trunk(vertices, skeleton, 2, 0.5f, 10.0f, 0.01f, 0.02f, indices, count);
        n = build_crown_billboard(vertices, skeleton[1], skeleton[3], T_Vector(0, 1, 0));
        // Adds 27 leaf rows with offsets 0 to 2.6 and an alternating last argument; n advances by
        // each row's vertices, so the next is written behind it.
        for (int row = 0; row < 27; ++row) n += add_leaf_tr0(vertices + n, skeleton[2], 0.1f * float(row), 0.2f, 5.0f, row & 1);
        benchmark::DoNotOptimize(vertices[n - 1]);
    }
}
BENCHMARK(BM_BuildNearTree);

void BM_ViewOfHundredTrees(benchmark::State& state) {
    ibSurface surface(640, 480, 1, 0);
    ibPalette palette;
    surface.set_palette(&palette);
    ibMaterial material;
    material.colour = 9;
    vrRenderContext context(&surface);
    context.drawPath = 1;
    context.frameTime = 0.02;
    std::vector<std::unique_ptr<vrNodeFunction>> trees;
    for (int i = 0; i < 100; ++i) {
        auto tree = std::make_unique<vrNodeFunction>("tree");
        // A 10 by 10 grid spaced 12 apart, x from -60 to 48 and y from 10 to 118; tree 37, for
        // example, stands at (24, 46).
        tree->sphere.centre = T_Vector(float(i % 10) * 12.0f - 60.0f, float(i / 10) * 12.0f + 10.0f, 0);
        tree->sphere.radius = 15.0f;
        tree->values.assign(10, 0);
        trees.push_back(std::move(tree));
    }
    T_Matrix view;
    view.row[3] = T_Vector(0, 5, -5);
    context.setCamera(view, T_Matrix());
    for (auto _ : state) {
        context.beginFrame(0);
        context.material = &material;
        for (auto& tree : trees) TreeGenerator(0, &context, tree.get());
    }
    // The trees' materials are kept beyond a single call, so they are dropped while the context,
    // surface and palette still exist.
    forget_tree_materials();
    surface.set_palette(nullptr);
}
BENCHMARK(BM_ViewOfHundredTrees);

}  // namespace
