// The default world: writing it whole, and the game's loading of each route it writes and of the
// town (scene file, resource description and overlays, names resolved) in both texture formats.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/generated_world.h"
#include "display/device.h"
#include "engine/name_registry.h"
#include "scene/module_loading.h"
#include "scene/names.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/worldgen.h"

namespace fs = std::filesystem;

namespace {

void Generate(benchmark::State& state) {
    const fs::path folder = bench_folder("worldgen");
    for (auto _ : state) worldgen::generate_world(folder);
    fs::remove_all(folder);
}
BENCHMARK(Generate)->Unit(benchmark::kMillisecond);

void RouteLoad(benchmark::State& state) {
    // The world written once for the loading benchmarks, removed when the run ends.
    static const GeneratedWorld world("routes");
    // The places by their number in the world's table; one past the last is the town.
    const size_t number = static_cast<size_t>(state.range(0));
    const worldgen::Place& place = number < worldgen::places().size() ? worldgen::places()[number] : worldgen::town_place();
    const bool other = state.range(1) != 0;
    const fs::path home = fs::current_path();
    fs::current_path(world.folder());
    select_texture_format(other ? 2 : 1, 0);
    const std::string folder = place.plan().folder + "\\";
    const std::string scene = std::string(place.scene) + (other ? "2" : "");
    for (auto _ : state) {
        ModuleList modules;
        ModuleLoadOptions options;
        load_b3d(modules, folder.c_str(), (scene + ".b3d").c_str(), (scene + ".res").c_str(), options);
        if (const char* unresolved = scene_resolve()) state.SkipWithError(unresolved);
        modules.clear();
        scene_set_owner(nullptr);
        name_registry().purge();
    }
    select_texture_format(1, 0);
    fs::current_path(home);
    state.SetLabel(scene);
}

void EveryRoute(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i <= worldgen::places().size(); ++i)
        for (int other : {0, 1}) b->Args({static_cast<long>(i), other});
}
BENCHMARK(RouteLoad)->Apply(EveryRoute)->Unit(benchmark::kMillisecond);

}  // namespace
