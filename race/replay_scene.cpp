// The replay scene: the recording opened and played, the recorded objects made, the watched truck.
#include "race/replay_scene.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/le_bytes.h"
#include "physics/tech_data.h"
#include "platform/file.h"
#include "race/cockpit/cab_channel.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/participants.h"
#include "race/race_hooks.h"
#include "race/race_scene.h"
#include "race/sounds/race_sounds.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/recording.h"
#include "race/referee.h"
#include "race/cameras/tv_camera.h"
#include "race/cameras/tv_monitor.h"
#include "race/net/remote_objects.h"
#include "race/cockpit/viewer.h"
#include "scene/node_test.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"

namespace {

constexpr size_t kSmallestRecording = 12;
// The largest recording read: a race records some 100 KB a second (the demonstration 72 KB), so
// 1 GB holds hours of racing. A larger file is no race this game recorded, and is not read into
// memory.
constexpr size_t kLargestRecording = size_t(1) << 30;
const char* const kTooShort = "The recording is too short to play";
// The referee ends a replay this many ticks before the recording's last.
constexpr uint32_t kTicksBeforeTheEnd = 4;
// A damaged recording plays only if its whole records hold at least this many ticks (a second of
// the race) before those: with fewer, the replay starts again and again before its picture comes.
constexpr uint32_t kShortestDamagedReplay = 50;
// The TV shots come close to the trucks.
constexpr double kReplayNearDistance = 0.2;
constexpr int32_t kSkyTest = 6;

// The truck the replay watches: the last of the vehicle list, the first the recording made.
RaceTruck* first_made_truck() {
  RaceTruck* found = nullptr;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
    if (auto* t = dynamic_cast<RaceTruck*>(v)) found = t;
  return found;
}

}  // namespace

void CarAppl::restart() {
  if (race_truck_maker().reset_all) race_truck_maker().reset_all();
  else Vehicles_Reset();
  KeyStateReset(key_state());
  MPAppl::restart();
}

RouteScene route_scene(int32_t mode, int cres) {
  const bool eight = cres == 1;
  switch (mode) {
    case race_trial: return {"trial\\", eight ? "trial.b3d" : "trial2.b3d"};
    case race_circuit: return {"circuit\\", eight ? "circ.b3d" : "circ2.b3d"};
    case race_night_city: return {"night\\", eight ? "night.b3d" : "night2.b3d"};
    case race_country: return {"count\\", eight ? "count.b3d" : "count2.b3d"};
    case race_mountain: return {"mount\\", eight ? "mount.b3d" : "mount2.b3d"};
    default: return {};
  }
}

bool read_recording(const char* name, int32_t& header, std::vector<uint8_t>& stream, const char** fault) {
  FILE* f = platform::open_file(name, "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  // Its length first, so that a file too large is refused unread.
  bool tooLarge = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > long(kLargestRecording);
  std::rewind(f);
  while (!tooLarge && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    tooLarge = n > kLargestRecording - bytes.size();
    if (!tooLarge) bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(f);
  const char* refused = nullptr;
  int32_t mode, setting;
  if (tooLarge) {
    refused = "The recording is larger than any race the game records";
    warn_log((std::string(refused) + "; the most it reads, in megabytes").c_str(), uint32_t(kLargestRecording >> 20));
    bytes = {};
  } else if (bytes.size() < kSmallestRecording) {
    refused = kTooShort;
    warn_log(refused, uint32_t(bytes.size()));
  } else if (header = int32_t(get_le32(bytes.data())); !read_recording_header(header, mode, setting)) {
    refused = "The recording's header names no race";
    warn_log(refused, uint32_t(header));
  }
  if (fault) *fault = refused;
  if (refused) return false;
  stream.assign(bytes.begin() + 4, bytes.end());
  return true;
}

ReplayAppl::ReplayAppl() {
  RefereeCalls& calls = referee_calls();
  calls.replayScene = this;
  // The playback as the referee sees it: the step per tick, the tick played and the last tick.
  calls.replay_state = [](vrSceneAppl* scene, double*& step, int32_t& index, int32_t& count) {
    auto* replay = dynamic_cast<ReplayAppl*>(scene);
    if (!replay) return false;
    step = &replay->replaySpeed;
    index = int32_t(replay->frameCounter);
    count = int32_t(replay->lastTick);
    return true;
  };
}

ReplayAppl::~ReplayAppl() {
  RefereeCalls& calls = referee_calls();
  if (calls.replayScene == this) {
    calls.replayScene = nullptr;
    calls.replay_state = nullptr;
  }
  release_tv_camera(this);
  release_cab_channel(this);
}

void ReplayAppl::create_viewer() {
  const int mode = raceMode ? raceMode : game_settings().raceMode;
  if (race_truck_maker().load_models)
    race_truck_maker().load_models(kTruckIdBase, mode == race_trial || mode == race_circuit ? "TECH%d" : "TECH%dL");
  bind_cab_channel(this);
  CarAppl::create_viewer();
  // The TV monitor's picture takes its environment from this scene's as the director starts:
  // one near distance for both.
  env.nearDist = kReplayNearDistance;
  LoadRaceSounds();
  // The country route in software clips what lies right at the TV camera, here and on its monitor.
  set_monitor_clip(this, mode == race_country && !game_settings().hardware);
}

void ReplayAppl::start_tasks() {
  NetAppl::start_tasks();
  auto* viewer = new (std::nothrow) _Viewer(kViewerPriority, this, sys_appl());
  CheckMemory(viewer);
  current_viewer() = viewer;
  viewer->flags &= uint8_t(~(viewer_race_input | viewer_debug_lines));
  tasks.add(viewer);
  viewer->post_restart(0);
  viewer->load_panel_masks();
  RaceWorldCalls& world = race_world_calls();
  if (world.setup_race_environment) world.setup_race_environment(this);
  if (world.apply_display_options) world.apply_display_options(game_settings().eff);
  // The makes' head lamps shine straight ahead along their trucks.
  HeadLampLight light;
  light.attenuation = 0.0001f;
  set_head_lamps(tech_model_count, game_settings().lamps != 0, light);
}

void ReplayAppl::render_foreground() {
  CarAppl::render_foreground();
  if (_Viewer* viewer = current_viewer(); viewer && viewer->scene == this) viewer->draw_panel();
  if (race_hooks().draw_overlay) race_hooks().draw_overlay(this);
}

void ReplayAppl::background_test(const vrEventRecord& record) {
  CarAppl::background_test(record);
  if (record.word0 != uint32_t(kSkyTest) || !race_world_calls().switch_sky) return;
  // The record's value word says which sky (as it says a checkpoint's number or the moon's azimuth).
  race_world_calls().switch_sky(this, int32_t(record.word1));
}

void ReplayAppl::stop() {
  CarAppl::stop();
  let_go_of_the_camera();
  if (race_world_calls().free_environment) race_world_calls().free_environment();
  current_viewer() = nullptr;
  watched = nullptr;
  if (_CabChan* cab = cab_channel()) cab->release_scene_nodes();
}

void ReplayAppl::let_go_of_the_camera() {
  // The director goes with the tasks: the camera no longer drives this view.
  if (TV_Camera& tv = tv_camera(); tv.owner == this) {
    tv.stop(2);
    tv.director = nullptr;
  }
}

void ReplayAppl::restart() {
  for (int32_t& w : game_settings().overlayWords) w = 0;
  started = 1;
  history_close();
  watched = nullptr;
  current_viewer() = nullptr;
  let_go_of_the_camera();
  CarAppl::restart();

  int32_t header = 0;
  std::vector<uint8_t> stream;
  if (!read_recording(recording, header, stream)) return;
  read_recording_header(header, raceMode, raceSetting);
  const bool tell = rounds++ == 0;
  if (!history_open_replay(std::move(stream), tell)) return;
  replaySpeed = 1.0;
  frameCounter = 0;
  // The end record's number could be damaged where its lengths still agree: a replay waiting for a
  // tick no frame reaches would never start again.
  const history::Reader& reader = history_reader();
  lastTick = reader.last_frame_tick();
  if (tell && reader.has_end() && reader.last_tick() != lastTick)
    warn_log("The recording's end record names another last tick than its frames", reader.last_tick());
  net_tick();
  net_tick();

  // A recording without trucks leaves the viewer where it stands.
  watched = first_made_truck();
  if (_Viewer* viewer = current_viewer(); viewer && watched) viewer->attach_vehicle(watched);
  if (race_hooks().start_director) race_hooks().start_director(this);
  // Its referee starts the replay again at the end.
  start_referee(this);
  // The TV camera drives the view and follows the watched truck from the start (the director
  // forgets the last one).
  TV_Camera& tv = tv_camera();
  if (watched) tv.vehicle = watched;
  if (tv.owner == this) tv.start(tv_locked);
  // The replay opens on the TV camera's shots, which the chase view shows, not in the cab; the
  // view the player races in stays as it was.
  if (_Viewer* viewer = current_viewer(); viewer && watched && viewer->cameraMode == camera_cab)
    viewer->toggle_camera(false);
}

void ReplayAppl::begin_frame() {
  net_tick();
  CarAppl::begin_frame();
}

void ReplayAppl::on_input(KBMOQueueEntry& m) {
  KeyInputScreen s;
  s.width = width();
  s.height = height();
  s.sensitivity = game_settings().sens;
  GameInputMessage(key_state(), m, s);
}

int ReplayAppl::receive_message(int id, const uint8_t* data, size_t length) {
  if (MPAppl::receive_message(id, data, length)) return 1;
  if (_MovingBox::dispatch_net_message(int16_t(id), data, length)) return 1;
  if (dispatch_net_message(id, data, int(length))) return 1;
  // 964: the replay flag.
  if (id == 964 && length >= 1) {
    started = data[0];
    return 1;
  }
  return 0;
}

Task* ReplayAppl::make_remote_object(const Announcement& a) {
  return ::make_remote_object(RemoteScene{this, false, true}, a);
}

Task* ReplayAppl::make_remote_trash(const Announcement& a) {
  return ::make_remote_trash(RemoteScene{this, false, true}, a);
}

bool start_replay(__CarvSysAppl& app, std::string* refusal) {
  ReplayAppl* replay = app.replayScene;
  if (!replay) return false;
  // A race still being recorded is closed first: its file is whole only then.
  if (app.raceScene) app.raceScene->history_close();
  int32_t header = 0, mode = 0, setting = 0;
  std::vector<uint8_t> stream;
  const char* fault = nullptr;
  if (!read_recording(replay->recording, header, stream, &fault) || !read_recording_header(header, mode, setting)) {
    if (refusal && fault) *refusal = fault;
    return false;
  }
  // A damaged recording whose whole records end before the replay could show anything is not
  // started: the referee ends it at once, and restarting it every few frames keeps the picture
  // faded to black, panel and all. The player stays where he was and the file stays as it is. A
  // recording that breaks later plays as far as its whole records go.
  {
    history::Reader check;
    check.load(std::move(stream));
    // Nothing whole after the header, or a recording cut before its first tick (the game writes
    // a recording whole, closed by its end record): the replay would stay black, without its
    // panel. A whole recording of no ticks is a race of nothing, and plays as such.
    size_t ticks = 0;
    for (size_t i = 0; i < check.count(); ++i) ticks += check.at(i).tag == history::kFrame;
    if (check.count() == 0 || (!check.damaged() && ticks == 0 && !check.has_end())) {
      warn_log((std::string(kTooShort) + "; whole records").c_str(), uint32_t(check.count()));
      if (refusal) *refusal = kTooShort;
      return false;
    }
    if (check.damaged() && check.last_frame_tick() < kTicksBeforeTheEnd + kShortestDamagedReplay) {
      const std::string text = std::string("The recording is damaged (") + check.damage() +
                               ") before anything can be replayed";
      warn_log((text + "; last whole tick").c_str(), check.last_frame_tick());
      if (refusal) *refusal = text;
      return false;
    }
  }
  const RouteScene route = route_scene(mode, app.cres);
  std::string path = std::string(route.folder) + route.file;
  if (!platform::file_exists(path.c_str())) {
    const char* text = "The recording's route is not in this world";
    warn_log(text, uint32_t(mode));
    if (refusal) *refusal = text;
    return false;
  }
  GameSettings& s = game_settings();
  s.raceMode = mode;
  s.night = mode == race_night_city ? 1 : 0;
  // The recording's own weather, dry as well as wet: not the one the last race left.
  s.weather = setting ? 1 : 0;
  replay->raceMode = mode;
  set_route_intensity(replay, mode);
  tv_camera().nightPicture = s.night != 0;
  if (app.raceScene) {
    app.raceScene->stop();
    app.raceScene->flags &= ~(window_visible | window_drawn);
  }
  replay->rounds = 0;
  replay->load_scene(route.folder, route.file, 0);
  app.focusShell = app.currentApp = replay;
  replay->flags |= window_visible | window_drawn;
  replay->create_viewer();
  replay->restartRequest = 1;
  return true;
}
