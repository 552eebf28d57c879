// The replay scene: the recording opened and played, the recorded objects made, the watched truck.
#include "race/replay_scene.h"

#include <algorithm>
#include <iterator>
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
// 1 GB holds hours of racing. A larger file is no race this game recorded, and is not read.
constexpr long kLargestRecording = long(1) << 30;
// Each reason a recording is refused, in English (warn.log's and an English game's) and in
// Russian (code page 1251), in the order of RecordingFault.
struct FaultText {
  const char* english;
  const char* russian;
};
constexpr FaultText kFaultTexts[] = {
    {"", ""},
    {"The recording is too short to play",
     "\307\340\357\350\361\374 \361\353\350\370\352\356\354 \352\356\360\356\362\352\340, \367\362\356\341\373 "
     "\345\270 \342\356\361\357\360\356\350\347\342\345\361\362\350"},
    {"The recording's header names no race",
     "\307\340\343\356\353\356\342\356\352 \347\340\357\350\361\350 \355\345 \355\340\347\373\342\340\345\362 "
     "\343\356\355\352\363"},
    {"The recording is larger than any race the game records",
     "\307\340\357\350\361\374 \341\356\353\374\370\345 \353\376\341\356\351 \343\356\355\352\350, "
     "\352\356\362\356\360\363\376 \347\340\357\350\361\373\342\340\345\362 \350\343\360\340"},
    // A damaged recording names its damage between the two halves.
    {"The recording is damaged () before anything can be replayed",
     "\307\340\357\350\361\374 \357\356\342\360\345\346\344\345\355\340 (), \350 \342\356\361\357\360\356\350\347"
     "\342\345\361\362\350 \350\347 \355\345\270 \355\345\367\345\343\356"},
    {"The recording's route is not in this world",
     "\322\360\340\361\361\373 \375\362\356\351 \347\340\357\350\361\350 \355\345\362 \342 \375\362\356\354 "
     "\354\350\360\345"},
};
// The reader's damages in Russian, in the order of history::Damage.
constexpr const char* kDamageRussian[] = {
    "",
    "\347\340\357\350\361\374 \356\341\356\360\342\340\355\340",
    "\347\340\357\350\361\374 \344\353\350\355\355\345\345 \364\340\351\353\340",
    "\344\342\345 \344\353\350\355\373 \347\340\357\350\361\350 \355\345 \361\356\342\357\340\344\340\376\362",
    "\357\340\352\345\362 \342 4096 \341\340\351\362 \350 \341\356\353\374\370\345",
};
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

std::string recording_fault_text(RecordingFault fault, bool english, history::Damage damage) {
  const size_t k = size_t(fault);
  if (k >= std::size(kFaultTexts)) return {};
  std::string text = english ? kFaultTexts[k].english : kFaultTexts[k].russian;
  if (fault == RecordingFault::damaged) {
    const size_t d = size_t(damage) < std::size(kDamageRussian) ? size_t(damage) : 0;
    text.insert(text.find('(') + 1, english ? history::damage_text(damage) : kDamageRussian[d]);
  }
  return text;
}

void note_recording_refused(const char* name, RecordingFault fault, const std::string& evidence, history::Damage damage) {
  const std::string line = std::string("\"") + (name ? name : "") + "\" is not replayed: " +
                           recording_fault_text(fault, true, damage) + " (" + evidence + ")";
  warn_log_line(line.c_str());
}

bool read_recording(const char* name, int32_t& header, history::Reader& records, RecordingFault* fault) {
  if (fault) *fault = RecordingFault::none;
  records.close();
  FILE* f = platform::open_file(name, "rb");
  if (!f) return false;
  // Its length first, so that a file too large is refused unread.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  uint8_t first[kSmallestRecording] = {};
  const size_t n = size >= 0 && size <= kLargestRecording ? std::fread(first, 1, sizeof first, f) : 0;
  RecordingFault refused = RecordingFault::none;
  std::string evidence;
  int32_t mode, setting;
  if (size > kLargestRecording) {
    refused = RecordingFault::too_large;
    evidence = std::to_string(size >> 20) + " MB; the most read is " + std::to_string(kLargestRecording >> 20) + " MB";
  } else if (n < kSmallestRecording) {
    refused = RecordingFault::too_short;
    evidence = std::to_string(n) + " bytes";
  } else if (header = int32_t(get_le32(first)); !read_recording_header(header, mode, setting)) {
    refused = RecordingFault::no_race;
    evidence = "header " + std::to_string(header);
  }
  if (refused != RecordingFault::none) {
    std::fclose(f);
    note_recording_refused(name, refused, evidence);
    if (fault) *fault = refused;
    return false;
  }
  // The records after the header word are indexed now and read as they play: the file is never
  // held in memory whole.
  return records.open(f, 4, uint32_t(size - 4));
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
  history::Reader records;
  if (!read_recording(recording, header, records)) return;
  read_recording_header(header, raceMode, raceSetting);
  const bool tell = rounds++ == 0;
  if (!history_open_replay(std::move(records), tell)) return;
  replaySpeed = 1.0;
  frameCounter = 0;
  // The end record's number could be damaged where its lengths still agree: a replay waiting for a
  // tick no frame reaches would never start again.
  const history::Reader& reader = history_reader();
  lastTick = reader.last_frame_tick();
  if (tell && reader.has_end() && reader.last_tick() != lastTick)
    warn_log_count("The recording's end record names another last tick than its frames", reader.last_tick());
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
  history::Reader check;
  RecordingFault fault = RecordingFault::none;
  const auto refuse = [&](RecordingFault why, history::Damage damage = history::Damage::none) {
    if (refusal) *refusal = recording_fault_text(why, is_english(), damage);
    return false;
  };
  if (!read_recording(replay->recording, header, check, &fault) || !read_recording_header(header, mode, setting))
    return fault == RecordingFault::none ? false : refuse(fault);
  // A damaged recording whose whole records end before the replay could show anything is not
  // started: the referee ends it at once, and restarting it every few frames keeps the picture
  // faded to black, panel and all. The player stays where he was and the file stays as it is. A
  // recording that breaks later plays as far as its whole records go.
  // Nothing whole after the header, or a recording cut before its first tick (the game writes a
  // recording whole, closed by its end record): the replay would stay black, without its panel. A
  // whole recording of no ticks is a race of nothing, and plays as such.
  if (check.count() == 0 || (!check.damaged() && check.frame_records() == 0 && !check.has_end())) {
    note_recording_refused(replay->recording, RecordingFault::too_short, std::to_string(check.count()) + " whole records");
    return refuse(RecordingFault::too_short);
  }
  if (check.damaged() && check.last_frame_tick() < kTicksBeforeTheEnd + kShortestDamagedReplay) {
    note_recording_refused(replay->recording, RecordingFault::damaged,
                           "last whole tick " + std::to_string(check.last_frame_tick()), check.damage_kind());
    return refuse(RecordingFault::damaged, check.damage_kind());
  }
  check.close();
  const RouteScene route = route_scene(mode, app.cres);
  std::string path = std::string(route.folder) + route.file;
  if (!platform::file_exists(path.c_str())) {
    note_recording_refused(replay->recording, RecordingFault::no_route, "race mode " + std::to_string(mode));
    return refuse(RecordingFault::no_route);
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
