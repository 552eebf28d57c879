// The steering keys held at speed as a player holds them, Up held from the grid: the truck turns,
// slides or runs wide and ends on its wheels, on every route, alone and with the world's rivals on the
// grid (the player's slot moves with their number), in even frames and in a window's uneven ones,
// with every generated truck, loaded and empty, at both ends of the assist setting and with the
// manual box. (With the centre of mass at the axles and the load reckoned from the body's floor,
// half a second of lock at the country's 54 km/h slid the loaded truck sideways on the asphalt until
// its inner wheels lifted, and it lay down on its side.)
//
// HAULWAY_STEERING_SWEEP=1 tries every start (each 20 frames), each hold and each side in every
// case instead of the rotating sample the suite plays: some hours of a core, for a soak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "race/game_settings.h"
#include "race/race_fixture.h"
#include "race/race_scene.h"
#include "tests/sanitized_build.h"

namespace {

// How a try ended: the model never found the truck overturned, and it stands with every wheel on
// the ground and its up axis along the ground's, unless the ground under it is steeper than 35
// degrees (the mountain's rock beyond its verge, where a truck run up it may tip).
struct Ending {
  bool parked = false;
  int contacts = 0;
  float onWheels = 1;  // the truck's up axis against the mean normal of the ground its wheels touch
  float groundUp = 1;  // that normal's z
  float steepest = 1;  // the z of the steepest ground a wheel touched
  float lowestUp = 1;
  float kmh = 0;        // the speed when the key went down
  bool started = false;  // the try's start came before the truck left the road
  T_Vector at;
};

// One try: the steering key (`key`) held `hold` frames from the `start`-th start point, each 20
// frames on from where the truck first makes 40 km/h; the computer's driver drives it there when
// `driven` (past the first bend), else Up alone from the grid.
struct Try {
  bool driven;
  int start;
  int hold;
  int key;
};

bool full_sweep() {
  const char* v = std::getenv("HAULWAY_STEERING_SWEEP");
  return v && *v && *v != '0';
}

constexpr int kHolds[] = {8, 13, 19, 38};  // 0.3, 0.5, 0.75 and 1.5 s of 40 ms frames (a window's mean)

class SteeringAtSpeed : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    game_settings().truckChoice = 0;
    unsetenv("HAULWAY_FRAME_LENGTHS");
    RaceFixture::TearDown();
  }
  // The race on `route` with `rivals` computer trucks, in a window's uneven frames or even ones.
  void start_race(const char* route, int rivals, bool window, std::vector<std::string> keys = {}) {
    if (window)
      setenv("HAULWAY_FRAME_LENGTHS", "400:5-60:7", 1);
    else
      unsetenv("HAULWAY_FRAME_LENGTHS");
    keys.push_back("aicar=" + std::to_string(rivals));
    keys.push_back("xres=160");
    keys.push_back("yres=120");
    set_ini_keys(keys);
    start(route);
  }
  _Vehicle* truck() { return current_viewer()->truck_object(); }
  int on_asphalt() {
    int n = 0;
    for (const Ground& g : player()->ground) n += g.contact && g.surface.present && g.surface.type == 1;
    return n;
  }

  Ending play(const Try& t) {
    Ending e;
    race_scene()->restartRequest = 1;
    for (int f = 0; f < 3; ++f) frame();
    computer_drives_player() = t.driven;
    int f = 0, first40 = -1;
    auto step = [&] {
      drive_frame();
      ++f;
    };
    while (f < 10) step();
    key(platform::vk::up, true);
    // To the start point; a truck driven by Up alone that leaves the asphalt (the first bend) or
    // meets the roadside first never starts.
    for (; f < 4000; step()) {
      _Car_V* car = player();
      if (first40 < 0 && car->speed_forward * 3.6f >= 40.0f) first40 = f;
      if (first40 >= 0 && f >= first40 + 20 * t.start) break;
      if (!t.driven && first40 >= 0 && (on_asphalt() < 2 || (truck()->step_report & 16))) return e;
    }
    _Car_V* car = player();
    if (t.driven) {
      // The player takes the wheel: the keys again, Up still held.
      computer_drives_player() = false;
      car->input.analog_pedals = 0;
      car->input.analog_steering = 0;
      car->input.steering = 0;
    }
    e.started = true;
    e.kmh = car->speed_forward * 3.6f;
    key(t.key, true);
    auto watch = [&](int n) {
      for (int i = 0; i < n; ++i) {
        step();
        e.lowestUp = std::fmin(e.lowestUp, car->body_matrix.row[2].z);
        e.parked = e.parked || car->parked;
        for (const Ground& g : car->ground)
          if (g.contact) e.steepest = std::fmin(e.steepest, g.normal.z);
      }
    };
    watch(t.hold);
    key(t.key, false);
    watch(75);  // Up held on for some two seconds after
    key(platform::vk::up, false);
    key(platform::vk::down, true);
    watch(100);
    key(platform::vk::down, false);
    watch(25);
    T_Vector n(0, 0, 0);
    for (const Ground& g : car->ground) {
      e.contacts += g.contact;
      if (g.contact) n = n + g.normal;
    }
    const float l = n.length();
    if (l > 0) {
      e.onWheels = dot(car->body_matrix.row[2], n) / l;
      e.groundUp = n.z / l;
    }
    e.at = car->body_matrix.row[3];
    return e;
  }

  // One frame as the player drives it. With the manual box the player puts it in first gear at the
  // green light and shifts up as the engine nears its top revs.
  void drive_frame() {
    _Car_V* c = player();
    int tap = 0;
    if (c && c->auto_gear == 0 && c->input.enabled && c->gear_request == 0) {
      if (c->gear == 1) tap = 'S';
      else if (c->gear >= 2 && c->gear < c->gear_top && c->engine_speed > 1.6f * c->max_power_speed) tap = 'A';
    }
    if (tap) key(tap, true);
    frame();
    if (tap) key(tap, false);
  }

  // How many start points (each 20 frames from 40 km/h) Up alone from the grid meets before the truck
  // leaves the asphalt at the first bend or meets the roadside.
  int straight_starts() {
    race_scene()->restartRequest = 1;
    for (int f = 0; f < 3; ++f) frame();
    int first40 = -1, f = 0;
    key(platform::vk::up, true);
    for (; f < 4000; ++f) {
      drive_frame();
      _Car_V* car = player();
      if (first40 < 0 && car->speed_forward * 3.6f >= 40.0f) first40 = f;
      if (first40 >= 0 && (on_asphalt() < 2 || (truck()->step_report & 16))) break;
    }
    key(platform::vk::up, false);
    // The rivals and a window's frames take each run its own way: the last third is left as a margin.
    return first40 < 0 ? 1 : std::max(1, (f - first40) / 20 * 2 / 3);
  }

  // Plays the tries and checks each ending; returns how many started.
  int play_all(const std::vector<Try>& tries) {
    int started = 0;
    for (const Try& t : tries) {
      const Ending e = play(t);
      if (!e.started) continue;
      ++started;
      if (full_sweep())
        std::printf("try %s %d %s %d: %.1f km/h, ended on its wheels %.3f (ground %.3f, steepest %.3f), lowest lean %.3f%s\n",
                    t.driven ? "driven" : "alone", t.start, t.key == platform::vk::left ? "L" : "R", t.hold, e.kmh,
                    e.onWheels, e.groundUp, e.steepest, e.lowestUp, e.parked ? ", overturned" : "");
      SCOPED_TRACE(testing::Message() << (t.driven ? "driven to" : "Up alone to") << " start " << t.start << ", "
                                      << (t.key == platform::vk::left ? "Left" : "Right") << " held " << t.hold
                                      << " frames at " << e.kmh << " km/h; ended at (" << e.at.x << ", " << e.at.y << ")");
      if (e.steepest < 0.82f) continue;  // run up the rock beyond a verge
      EXPECT_FALSE(e.parked) << "the model found it overturned";
      EXPECT_EQ(e.contacts, 4) << "a wheel off the ground";
      EXPECT_GT(e.onWheels, 0.9f) << "it stands leant over, its lowest lean " << std::acos(e.lowestUp) * 57.3f
                                  << " degrees";
    }
    return started;
  }
};

// The tries of one case: Up alone from the grid to each start before the first bend, and the
// computer's driver to each start on past the second, the holds and sides rotating with the case's
// number so that the cases between them try each at every stretch; the sweep tries all of them.
std::vector<Try> tries_for(int caseNumber, int straightStarts) {
  std::vector<Try> out;
  const int L = platform::vk::left, R = platform::vk::right;
  if (full_sweep()) {
    for (bool driven : {false, true})
      for (int s = 0; s < (driven ? 80 : straightStarts); ++s)
        for (int h : kHolds)
          for (int k : {L, R}) out.push_back({driven, driven ? straightStarts + s : s, h, k});
    return out;
  }
  const int c = caseNumber;
  for (int i = 0; i < 2; ++i)
    out.push_back({false, (c * 3 + i * 16) % straightStarts, kHolds[(c + i) % 4], (c + i) % 2 ? R : L});
  out.push_back({true, straightStarts + (c * 7) % 50, kHolds[(c + 2) % 4], c % 2 ? L : R});
  return out;
}

struct RouteRivals {
  const char* route;  // the race's folder, "" for the circuit
  int rivals;
  bool window;
};

class SteeringOnRoutes : public SteeringAtSpeed, public ::testing::WithParamInterface<RouteRivals> {};

TEST_P(SteeringOnRoutes, TheTruckEndsOnItsWheels) {
  // Margins of the generated trucks' data: the turn's code runs under the sanitizers elsewhere, and
  // these long runs would cost them most of an hour.
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  const RouteRivals& p = GetParam();
  start_race(*p.route ? p.route : nullptr, p.rivals, p.window);
  const int c = int(std::string(p.route).size()) * 5 + p.rivals + (p.window ? 17 : 0);
  const std::vector<Try> tries = tries_for(c, straight_starts());
  const int started = play_all(tries);
  if (!full_sweep()) {
    EXPECT_EQ(started, int(tries.size())) << "a try left the road before its start";
  }
}

std::vector<RouteRivals> route_cases() {
  std::vector<RouteRivals> out;
  for (const char* route : {"", "count", "mount", "night", "trial"})
    for (int rivals : {0, 4, 7})
      for (bool window : {false, true}) out.push_back({route, rivals, window});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Routes, SteeringOnRoutes, ::testing::ValuesIn(route_cases()),
                         [](const testing::TestParamInfo<RouteRivals>& i) {
                           return std::string(*i.param.route ? i.param.route : "circuit") + "_" +
                                  std::to_string(i.param.rivals) + (i.param.window ? "_window" : "_even");
                         });

// Every generated truck on the country (loaded) and the trial (empty), with the world's rivals, and
// the driving-controls screen's power at 0 and 100 and the manual box with the default truck.
struct TruckSetting {
  const char* route;
  int truck;  // -1 the default
  std::vector<std::string> keys;
};

class SteeringEveryTruck : public SteeringAtSpeed, public ::testing::WithParamInterface<TruckSetting> {};

TEST_P(SteeringEveryTruck, TheTruckEndsOnItsWheels) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  const TruckSetting& p = GetParam();
  start_race(p.route, 4, true, p.keys);
  if (p.truck >= 0) game_settings().truckChoice = p.truck;  // the next start builds it
  const int L = platform::vk::left, R = platform::vk::right;
  const int c = p.truck + 1;
  const int n = straight_starts();
  const std::vector<Try> tries = full_sweep() ? tries_for(c, n) : std::vector<Try>{{false, (c * 5) % n, kHolds[c % 4], c % 2 ? L : R}};
  const int started = play_all(tries);
  if (!full_sweep()) {
    EXPECT_EQ(started, int(tries.size())) << "the try left the road before its start";
  }
  if (p.truck >= 0) {
    EXPECT_EQ(player()->tech_index, p.truck);
  }
}

std::vector<TruckSetting> truck_cases() {
  std::vector<TruckSetting> out;
  for (const char* route : {"count", "trial"})
    for (int truck = 0; truck < 9; ++truck) out.push_back({route, truck, {}});
  for (const char* route : {"count", "trial"}) {
    out.push_back({route, -1, {"power=0"}});
    out.push_back({route, -1, {"power=100"}});
    out.push_back({route, -1, {"autgb=off"}});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Trucks, SteeringEveryTruck, ::testing::ValuesIn(truck_cases()),
                         [](const testing::TestParamInfo<TruckSetting>& i) {
                           std::string name = i.param.route;
                           if (i.param.truck >= 0) name += "_truck" + std::to_string(i.param.truck);
                           for (const std::string& k : i.param.keys) name += "_" + k.substr(0, k.find('=')) + k.substr(k.find('=') + 1);
                           return name;
                         });

}  // namespace
