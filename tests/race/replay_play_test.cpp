// A race recorded headless on the default world and replayed in the replay scene: the recording's
// frame, the same file from the same keys, the trucks and the light rebuilt, and at the last tick
// every truck where it stood in the race, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>

#include "collision/trash_box.h"
#include "net/history_file.h"
#include "engine/input.h"
#include "net/packet.h"
#include "platform/keys.h"
#include "race/game_appl.h"
#include "race/participants.h"
#include "race/race_scene.h"
#include "race_fixture.h"
#include "race/race_truck.h"
#include "race/game_settings.h"
#include "race/race_world.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/scene_apps.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/node_lamp.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"
#include "world/traffic_light.h"

namespace {

// Where each truck stands: its model's placement (the space node it is drawn at), by identifier.
std::map<int32_t, T_Matrix> placements(bool received) {
  std::map<int32_t, T_Matrix> out;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) {
    if (v->received != received || v->net_base < 0 || !v->vrNodeCall::space) continue;
    T_Matrix m;
    v->vrNodeCall::space->getMatrix(m);
    out[v->net_base] = m;
  }
  return out;
}

// Where each trash box stands (the space node that places it, as the recording sends it) and
// whether it shows, by identifier; with `route`, only the boxes standing in that module's rooms.
struct BoxPlace {
  T_Vector at;
  bool hidden = false;
};
bool in_module(const _TrashBox& box, const void* route) {
  return !route || (box.item_space && box.item_space->owner == route);
}
std::map<int32_t, BoxPlace> trash_places(bool received, const void* route = nullptr) {
  std::map<int32_t, BoxPlace> out;
  for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box()) {
    auto* box = dynamic_cast<_TrashBox*>(b);
    if (!box || box->received != received || box->net_base < 0 || !box->vrNodeCall::space) continue;
    if (!in_module(*box, route)) continue;
    T_Matrix m;
    box->vrNodeCall::space->getMatrix(m);
    out[box->net_base] = {m.row[3], box->hidden()};
  }
  return out;
}

// The first trash box of the route that this station owns, taken out of the race as a world part
// that leaves takes its boxes.
int32_t remove_a_trash_box(const void* route) {
  for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box()) {
    auto* box = dynamic_cast<_TrashBox*>(b);
    if (!box || box->received || box->net_base < 0 || !in_module(*box, route)) continue;
    const int32_t base = box->net_base;
    if (box->manager) box->manager->remove(box);
    delete box;
    return base;
  }
  return -1;
}

class ReplayPlay : public RaceFixture {
 protected:
  void start() {
    install_recording();
    game_settings().recording = 1;  // the record switch on
    RaceFixture::start();
  }
  // The race driven: up from frame 10, left for a second from frame 300; `at` runs before each frame.
  void race(int frames, const std::function<void(int)>& at = {}) {
    for (int f = 1; f <= frames; ++f) {
      if (f == 10) key(platform::vk::up, true);
      if (f == 300) key(platform::vk::left, true);
      if (f == 360) key(platform::vk::left, false);
      if (at) at(f);
      frame();
    }
  }
  // The replay played to a few ticks before its end (its referee starts it again four ticks before
  // the end), then stopped and stepped on to the last tick as the panel's step button does.
  void replay_to_the_last_tick() {
    ReplayAppl& r = *app->replayScene;
    const uint32_t last = r.lastTick;
    ASSERT_GT(last, 8u);
    for (uint32_t f = 0; f < last + 30 && r.frameCounter + 8 < last; ++f) frame();
    ASSERT_GE(r.frameCounter + 8, last);
    r.replaySpeed = 0.0;
    for (int f = 0; f < 30 && r.frameCounter < last; ++f) {
      r.stepRequest = 1;
      frame();
    }
    ASSERT_EQ(r.frameCounter, last);
    // Stopped, it stays at its end.
    for (int f = 0; f < 10; ++f) frame();
    EXPECT_EQ(r.frameCounter, last);
  }
  static std::vector<uint8_t> file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ReplayPlay, ARaceReplaysToTheSameBits) {
  start();
  // The route's own boxes: a world part's are announced as the part joins the race, and a replay
  // makes their copies only when the part stands in the replay's scene at that moment.
  const void* route = app->raceScene->modules.front().get();
  int32_t removed = -1;
  race(600, [&removed, route](int f) {
    if (f == 200) removed = remove_a_trash_box(route);
  });
  const std::map<int32_t, T_Matrix> live = placements(false);
  if (live.empty()) GTEST_SKIP() << "the race's trucks are not the truck object yet";
  const std::map<int32_t, BoxPlace> boxes = trash_places(false, route);
  ASSERT_GE(removed, 0) << "the circuit has loose cargo";
  ASSERT_FALSE(boxes.empty());
  auto* light = static_cast<_Traffic_Light*>(current_viewer()->trafficLight);
  ASSERT_NE(light, nullptr);
  const int32_t lightState = light->state;
  app->raceScene->history_close();

  const std::vector<uint8_t> b = file("tr.tr");
  ASSERT_GE(b.size(), 24u);
  int32_t word;
  std::memcpy(&word, &b[0], 4);
  EXPECT_EQ(word, 402);
  std::memcpy(&word, &b[4], 4);
  EXPECT_EQ(word, -4096);
  std::memcpy(&word, &b[b.size() - 8], 4);
  EXPECT_EQ(word, 600);
  // Each tick holds every object's state once (the table's records between two frame records):
  // nothing the replay does not need.
  {
    history::Reader reader;
    reader.load(std::vector<uint8_t>(b.begin() + 4, b.end()));
    std::map<std::pair<int, int>, int> inTick;
    int states = 0, repeated = 0;
    history::Record r;
    for (uint32_t at = 0; reader.read(at, r); at = r.next) {
      if (r.tag == history::kFrame) inTick.clear();
      if (r.tag != history::kPacket) continue;
      packet p;
      p.setData(r.payload, r.length);
      static uint8_t bytes[packet::kSize];
      int type = 0;
      for (int c = p.first(type); c == packet::ok; c = p.next(type)) {
        int id = -1, flags = 0, n = 0;
        float pose[12];
        if (type == packet::kPose) p.getPose(id, flags, pose);
        if (type == packet::kBytes) p.getBytes(id, n, bytes, int(sizeof bytes));
        // Object states, not the messages (announcements, contacts, truck messages) under 1000.
        if (id < 1000 && id != 982) continue;
        ++states;
        repeated += ++inTick[{type, id}] > 1;
      }
    }
    EXPECT_GT(states, 600 * 10);
    EXPECT_EQ(repeated, 0);
  }

  // Two rounds of the replay, the second the one its referee starts when the first, played on
  // from its last tick, ends.
  ASSERT_TRUE(start_replay(*app));
  for (int pass = 0; pass < 2; ++pass) {
    replay_to_the_last_tick();
    const std::map<int32_t, T_Matrix> copies = placements(true);
    ASSERT_EQ(copies.size(), live.size()) << pass;
    for (const auto& [id, m] : live) {
      ASSERT_TRUE(copies.count(id)) << id;
      const T_Matrix& c = copies.at(id);
      EXPECT_EQ(std::memcmp(&c.row[3], &m.row[3], sizeof(T_Vector)), 0) << id << " pass " << pass;
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.row[r][k], m.row[r][k], 2e-3) << id << " " << r << k;
    }
    // The view is on the first truck the race made, the player's.
    ASSERT_NE(current_viewer(), nullptr);
    ASSERT_NE(app->replayScene->watched, nullptr);
    auto* watched = dynamic_cast<_Vehicle*>(app->replayScene->watched->task());
    ASSERT_NE(watched, nullptr);
    EXPECT_EQ(watched->net_base, live.begin()->first);
    auto* copy = static_cast<_Traffic_Light*>(current_viewer()->trafficLight);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->state, lightState);
    EXPECT_EQ(copy->replaying, 1);
    // The trash boxes stand where they stood; the one the race took away is out of sight.
    const std::map<int32_t, BoxPlace> boxCopies = trash_places(true);
    for (const auto& [id, place] : boxes) {
      ASSERT_TRUE(boxCopies.count(id)) << id << " pass " << pass;
      const BoxPlace& c = boxCopies.at(id);
      EXPECT_FALSE(c.hidden) << id;
      EXPECT_NEAR(c.at.x, place.at.x, 1e-3) << id;
      EXPECT_NEAR(c.at.y, place.at.y, 1e-3) << id;
      EXPECT_NEAR(c.at.z, place.at.z, 1e-3) << id;
    }
    ASSERT_TRUE(boxCopies.count(removed)) << pass;
    EXPECT_TRUE(boxCopies.at(removed).hidden) << pass;

    // Played on, it starts again from its first ticks, the trucks made anew.
    app->replayScene->replaySpeed = 1.0;
    frame();
    EXPECT_LT(app->replayScene->frameCounter, 20u) << pass;
    EXPECT_EQ(app->replayScene->replaySpeed, 1.0) << pass;
    EXPECT_EQ(placements(true).size(), live.size()) << pass;
    ASSERT_NE(app->replayScene->watched, nullptr) << pass;
  }
}

TEST_F(ReplayPlay, AReplayStartsAgainFourTicksBeforeItsEnd) {
  start();
  race(60);
  app->raceScene->history_close();
  const std::vector<uint8_t> whole = file("tr.tr");
  // An end record whose number is damaged (its lengths still agree) names a tick no frame reaches.
  std::vector<uint8_t> farEnd = whole;
  farEnd[farEnd.size() - 6] = 0x7F;
  for (const auto& [what, bytes] : {std::pair{"whole", whole}, std::pair{"end number damaged", farEnd}}) {
    {
      std::ofstream out("tr.tr", std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(start_replay(*app)) << what;
    frame();
    ReplayAppl& r = *app->replayScene;
    const uint32_t last = r.lastTick;
    ASSERT_EQ(last, 60u) << what;
    // Three rounds' frames: the tick played climbs to a few before the end (the referee, within
    // the frame, sees the next tick interpolated: four before the end; a frame can pass more than
    // one tick), and never to the last tick; then the replay starts again.
    uint32_t highest = 0, previous = 0;
    int rounds = 0;
    for (uint32_t f = 0; f < 3 * last; ++f) {
      frame();
      highest = std::max(highest, r.frameCounter);
      if (r.frameCounter < previous) {
        ++rounds;
        EXPECT_GE(previous + 8, last) << what << ": started again early, at tick " << previous;
        EXPECT_NE(r.watched, nullptr) << what;
        EXPECT_EQ(tv_camera().state, tv_locked) << what;
      }
      previous = r.frameCounter;
    }
    EXPECT_GE(rounds, 2) << what;
    EXPECT_LT(highest + 4, last) << what;
    EXPECT_GE(highest + 8, last) << what;
  }
  // The damaged end is told once, not at every round.
  const std::string warnings = read_file("warn.log");
  const std::string told = "end record names another last tick";
  const size_t at = warnings.find(told);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(warnings.find(told, at + 1), std::string::npos);
  // Its tick, and a cut recording's count of whole records, are told as numbers, in decimal as
  // every count the game tells (they were hexadecimal with no mark: 423 for 1,059 records).
  const auto records = [](const std::vector<uint8_t>& bytes) {
    history::Reader reader;
    reader.load(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));  // after the header word
    return reader;
  };
  EXPECT_NE(warnings.find(told + " than its frames " + std::to_string(records(farEnd).last_tick()) + "\n"), std::string::npos)
      << warnings;
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);  // into the end record
  const history::Reader damaged = records(cut);
  ASSERT_TRUE(damaged.damaged());
  ASSERT_GE(damaged.count(), 10u);  // where the two forms differ
  {
    std::ofstream out("tr.tr", std::ios::binary);
    out.write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
  }
  ASSERT_TRUE(start_replay(*app));
  frame();
  EXPECT_NE(read_file("warn.log").find("plays only as far as its whole records go; whole records " +
                                       std::to_string(damaged.count()) + "\n"),
            std::string::npos)
      << read_file("warn.log");
}

TEST_F(ReplayPlay, TheTvCameraShowsTheReplayUnderTheMakesHeadLamps) {
  // A make's head lamp, as a truck model names it (the default world's trucks carry none).
  vrNodeLamp lamp("lamp_zarech");
  lamp.light.position = lamp.loadedPosition = T_Vector(0.0f, 4.0f, 1.0f);  // as the scene file places it
  int registration = 0;
  void* owner = name_registry().owner();
  name_registry().set_owner(&registration);
  name_registry().add("lamp_zarech", &lamp, NameKind::node);
  name_registry().set_owner(owner);

  start();
  race(100);
  app->raceScene->history_close();
  ASSERT_EQ(game_settings().cameraMode, camera_cab);
  game_settings().lamps = 1;
  game_settings().weather = 0;
  ASSERT_TRUE(start_replay(*app));
  for (int f = 0; f < 3; ++f) frame();
  ReplayAppl& r = *app->replayScene;
  EXPECT_DOUBLE_EQ(r.env.nearDist, 0.2);
  EXPECT_EQ(lamp.light.type, 3u);
  EXPECT_EQ(lamp.enabled, 1);
  EXPECT_FLOAT_EQ(lamp.light.attenuation1, 0.0001f);
  EXPECT_FLOAT_EQ(lamp.light.direction.y, 1.0f);
  EXPECT_FLOAT_EQ(lamp.light.position.y, 4.0f);
  EXPECT_FLOAT_EQ(lamp.light.cone, 3.14159265f / 20);
  EXPECT_FLOAT_EQ(lamp.light.cone + lamp.light.penumbra, 3.14159265f / 10);

  // The camera drives the view: the viewer, put in its chase view, shows the director's shot.
  TV_Camera& tv = tv_camera();
  EXPECT_EQ(tv.owner, &r);
  EXPECT_EQ(tv.state, tv_locked);
  _Viewer* viewer = current_viewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->cameraMode, camera_chase);
  EXPECT_EQ(game_settings().cameraMode, camera_cab);  // the races keep the player's view
  for (int f = 0; f < 20; ++f) {
    ASSERT_NE(tv.director, nullptr);
    const T_Matrix before = tv.director->camera;
    frame();
    ASSERT_EQ(current_viewer(), viewer);
    // The shot of this tick or, when the director ran after the viewer, of the last; a road shot
    // (kind 3) leaves the view to the chase camera.
    const auto same = [&](const T_Matrix& m) { return std::memcmp(&viewer->camera, &m, sizeof m) == 0; };
    if (tv.director->kind != 3) {
      EXPECT_TRUE(same(before) || same(tv.director->camera)) << f;
    }
  }

  // The sky test nodes: none in rain; the first or the second sky.
  struct Sky {
    int32_t weather, value, background;
  };
  for (const Sky& c : {Sky{0, 0, 0}, Sky{0, 1, 4}, Sky{1, 0, -1}, Sky{1, 1, -1}}) {
    game_settings().weather = c.weather;
    ASSERT_NE(race_world_calls().switch_sky, nullptr);
    race_world_calls().switch_sky(&r, c.value);
    EXPECT_EQ(r.env.background, c.background) << c.weather << " " << c.value;
  }
  game_settings().weather = 0;

  // Without the lamps option the lamps are hidden.
  game_settings().lamps = 0;
  r.restartRequest = 1;
  frame();
  EXPECT_TRUE(lamp.flags & 1);

  // Stopped, the replay lets go of the camera (its director went with its tasks).
  r.stop();
  EXPECT_EQ(tv.director, nullptr);
  EXPECT_EQ(tv.state, tv_off);
  name_registry().remove_owner(&registration);
}

TEST_F(ReplayPlay, TheWipersSwitchPlaysBack) {
  // The race's wipers switch goes into the recording; the replay's wipers read it back from the
  // replay scene (off, 1, at each start).
  start();
  race(120, [](int f) {
    if (f == 60) key('W', true);
    if (f == 61) key('W', false);
  });
  app->raceScene->history_close();
  ASSERT_TRUE(start_replay(*app));
  ReplayAppl& r = *app->replayScene;
  frame();
  EXPECT_EQ(r.started, 1);
  for (int f = 0; f < 110 && r.frameCounter < 100; ++f) frame();
  ASSERT_GE(r.frameCounter, 70u);
  EXPECT_EQ(r.started, 0);
}

TEST_F(ReplayPlay, TheGaugesReadTheRecordedTrucksOwnSpeedAndGear) {
  // A race driven slowly: away from the grid, braked to a stop, backed off in reverse and left to
  // roll; what the race's gauges read at each tick is what the replay's read at that tick.
  set_ini_keys({"aicar=0"});
  start();
  ASSERT_NE(current_viewer(), nullptr);
  current_viewer()->vehicle->set_start_permission(1);
  struct Reading {
    int32_t speed, gear;
  };
  std::map<uint32_t, Reading> raced;
  int backwards = 0, fastest = 0;
  const auto run = [&](int frames) {
    for (int f = 0; f < frames; ++f) {
      frame();
      const GaugeReadings r = current_viewer()->gauge_readings();
      raced[app->raceScene->frameCounter] = {r.speed, r.gear};
      backwards += player()->speed_forward < -0.5f;
      fastest = std::max(fastest, r.speed);
    }
  };
  run(5);
  key(platform::vk::up, true);
  run(60);
  key(platform::vk::up, false);
  key(platform::vk::down, true);
  run(80);
  key(platform::vk::down, false);
  tap('X');
  run(30);
  key(platform::vk::up, true);
  run(90);
  key(platform::vk::up, false);
  tap('A');  // out of reverse: it rolls on backwards
  run(60);
  app->raceScene->history_close();
  ASSERT_GT(backwards, 30) << "it went backwards for a while";
  ASSERT_LT(fastest, 40) << "a slow race";

  ASSERT_TRUE(start_replay(*app));
  ReplayAppl& r = *app->replayScene;
  tap('V');  // into the cab, as the player watches the gauges
  int compared = 0, wrong = 0;
  for (int f = 0; f < 400 && r.frameCounter + 8 < r.lastTick; ++f) {
    frame();
    ASSERT_NE(current_viewer(), nullptr);
    ASSERT_EQ(current_viewer()->truck_object(), dynamic_cast<_Vehicle*>(r.watched->task()));
    const GaugeReadings shown = current_viewer()->gauge_readings();
    // The truck's figures travel a tick apart from its pose and in steps of 100/255 km/h.
    bool found = false;
    for (uint32_t t = r.frameCounter > 2 ? r.frameCounter - 2 : 0; t <= r.frameCounter + 2 && !found; ++t)
      found = raced.count(t) && std::abs(raced.at(t).speed - shown.speed) <= 1 && raced.at(t).gear == shown.gear;
    if (found) {
      ++compared;
      continue;
    }
    if (++wrong > 5) continue;  // the first few told
    ADD_FAILURE() << "tick " << r.frameCounter << ": the replay reads " << shown.speed << " km/h in gear word "
                       << shown.gear << ", the race read " << (raced.count(r.frameCounter) ? raced.at(r.frameCounter).speed : -1)
                       << " km/h in gear word " << (raced.count(r.frameCounter) ? raced.at(r.frameCounter).gear : -1);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(compared, 250);
}

TEST_F(ReplayPlay, RecordingsThatCannotBePlayed) {
  start();
  race(80);
  app->raceScene->history_close();
  const std::vector<uint8_t> whole = file("tr.tr");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool starts;
  };
  std::vector<Case> cases;
  cases.push_back({"missing", {}, false});
  cases.push_back({"eleven bytes", {whole.begin(), whole.begin() + 11}, false});
  std::vector<uint8_t> bad = whole;
  bad[0] = 0x90;  // mode 400
  cases.push_back({"no race mode", bad, false});
  // The header and its mark, cut there: not started (it would stay black, without its panel).
  std::vector<uint8_t> empty(whole.begin(), whole.begin() + 16);
  cases.push_back({"header and mark", empty, false});
  // Header, mark and end only: a whole recording of nothing, which plays nothing, watches nothing.
  empty.insert(empty.end(), whole.end() - 16, whole.end());
  cases.push_back({"header only", empty, true});
  cases.push_back({"cut short", {whole.begin(), whole.end() - 300}, true});
  bad = whole;
  for (size_t i = 20; i < bad.size(); i += 13) bad[i] ^= 0xA5;
  // Broken in its first packet: nothing to play, so it is not started.
  cases.push_back({"damaged", bad, false});
  // Broken after its first few ticks: too few to show anything before the replay starts again.
  {
    history::Reader r;
    r.load({whole.begin() + 4, whole.end()});
    size_t at = 0;  // the start of the tenth frame record, in the file
    history::Record record;
    for (uint32_t i = 0, frames = 0; !at && r.read(i, record); i = record.next)
      if (record.tag == history::kFrame && ++frames == 10) at = size_t(record.at) + 4;
    ASSERT_GT(at, 0u);
    bad.assign(whole.begin(), whole.begin() + std::ptrdiff_t(at));
    bad.insert(bad.end(), 40, 0xA5);
    cases.push_back({"whole for ten ticks", bad, false});
  }
  for (const Case& c : cases) {
    std::filesystem::remove("tr.tr");
    if (!c.bytes.empty() || std::string(c.what) != "missing") {
      std::ofstream out("tr.tr", std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    }
    EXPECT_EQ(start_replay(*app), c.starts) << c.what;
    for (int f = 0; f < 40; ++f) frame();
  }
}

TEST_F(ReplayPlay, ARecordingOfAnotherColourDepthFindsTheRoomsItNamesByTheirPlace) {
  // Each colour depth has its own scene file, its rooms named otherwise: a recording of another
  // depth names rooms this scene lacks (written here by renaming every room the file names).
  start();
  race(20);
  std::map<int32_t, std::string> rooms;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
    if (!v->received && v->net_base >= 0 && v->item_space) rooms[v->net_base] = v->item_space->name();
  ASSERT_FALSE(rooms.empty());
  app->raceScene->history_close();
  std::vector<uint8_t> bytes = file("tr.tr");
  int renamed = 0;
  for (size_t i = 0; i + 5 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "room_", 5) == 0) std::memcpy(&bytes[i], "moor_", 5), ++renamed;
  ASSERT_GT(renamed, 0);
  {
    std::ofstream out("tr.tr", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ASSERT_TRUE(start_replay(*app));
  for (int f = 0; f < 10; ++f) frame();
  int copies = 0;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) {
    if (!v->received || !rooms.count(v->net_base)) continue;
    ++copies;
    ASSERT_NE(v->item_space, nullptr) << v->net_base << " stands in a room";
    EXPECT_EQ(v->item_space->name(), rooms.at(v->net_base)) << v->net_base;
  }
  EXPECT_EQ(copies, int(rooms.size()));
  ASSERT_NE(app->replayScene->watched, nullptr);
}

}  // namespace
