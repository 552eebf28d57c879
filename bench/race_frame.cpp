// One frame of the race on the generated circuit at 640x480 in 8 bits: the player's truck and seven
// rivals on the grid running their physics, the viewer, the start light and the drawing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "collision/scene_car_world.h"
#include "platform/backend.h"
#include "platform/window.h"
#include "race/game_appl.h"
#include "race/participants.h"
#include "scene/scene_appl.h"
#include "tools/worldgen/worldgen.h"
#include "world/race_world_install.h"

namespace fs = std::filesystem;

namespace {

struct World {
  fs::path folder;
  World() {
    std::random_device seed;
    folder = fs::temp_directory_path() / ("haulway_bench_race_" + std::to_string(seed()));
    fs::remove_all(folder);
    worldgen::generate_world(folder);
    // 640x480 in 8 bits with seven rivals.
    std::ifstream in(folder / "truck.ini");
    std::string text, line;
    while (std::getline(in, line)) {
      if (line.rfind("xres=", 0) == 0) line = "xres=640";
      if (line.rfind("yres=", 0) == 0) line = "yres=480";
      if (line.rfind("cres=", 0) == 0) line = "cres=1";
      if (line.rfind("aicar=", 0) == 0) line = "aicar=7";
      if (line.rfind("sound=", 0) == 0) line = "sound=off";
      text += line + "\n";
    }
    in.close();
    std::ofstream(folder / "truck.ini") << text;
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

void RaceFrame(benchmark::State& state) {
  static const World world;
  platform::set_backend(platform::Backend::headless);
  const fs::path home = fs::current_path();
  fs::current_path(world.folder);
  {
    __CarvSysAppl application;
    install_scene_font_services();
    install_scene_car_world();
    install_race_world();
    static const char* const argv[] = {"haulway"};
    if (!application.InitInstance(1, argv)) {
      state.SkipWithError("no window");
    } else {
      for (int i = 0; i < 3; ++i) {
        application.step();
        platform::frame_finished();
      }
      state.counters["trucks"] = race_vehicles().count;
      for (auto _ : state) {
        application.step();
        platform::frame_finished();
      }
      application.delete_shells();
    }
  }
  fs::current_path(home);
}

BENCHMARK(RaceFrame)->Unit(benchmark::kMillisecond);

}  // namespace
