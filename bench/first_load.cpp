// The first load of a route: from the start of the game's program to its first race frame on the
// circuit and on each route (a new process each time, as a player starts the game), the same inside one process
// (the game application made, the circuit loaded, one frame drawn), and each place's scene loaded
// and its first frame drawn. 640x480 in 8 bits with seven rivals and every effect on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/generated_world.h"
#include "collision/scene_car_world.h"
#include "engine/sys_appl.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "platform/window.h"
#include "race/game_appl.h"
#include "race/race_scene.h"
#include "scene/scene_appl.h"
#include "tools/worldgen/routes/places.h"
#include "world/race_world_install.h"

namespace fs = std::filesystem;

namespace {

const GeneratedWorld& world() {
  static const GeneratedWorld generated("first_load",
                                        {{"xres", "640"}, {"yres", "480"}, {"cres", "1"}, {"sound", "off"}});
  static const bool keyed = (generated.set_section_keys("EFFECTS", {{"aicar", "7"}, {"eff", "1023"}}), true);
  (void)keyed;
  return generated;
}

double children_cpu_ms() { return platform::children_cpu_seconds() * 1e3; }

// The game's program started headless straight into a route's race (HAULWAY_START=race or
// race:<route>), ended after its first frame: what a player waits for, the program's own start (its
// libraries) included. "cpu_ms" is the processor time the program took, which a loaded machine
// changes less than the wall time.
void first_load_process(benchmark::State& state, const std::string& start) {
  const std::string command = "cd '" + world().folder().string() + "' && env HAULWAY_PLATFORM=headless HAULWAY_START=" +
                              start + " HAULWAY_FRAMES=1 '" + HAULWAY_BINARY_DIR + "/haulway' >/dev/null 2>&1";
  const double cpu0 = children_cpu_ms();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("the game did not end well");
  }
  state.counters["cpu_ms"] = (children_cpu_ms() - cpu0) / double(std::max<int64_t>(state.iterations(), 1));
}

void FirstLoadProcess(benchmark::State& state) { first_load_process(state, "race"); }

// Each route's first load from a cold process, by its folder.
void FirstLoadRoute(benchmark::State& state) {
  static const char* const routes[] = {"trial", "circuit", "night", "count", "mount"};
  const char* route = routes[state.range(0)];
  state.SetLabel(route);
  first_load_process(state, std::string("race:") + route);
}

// The same inside one process: the game application made, the circuit loaded with its rivals,
// the first race frame drawn; the application's end is not timed.
void FirstLoadInProcess(benchmark::State& state) {
  platform::set_backend(platform::Backend::headless);
  const fs::path home = fs::current_path();
  fs::current_path(world().folder());
  for (auto _ : state) {
    __CarvSysAppl application;
    install_scene_font_services();
    install_scene_car_world();
    install_race_world();
    static const char* const argv[] = {"haulway"};
    if (!application.InitInstance(1, argv)) {
      state.SkipWithError("no window");
      break;
    }
    application.step();
    platform::frame_finished();
    state.PauseTiming();
    if (!race_scene()) state.SkipWithError("no race");
    application.delete_shells();
    state.ResumeTiming();
  }
  fs::current_path(home);
}

// A place's scene loaded by the scene application and its first frame drawn (the place by its
// number in the world's table).
void PlaceLoad(benchmark::State& state) {
  const worldgen::Place& place = worldgen::places().at(size_t(state.range(0)));
  const std::string folder = place.plan().folder + "\\";
  const std::string scene_file = std::string(place.scene) + ".b3d";
  state.SetLabel(place.scene);
  platform::set_backend(platform::Backend::headless);
  const fs::path home = fs::current_path();
  fs::current_path(world().folder());
  for (auto _ : state) {
    state.PauseTiming();
    vrSysAppl application("truck.ini");
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    if (!application.InitInstance(1, argv)) {
      state.SkipWithError("no window");
      break;
    }
    state.ResumeTiming();
    auto* scene = new vrSceneAppl();
    scene->load_scene(folder.c_str(), scene_file.c_str(), 0);
    scene->create_viewer();
    application.set_application(scene);
    application.step();
    platform::frame_finished();
    state.PauseTiming();
    application.delete_shells();
    state.ResumeTiming();
  }
  fs::current_path(home);
}

}  // namespace

BENCHMARK(FirstLoadProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(FirstLoadRoute)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(FirstLoadInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PlaceLoad)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
