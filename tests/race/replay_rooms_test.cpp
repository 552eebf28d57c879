// Each route raced with the computer driving the player's truck and recorded, then replayed in
// process by a fresh game at the normal speed and four times faster: at every tick the replay
// plays, each truck stands in the room it stood in during the race, and the view looks from the
// room the race's view looked from, so the world parts around the watched truck are the race's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/racer_truck.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race_fixture.h"
#include "scene/module.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"

namespace {

// A room as "part:room" (world parts reuse room names).
std::string room_name(const vrNode* room) {
  if (!room) return "(none)";
  const auto* part = static_cast<const vrModule*>(room->owner);
  return (part ? part->name : std::string("?")) + ":" + (room->name() ? room->name() : "?");
}

// What a tick shows: every truck's room by its identifier, and the view's room.
struct TickRooms {
  std::map<int32_t, std::string> trucks;
  std::string view;
};

TickRooms rooms_now(vrSceneAppl* scene, bool received) {
  TickRooms t;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
    if (v->received == received && v->net_base >= 0) t.trucks[v->net_base] = room_name(v->item_space);
  t.view = room_name(scene->viewer_room());
  return t;
}

struct Route {
  const char* folder;
  int frames;  // long enough for the trucks to pass the first doors
};

class ReplayRooms : public RaceFixture, public ::testing::WithParamInterface<Route> {
 protected:
  // The game started on a route's race, recording it to `recording` when one is named.
  void launch(const char* route, const char* recording) {
    app = std::make_unique<__CarvSysAppl>();
    app->firstRaceRoute = route;
    if (recording) app->firstRaceRecording = recording;
    install_scene_font_services();
    install_scene_car_world();
    install_race_world();
    install_thrown_objects();
    static const char* const argv[] = {"haulway"};
    ASSERT_TRUE(app->InitInstance(1, argv));
  }
  void SetUp() override {
    RaceFixture::SetUp();
    saved = game_settings();
  }
  void TearDown() override {
    computer_drives_player() = false;
    RaceFixture::TearDown();
    game_settings() = saved;
  }
  GameSettings saved;
};

// Whether `rooms` at tick `tick` is what the race had within `slack` ticks of it: a replay shows a
// tick's placement blended toward the next one's, and the chase camera stands a little behind.
bool near_the_race(const std::map<uint32_t, TickRooms>& race, uint32_t tick, int slack, const std::string& room,
                   int32_t truck) {
  for (int d = -slack; d <= slack; ++d) {
    const auto at = race.find(uint32_t(int64_t(tick) + d));
    if (at == race.end()) continue;
    if (truck < 0 ? at->second.view == room : at->second.trucks.count(truck) && at->second.trucks.at(truck) == room)
      return true;
  }
  return false;
}

TEST_P(ReplayRooms, EveryTickOfTheReplayStandsInTheRacesRooms) {
  const Route route = GetParam();
  install_recording();
  computer_drives_player() = true;
  launch(route.folder, "tr.tr");
  std::map<uint32_t, TickRooms> race;
  std::map<std::string, int> seen;
  for (int f = 0; f < route.frames; ++f) {
    frame();
    race[app->raceScene->frameCounter] = rooms_now(app->raceScene, false);
    for (const auto& [id, room] : race[app->raceScene->frameCounter].trucks) ++seen[room];
  }
  // The race itself went through doors: its trucks stood in more than one room.
  ASSERT_GE(seen.size(), 2u) << "the race stayed in its first room; drive longer";
  app->raceScene->history_close();
  // Played as DEMO plays it, by a program that has not driven the route: the recording's rooms
  // are the replay's own.
  computer_drives_player() = false;
  app.reset();
  game_settings().recording = 0;  // the second program's race is not recorded over the file
  launch(std::strcmp(route.folder, "trial") == 0 ? "circuit" : "trial", nullptr);
  app->replayScene->recording = "tr.tr";

  for (const double speed : {1.0, 4.0}) {
    SCOPED_TRACE("replayed at " + std::to_string(speed) + "x");
    ASSERT_TRUE(start_replay(*app));
    ReplayAppl& r = *app->replayScene;
    r.replaySpeed = speed;
    // A replay shows a tick's placement blended toward the next one's, and its chase camera
    // settles from where the replay starts: near a door the rooms may change some ticks apart.
    const int slack = 5 + int(speed), viewSlack = 20 + int(speed);
    int compared = 0, wrongTruck = 0, wrongView = 0;
    std::string first;
    for (int f = 0; f < route.frames + 20; ++f) {
      frame();
      // The scene opens the recording at its first frame and makes the copies in the first ticks;
      // its referee starts it again a few ticks before the end.
      if (r.lastTick == 0 || r.frameCounter < 4) continue;
      if (r.frameCounter + 10 >= r.lastTick) break;
      const TickRooms now = rooms_now(&r, true);
      ++compared;
      for (const auto& [id, room] : now.trucks)
        if (!near_the_race(race, r.frameCounter, slack, room, id) && ++wrongTruck == 1)
          first = "tick " + std::to_string(r.frameCounter) + ": truck " + std::to_string(id) + " in " + room +
                  ", in the race " + (race.count(r.frameCounter) && race[r.frameCounter].trucks.count(id)
                                           ? race[r.frameCounter].trucks[id]
                                           : std::string("(not there)"));
      if (!near_the_race(race, r.frameCounter, viewSlack, now.view, -1) && ++wrongView == 1 && first.empty())
        first = "tick " + std::to_string(r.frameCounter) + ": the view from " + now.view + ", in the race from " +
                race[r.frameCounter].view;
    }
    EXPECT_GT(compared, route.frames / int(speed) / 2);
    // A truck standing on a door's line may count a tick or so on the other side; a copy that does
    // not follow its truck through the doors is wrong for hundreds of ticks.
    EXPECT_LE(wrongTruck, compared / 50) << first;
    EXPECT_LE(wrongView, compared / 50) << first;
    r.replaySpeed = 0.0;
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, ReplayRooms,
                         ::testing::Values(Route{"circuit", 700}, Route{"night", 700}, Route{"count", 1000},
                                           Route{"mount", 850}, Route{"trial", 700}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace

