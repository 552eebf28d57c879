// Full frames of the generated circuit route from its start pose, through the system application
// and the scene application, at 320x200, 640x480 and 800x600 in 8 and 16 bits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "engine/sys_appl.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "platform/window.h"
#include "scene/scene_appl.h"
#include "tools/worldgen/places.h"
#include "tools/worldgen/worldgen.h"

namespace fs = std::filesystem;

namespace {

// The generated world in a folder of this run's own, removed when the run ends: two runs sharing
// one folder would rewrite each other's truck.ini and measure another resolution than their name's.
struct World {
  fs::path folder;
  World() {
    std::random_device seed;
    folder = fs::temp_directory_path() / ("haulway_bench_route_" + std::to_string(seed()));
    fs::remove_all(folder);
    worldgen::generate_world(folder);
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const fs::path& world() {
  static const World generated;
  return generated.folder;
}

// Sets the resolution keys of the generated truck.ini.
void configure(int xres, int yres, int cres) {
  std::ifstream in(world() / "truck.ini");
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("xres=", 0) == 0) line = "xres=" + std::to_string(xres);
    if (line.rfind("yres=", 0) == 0) line = "yres=" + std::to_string(yres);
    if (line.rfind("cres=", 0) == 0) line = "cres=" + std::to_string(cres);
    text += line + "\n";
  }
  in.close();
  std::ofstream(world() / "truck.ini") << text;
}

void RouteFrame(benchmark::State& state) {
  const int xres = int(state.range(0)), yres = int(state.range(1)), cres = int(state.range(2));
  // The place: the circuit unless a fourth argument names another, by its place in the world's table.
  const worldgen::Place& place = worldgen::places().at(state.range(3) < 0 ? 1 : size_t(state.range(3)));
  const std::string folder = place.plan().folder + "\\";
  const std::string scene_file = std::string(place.scene) + (cres == 1 ? ".b3d" : "2.b3d");
  state.SetLabel(place.scene);
  platform::set_backend(platform::Backend::headless);
  const fs::path home = fs::current_path();
  fs::current_path(world());
  configure(xres, yres, cres);
  {
    vrSysAppl application("truck.ini");
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    if (!application.InitInstance(1, argv)) {
      state.SkipWithError("no window");
    } else {
      auto* scene = new vrSceneAppl();
      scene->load_scene(folder.c_str(), scene_file.c_str(), 0);
      scene->create_viewer();
      application.set_application(scene);
      for (int i = 0; i < 3; ++i) application.step();  // the palette arrives with the first frame
      const platform::FrameCopy& shown = platform::last_frame();
      if (shown.width != xres || shown.height != yres) {
        state.SkipWithError("the frame is not of the requested size");
      } else {
        for (auto _ : state) application.step();
      }
      state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
      application.delete_shells();
    }
  }
  fs::current_path(home);
}

BENCHMARK(RouteFrame)
    ->ArgNames({"x", "y", "bytes", "place"})
    ->Args({320, 200, 1, -1})
    ->Args({640, 480, 1, -1})
    ->Args({800, 600, 1, -1})
    ->Args({320, 200, 2, -1})
    ->Args({640, 480, 2, -1})
    ->Args({800, 600, 2, -1})
    // Every other place's start frame at 640x480 in 8 bits.
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 1, 2})
    ->Args({640, 480, 1, 3})
    ->Args({640, 480, 1, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
