// One frame of the race on the generated circuit at 640x480 in 8 bits: the player's truck and seven
// rivals on the grid running their physics, the viewer, the start light and the drawing, with and
// without the TV monitor (the first frames fingerprinted); the race as played (every effect on, the
// player driving) at 640x480, 1024x768 and 1600x1200, and at 640x480 on each route with the monitor
// on; the monitor's picture alone (fingerprinted), the cab's panel with its gauges, and the chase
// camera's clear placement.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/generated_world.h"
#include "display/surface.h"
#include "engine/window.h"
#include "collision/scene_car_world.h"
#include "platform/backend.h"
#include "platform/input_script.h"
#include "platform/window.h"
#include "race/game_appl.h"
#include "race/cameras/chase_camera.h"
#include "race/participants.h"
#include "race/race_hooks.h"
#include "race/race_scene.h"
#include "race/cameras/tv_camera.h"
#include "race/cameras/tv_monitor.h"
#include "race/cockpit/viewer.h"
#include "scene/scene_appl.h"
#include "world/effects/thrown_objects.h"
#include "world/race_world_install.h"

namespace fs = std::filesystem;

namespace {

// 640x480 in 8 bits with seven rivals.
const GeneratedWorld& race_world() {
  static const GeneratedWorld world(
      "race", {{"xres", "640"}, {"yres", "480"}, {"cres", "1"}, {"aicar", "7"}, {"sound", "off"}});
  return world;
}

// The same with every effect on (exhaust, shadows and the rest), as a player's game has them.
const GeneratedWorld& effects_world() {
  static const GeneratedWorld world(
      "race_effects", {{"xres", "640"}, {"yres", "480"}, {"cres", "1"}, {"sound", "off"}});
  static const bool keyed = (world.set_section_keys("EFFECTS", {{"aicar", "7"}, {"eff", "1023"}}), true);
  (void)keyed;
  return world;
}

// Fingerprints (FNV-1a) of what is drawn: the low `bytes` bytes of each value, in turn.
constexpr uint32_t kFingerprintStart = 2166136261u;
constexpr int kFingerprintedFrames = 20;
uint32_t fingerprint_add(uint32_t h, uint32_t value, int bytes) {
  for (int k = 0; k < 8 * bytes; k += 8) h = (h ^ ((value >> k) & 0xFF)) * 16777619u;
  return h;
}
std::string fingerprint_text(uint32_t h) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

// The TV monitor's picture timed where the race frame draws it (the frame's panel hook): its share
// of the frame read in one process, not as the difference of two runs, which moves as much as the
// picture costs on a busy machine.
void (*g_drawPanel)(vrSceneAppl*) = nullptr;
double g_panelSeconds = 0.0;
void timed_panel(vrSceneAppl* scene) {
  const auto start = std::chrono::steady_clock::now();
  g_drawPanel(scene);
  g_panelSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the benchmark's frames; with the monitor shown, also its time a frame (ms) and its share
// of the frame (%).
void time_monitor(benchmark::State& state, __CarvSysAppl& application, bool shown = true) {
  g_drawPanel = race_hooks().draw_panel;
  if (g_drawPanel) race_hooks().draw_panel = timed_panel;
  g_panelSeconds = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    application.step();
    platform::frame_finished();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (g_drawPanel) race_hooks().draw_panel = g_drawPanel;
  if (shown && state.iterations() > 0 && seconds > 0) {
    state.counters["monitor_ms"] = 1000.0 * g_panelSeconds / double(state.iterations());
    state.counters["monitor_pct"] = 100.0 * g_panelSeconds / seconds;
  }
}

// Runs `measure` in a race started on the generated circuit, once the opening fade has ended;
// `route` is the folder of the route raced (the circuit by default).
template <typename Measure>
void in_race(benchmark::State& state, Measure measure, const GeneratedWorld& world = race_world(),
             const char* route = nullptr) {
  platform::set_backend(platform::Backend::headless);
  const fs::path home = fs::current_path();
  fs::current_path(world.folder());
  {
    __CarvSysAppl application;
    install_scene_font_services();
    install_scene_car_world();
    install_race_world();
    install_thrown_objects();
    static const char* const argv[] = {"haulway"};
    if (route) application.firstRaceRoute = route;
    if (!application.InitInstance(1, argv)) {
      state.SkipWithError("no window");
    } else {
      // Past the race scene's opening fade (time passes between frames as in the game's loop), so
      // that what is timed is a race frame as the player sees it, not the fade from black.
      auto fading = [] { return !race_scene() || race_scene()->absoluteTime <= race_scene()->fadeLevel; };
      for (int i = 0; i < 3 || (fading() && i < 500); ++i) {
        application.step();
        platform::frame_finished();
      }
      if (fading())
        state.SkipWithError("the race's opening fade did not end");
      else
        measure(application);
      application.delete_shells();
    }
  }
  fs::current_path(home);
}

// The whole frame; with argument 1 the TV monitor shows the player's truck as well.
void RaceFrame(benchmark::State& state) {
  in_race(state, [&](__CarvSysAppl& application) {
    state.counters["trucks"] = race_vehicles().count;
    if (state.range(0) && current_viewer()) {
      tv_camera().vehicle = current_viewer()->vehicle;
      tv_camera().start(tv_on);
    }
    // The first frames shown, fingerprinted before the timed ones: a change meant to leave the
    // pictures (the monitor's with them) alone must leave it alone too.
    uint32_t shown = kFingerprintStart;
    for (int i = 0; i < kFingerprintedFrames; ++i) {
      application.step();
      platform::frame_finished();
      for (uint32_t p : platform::last_frame().rgb) shown = fingerprint_add(shown, p, 3);
    }
    // A race started again in the same process does not run as the first did (what the races
    // before it left behind moves the trucks): the label keeps the process's first race's frames,
    // so a fingerprint is compared with one benchmark run alone in its process.
    static std::map<int64_t, std::string> first;
    state.SetLabel("frames " + first.try_emplace(state.range(0), fingerprint_text(shown)).first->second);
    time_monitor(state, application, state.range(0) != 0);
    tv_camera().stop(1);
  });
}

// The accelerator held from the next frame on; false (the benchmark skipped) when the script is refused.
bool hold_accelerator(benchmark::State& state) {
  std::vector<platform::ScriptEvent> script;
  const std::string error = platform::parse_input_script(
      std::to_string(platform::frames_finished() + 1) + " key UP down\n", "bench", script);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  platform::queue_script_events(script);
  return true;
}

// The first 250 frames of driving off the grid, five seconds of race, not timed.
void drive_off(__CarvSysAppl& application) {
  for (int i = 0; i < 250; ++i) {
    application.step();
    platform::frame_finished();
  }
}

// The race as played: seven rivals, every effect on, the player's truck driven off the grid with
// the accelerator held from the start (the first 250 frames, five seconds of race, are not timed),
// then the next twenty seconds of driving down the road timed. The arguments are the frame's size (8 bits).
void PlayedRaceFrame(benchmark::State& state) {
  effects_world().set_keys({{"xres", std::to_string(state.range(0))}, {"yres", std::to_string(state.range(1))}});
  in_race(
      state,
      [&](__CarvSysAppl& application) {
        if (!hold_accelerator(state)) return;
        drive_off(application);
        state.counters["trucks"] = race_vehicles().count;
        if (platform::last_frame().width != state.range(0) || platform::last_frame().height != state.range(1))
          return state.SkipWithError("the frame is not of the requested size");
        for (auto _ : state) {
          application.step();
          platform::frame_finished();
        }
      },
      effects_world());
}

// The race as played on each route with the TV monitor on (showing the player's truck): the same
// driving as PlayedRaceFrame at 640x480, the monitor's share of each frame read as RaceFrame reads it.
const char* const kRoutes[] = {"circuit", "trial", "night", "count", "mount"};
void PlayedMonitor(benchmark::State& state) {
  effects_world().set_keys({{"xres", "640"}, {"yres", "480"}});
  in_race(
      state,
      [&](__CarvSysAppl& application) {
        if (!hold_accelerator(state)) return;
        if (!current_viewer()) return state.SkipWithError("no viewer");
        tv_camera().vehicle = current_viewer()->vehicle;
        tv_camera().start(tv_on);
        drive_off(application);
        state.SetLabel(kRoutes[state.range(0)]);
        time_monitor(state, application);
        tv_camera().stop(1);
      },
      effects_world(), kRoutes[state.range(0)]);
}

// The TV monitor's picture alone (the director's shot of the player's truck) with its frame: set
// against the whole frame without the monitor above.
void MonitorPicture(benchmark::State& state) {
  in_race(state, [&](__CarvSysAppl& application) {
    _Viewer* viewer = current_viewer();
    if (!viewer || !race_scene()) return state.SkipWithError("no viewer");
    tv_camera().vehicle = viewer->vehicle;
    tv_camera().start(tv_on);
    for (int i = 0; i < 3; ++i) {
      application.step();
      platform::frame_finished();
    }
    for (auto _ : state) draw_tv_monitor(race_scene());
    // The picture as its window holds it (the same at every draw).
    const ibSurface* picture =
        tv_camera().picture && tv_camera().picture->surface ? tv_camera().picture->surface->surface() : nullptr;
    if (picture) {
      uint32_t h = kFingerprintStart;
      for (int y = 0; y < picture->height; ++y) {
        const uint8_t* row = picture->page() + ptrdiff_t(y) * picture->pitch;
        for (int x = 0; x < picture->width * picture->bytesPerPixel; ++x) h = fingerprint_add(h, row[x], 1);
      }
      state.SetLabel("frame " + fingerprint_text(h));
    }
    tv_camera().stop(1);
  });
}

// The cab's panel with its gauges drawn over the window.
void CockpitPanel(benchmark::State& state) {
  in_race(state, [&](__CarvSysAppl&) {
    _Viewer* viewer = current_viewer();
    if (!viewer) return state.SkipWithError("no viewer");
    for (auto _ : state) viewer->draw_panel();
  });
}

// The chase camera's clear placement behind the player's truck on the route.
void ClearCameraPosition(benchmark::State& state) {
  in_race(state, [&](__CarvSysAppl&) {
    _Viewer* viewer = current_viewer();
    if (!viewer) return state.SkipWithError("no viewer");
    const CameraSubject s = viewer->camera_subject();
    const T_Matrix wanted = chase_camera().desired_pose(s.world, s.lookOffset);
    for (auto _ : state) {
      T_Vector p = wanted.row[3];
      benchmark::DoNotOptimize(find_clear_camera_position(world_camera_probe(), s.owner, s.space, s.itemMatrix,
                                                          s.world.row[3] + s.lookOffset, p));
    }
  });
}

}  // namespace

// The race goes on while it is timed (the rivals drive off, the player's truck down the road), so
// each run times the same frames, whatever the machine's speed: a figure from a run that timed more
// frames would otherwise come from further down the road and not compare.
BENCHMARK(RaceFrame)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayedRaceFrame)
    ->ArgNames({"x", "y"})
    ->Iterations(1000)
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlayedMonitor)->ArgName("route")->DenseRange(0, 4)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(MonitorPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(CockpitPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClearCameraPosition)->Unit(benchmark::kMicrosecond);
