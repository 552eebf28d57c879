// Full frames of the generated circuit route from its start pose, through the system application
// and the scene application, at 320x200, 640x480 and 800x600 in 8 and 16 bits (and 1024x768 in 8), the start frame of every other place, every place's frames along its own road; and the circuit's view
// at 16 bits through the OpenGL device on Mesa's llvmpipe (one thread, and all cores) against the
// software rasterizer, with the ratio of their frame rates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/generated_world.h"
#include "display/device.h"
#include "display/gl_device.h"
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "platform/backend.h"
#include "platform/gl_context.h"
#include "platform/gl_draw.h"
#include "platform/process.h"
#include "platform/window.h"
#include "collision/contact_queries.h"
#include "scene/node_access.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/track.h"

namespace fs = std::filesystem;

namespace {

const GeneratedWorld& world() {
  static const GeneratedWorld generated("route");
  return generated;
}

// Sets the resolution keys of the generated truck.ini, and whether the OpenGL device draws.
void configure(int xres, int yres, int cres, bool device = false) {
  world().set_keys({{"xres", std::to_string(xres)},
                    {"yres", std::to_string(yres)},
                    {"cres", std::to_string(cres)},
                    {"d3d", device ? "on" : "off"}});
}

// Frame rates of the device comparison, by renderer and size, for the ratio.
std::map<std::string, double>& rates() {
  static std::map<std::string, double> measured;
  return measured;
}

// A fingerprint (FNV-1a) of the shown frame: a change meant to leave the pictures alone must leave it alone too.
std::string fingerprint(const platform::FrameCopy& frame) {
  uint32_t h = 2166136261u;
  for (uint32_t p : frame.rgb)
    for (int k = 0; k < 24; k += 8) h = (h ^ ((p >> k) & 0xFF)) * 16777619u;
  char text[16];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

// The viewer driving along the place's own road: each frame 2 m further on, 2.5 m above the
// road's centre and looking along it, in the room the step leads into. Null when the viewer does
// not stand on the road (the scene's start view lies off it).
class AlongTheRoad {
public:
  AlongTheRoad(const worldgen::Place& place, vrSceneAppl& scene) : track_(place.plan().track), scene_(scene) {
    T_Matrix start;
    get_space_world_matrix(scene.viewerSpace, start);
    double off = 0;
    station_ = track_.nearest(start.row[3].x, start.row[3].y, &off);
    if (off > 25.0 || !scene.viewer_room()) return;
    room_ = scene.viewer_room();
    at_ = start.row[3];
    valid_ = true;
  }
  bool valid() const { return valid_; }
  void step() {
    const auto& stations = track_.stations();
    // About 2 m of road a step, whatever the stations' spacing.
    const double spacing = stations.size() > 1 ? track_.length() / double(stations.size()) : 2.0;
    station_ = (station_ + std::max<size_t>(1, size_t(2.0 / spacing + 0.5))) % stations.size();
    const worldgen::Station& s = stations[station_];
    T_Matrix pose;
    pose.row[0] = T_Vector(float(s.right.x), float(s.right.y), 0);
    pose.row[1] = T_Vector(float(s.forward.x), float(s.forward.y), 0);
    pose.row[2] = T_Vector(0, 0, 1);
    pose.row[3] = T_Vector(float(s.centre.x), float(s.centre.y), float(s.centre.z + 2.5));
    if (vrNode* room = FindTreeCollision(room_, at_, pose.row[3])) room_ = room;
    at_ = pose.row[3];
    scene_.update_viewer_matrix(room_, pose);
  }

private:
  worldgen::Track track_;
  vrSceneAppl& scene_;
  vrNode* room_ = nullptr;
  T_Vector at_;
  size_t station_ = 0;
  bool valid_ = false;
};

// renderer: 0 the software rasterizer, 1 the OpenGL device on one llvmpipe thread, 2 on all cores.
// along: 1 drives the viewer along the place's road, a step each frame (0 keeps the start view).
void RouteFrame(benchmark::State& state) {
  const int xres = int(state.range(0)), yres = int(state.range(1)), cres = int(state.range(2));
  // The place: the circuit unless a fifth argument names another, by its place in the world's table.
  const worldgen::Place& place = worldgen::places().at(state.range(4) < 0 ? 1 : size_t(state.range(4)));
  const std::string folder = place.plan().folder + "\\";
  const std::string scene_file = std::string(place.scene) + (cres == 1 ? ".b3d" : "2.b3d");
  state.SetLabel(place.scene);
  const int renderer = int(state.range(3));
  platform::set_backend(platform::Backend::headless);
  const fs::path home = fs::current_path();
  fs::current_path(world().folder());
  configure(xres, yres, cres, renderer != 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  if (renderer == 1)
    setenv("LP_NUM_THREADS", "1", 1);
  else
    unsetenv("LP_NUM_THREADS");
  platform::gl::reset_driver();
  {
    vrSysAppl application("truck.ini");
    install_scene_font_services();
    install_gl_device();
    static const char* const argv[] = {"haulway"};
    if (!application.InitInstance(1, argv)) {
      state.SkipWithError("no window");
    } else {
      auto* scene = new vrSceneAppl();
      scene->load_scene(folder.c_str(), scene_file.c_str(), 0);
      // The 16- and 32-bit scenes hold the falling rain's sheets for the device's views, and the
      // race's dry weather hides them: a bare scene would draw (and time) rain that no dry race shows.
      if (vrNode* rain = static_cast<vrNode*>(findObject(nullptr, "RainNode"))) SetHideNode(rain, 1);
      scene->create_viewer();
      application.set_application(scene);
      // Time passes between frames as in the game's own loop: without it the clock stays at 0 and
      // the opening fade from black never ends, so every place showed (and was timed on) a black
      // frame. The first frame kept is the first after the fade.
      auto frame = [&application] {
        application.step();
        platform::frame_finished();
      };
      for (int i = 0; i < 3 || (scene->absoluteTime <= scene->fadeLevel && i < 500); ++i) frame();
      std::unique_ptr<AlongTheRoad> along;
      if (state.range(5)) {
        along = std::make_unique<AlongTheRoad>(place, *scene);
        if (along->valid()) {
          // The first frame kept is a few hundred metres into the road.
          for (int i = 0; i < 150; ++i) along->step(), frame();
        }
      }
      const platform::FrameCopy& shown = platform::last_frame();
      if (shown.width != xres || shown.height != yres) {
        state.SkipWithError("the frame is not of the requested size");
      } else if (scene->absoluteTime <= scene->fadeLevel) {
        state.SkipWithError("the opening fade did not end");
      } else if (renderer != 0 && !(application.displayFlags & 0x1000)) {
        state.SkipWithError("no OpenGL device");
      } else if (along && !along->valid()) {
        state.SkipWithError("the viewer does not stand on the road");
      } else {
        state.SetLabel(std::string(place.scene) + (along ? " along the road" : "") + ", first frame " + fingerprint(shown));
        platform::gl::take_draw_counts();
        const auto started = std::chrono::steady_clock::now();
        if (along)
          for (auto _ : state) along->step(), frame();
        else
          for (auto _ : state) frame();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const platform::gl::DrawCounts draws = platform::gl::take_draw_counts();
        const double frames = double(state.iterations());
        if (renderer != 0) {
          // The circuit's faces stay in the device's buffers: only what animates is sent again.
          state.counters["uploaded_bytes_per_frame"] = double(draws.uploadedBytes) / frames;
          state.counters["draw_calls_per_frame"] = double(draws.calls) / frames;
        }
        if (cres == 2 && seconds > 0.0)
          rates()[std::to_string(renderer) + ":" + std::to_string(xres)] = frames / seconds;
      }
      state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
      application.delete_shells();
    }
    // The game opens one display per process; a run here starts another application in the same
    // process, and the device left open by an OpenGL run would take the next software scene's
    // textures (in 8 bits, a format it has none of): each run closes the display it opened.
    close_display();
  }
  fs::current_path(home);
}

BENCHMARK(RouteFrame)
    ->ArgNames({"x", "y", "bytes", "renderer", "place", "along"})
    ->Args({320, 200, 1, 0, -1, 0})
    ->Args({640, 480, 1, 0, -1, 0})
    ->Args({800, 600, 1, 0, -1, 0})
    ->Args({1024, 768, 1, 0, -1, 0})
    ->Args({320, 200, 2, 0, -1, 0})
    ->Args({640, 480, 2, 0, -1, 0})
    ->Args({800, 600, 2, 0, -1, 0})
    ->Args({640, 480, 2, 1, -1, 0})
    ->Args({800, 600, 2, 1, -1, 0})
    ->Args({640, 480, 2, 2, -1, 0})
    ->Args({800, 600, 2, 2, -1, 0})
    // Every other place's start frame at 640x480 in 8 bits.
    ->Args({640, 480, 1, 0, 0, 0})
    ->Args({640, 480, 1, 0, 2, 0})
    ->Args({640, 480, 1, 0, 3, 0})
    ->Args({640, 480, 1, 0, 4, 0})
    ->Unit(benchmark::kMillisecond);
// Each place's frames along its own road, 640x480 in 8 bits: the same 2 km of road in every run
// (a run timing more frames would otherwise end further down a road that costs more or less).
BENCHMARK(RouteFrame)
    ->ArgNames({"x", "y", "bytes", "renderer", "place", "along"})
    ->Args({640, 480, 1, 0, 0, 1})
    ->Args({640, 480, 1, 0, 1, 1})
    ->Args({640, 480, 1, 0, 2, 1})
    ->Args({640, 480, 1, 0, 3, 1})
    ->Args({640, 480, 1, 0, 4, 1})
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

// The device's frame rate over the software rasterizer's, from the runs above (same view, 16 bits).
void DeviceOverSoftware(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rates().size());
  for (int x : {640, 800}) {
    const std::string size = std::to_string(x);
    const double software = rates()["0:" + size];
    if (software <= 0.0) continue;
    state.counters["one_thread_" + size] = rates()["1:" + size] / software;
    state.counters["all_cores_" + size] = rates()["2:" + size] / software;
  }
}
BENCHMARK(DeviceOverSoftware)->Iterations(1);

}  // namespace
