// How the player's truck handles in the race, driven through the game with the keys: an arcade
// career's race grips harder than a simulated one; rain makes the road slippery and the spray heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "collision/surface_response.h"
#include "physics/car_v.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/sounds/race_sounds.h"
#include "race/sounds/truck_sound_levels.h"
#include "race_fixture.h"
#include "scene/node_access.h"
#include "scene/sound_sample.h"
#include "tests/sanitized_build.h"
#include "vehicle/vehicle.h"

namespace {

struct Turn {
  float turned = 0;     // heading change, anticlockwise (to the left) positive
  float lowestUp = 1;   // the smallest z of the truck's up axis
  bool parked = false;  // the model found it overturned
  float inside = 0;     // how far into the turn (to the left of its start line) the truck got
};

class Handling : public RaceFixture {
 protected:
  // The race built again with the settings as they stand now.
  void rebuild() {
    race_scene()->restartRequest = 1;
    for (int f = 0; f < 3; ++f) frame();
  }
  _Vehicle* truck() { return current_viewer()->truck_object(); }

  // Lets the player's truck go, holds the accelerator, and keeps it at `kmh` along its heading
  // for a second and a half while the gearbox catches up; then holds Left for `hold` frames (the
  // accelerator still down) and lets go for `after` frames.
  Turn full_lock(float kmh, int hold, int after) {
    current_viewer()->vehicle->set_start_permission(1);
    _Car_V* car = player();
    while (car->elapsed < 2.6f) frame();
    key(platform::vk::up, true);
    for (int f = 0; f < 75; ++f) {
      _Vehicle* v = truck();
      v->set_velocity(v->matrix.row[1] * (kmh / 3.6f));
      frame();
    }
    EXPECT_NEAR(car->speed_forward * 3.6f, kmh, 3.0f);
    return turn_left(hold, after);
  }

  // As a player drives it: the accelerator held from the green light until the truck reaches
  // `kmh`, then Left held as well for `hold` frames, then `after` frames with Left let go.
  Turn lock_at(float kmh, int hold, int after) {
    current_viewer()->vehicle->set_start_permission(1);
    _Car_V* car = player();
    while (car->elapsed < 2.6f) frame();
    key(platform::vk::up, true);
    for (int f = 0; f < 1500 && car->speed_forward * 3.6f < kmh; ++f) frame();
    EXPECT_NEAR(car->speed_forward * 3.6f, kmh, 3.0f);
    return turn_left(hold, after);
  }

  // Frames as the headless game steps them (its clock runs a tick ahead every third frame),
  // watching how far the player's truck leans and whether the model finds it overturned.
  struct Watch {
    int frames = 0;
    float lowestUp = 1;
    bool parked = false;
  };
  void game_frames(int n, Watch& w) {
    for (int i = 0; i < n; ++i, ++w.frames) {
      frame();
      if (w.frames % 3 == 2) platform::advance_virtual_clock(20.0);
      w.lowestUp = std::fmin(w.lowestUp, player()->body_matrix.row[2].z);
      w.parked = w.parked || player()->parked;
    }
  }

  // The automatic box takes a stopped truck out of its forward gear on its own, and its own request
  // of a step wins over a gear key pressed in that step: a player's X comes once it has.
  void settle_gearbox(Watch& w) {
    for (int f = 0; f < 50 && (player()->gear > 1 || player()->gear_request != 0); ++f) game_frames(1, w);
  }

  Turn turn_left(int hold, int after) {
    _Car_V* car = player();
    Turn t;
    const float before = heading_of(car->body_matrix);
    const T_Vector from = car->body_matrix.row[3], right = car->body_matrix.row[0];
    key(platform::vk::left, true);
    for (int f = 0; f < hold + after; ++f) {
      if (f == hold) key(platform::vk::left, false);
      frame();
      t.lowestUp = std::fmin(t.lowestUp, car->body_matrix.row[2].z);
      t.parked = t.parked || car->parked != 0;
      if (f == hold + 10) t.turned = turned_between(before, heading_of(car->body_matrix));
    }
    key(platform::vk::up, false);
    const T_Vector d = car->body_matrix.row[3] - from;
    t.inside = -(d.x * right.x + d.y * right.y);
    return t;
  }
};

TEST_F(Handling, ArcadeGripsHarderAndRainLetsTheTruckSlide) {
  // The tyres' grip is measured at the keys' plain lock: the lock held within the grip would keep
  // the dry truck from sliding at all, and then the firmer grip of arcade handling shows nothing.
  set_ini_keys({"default_ASS_steering=off"});
  start();
  ASSERT_NE(current_game(), nullptr);
  const Turn dry = full_lock(50, 25, 15);
  EXPECT_EQ(player()->input.simulation, 1);
  EXPECT_EQ(road_wet, 0);
  EXPECT_EQ(player()->loose_skid_always, 1) << "loose ground skids outside the trial";

  game_settings().weather = 1;
  rebuild();
  EXPECT_EQ(road_wet, 1);
  const Turn wet = full_lock(50, 25, 15);
  game_settings().weather = 0;

  current_game()->arcade = 1;
  rebuild();
  EXPECT_EQ(player()->input.simulation, 0);
  EXPECT_EQ(road_wet, 0);
  const Turn arcade = full_lock(50, 25, 15);
  current_game()->arcade = 0;

  // The same corner at the same speed: on the wet road the tyres hold less and the truck turns
  // less; with arcade handling they hold twice as much.
  EXPECT_LT(wet.inside, dry.inside - 0.3f) << dry.inside << " " << wet.inside;
  EXPECT_GT(arcade.inside, dry.inside + 0.3f) << dry.inside << " " << arcade.inside;
}

// A second of full lock on the keys (a frame is 20 ms) at ordinary speeds on the circuit's start
// straight, the accelerator held: the truck turns hard and stays on its wheels. Reached as a player
// reaches the speed, and held at it along the heading until the turn (which leaves the springs
// harder pressed: the turn is the harsher). A laden truck reaches 80 km/h only as the straight
// ends, so that speed is taken held.
TEST_F(Handling, ASecondOfFullLockTurnsHardAndKeepsTheTruckOnItsWheels) {
  start();
  for (bool held : {false, true})
    for (float kmh : {40.0f, 60.0f, 80.0f}) {
      if (!held && kmh > 70.0f) continue;
      SCOPED_TRACE(testing::Message() << kmh << " km/h" << (held ? ", held at it" : ""));
      rebuild();
      const Turn t = held ? full_lock(kmh, 50, 25) : lock_at(kmh, 50, 25);
      EXPECT_FALSE(t.parked);
      EXPECT_GT(t.lowestUp, 0.9f) << "leant over by " << std::acos(t.lowestUp) * 57.3f << " degrees";
      EXPECT_GT(t.turned, 0.5f) << "a hard turn to the left";
    }
}

// The sound calls as a recording stand-in hears them.
std::vector<std::string>& spray_calls() {
  static std::vector<std::string> list;
  return list;
}

TEST_F(Handling, RainIsHeardAsSprayFromTheWheels) {
  set_sound_play({[](SoundVoice* s, float, float, int) { spray_calls().push_back(s->name); },
                  [](SoundVoice* s, float, float) { spray_calls().push_back(s->name); }, [](SoundVoice*, float) {}});
  auto heard = [] {
    for (const std::string& n : spray_calls())
      if (n == "waterSound") return true;
    return false;
  };
  start();
  spray_calls().clear();
  for (int f = 0; f < 20; ++f) frame();
  EXPECT_FALSE(heard());
  game_settings().weather = 1;
  rebuild();
  spray_calls().clear();
  for (int f = 0; f < 20; ++f) frame();
  EXPECT_TRUE(heard());
  game_settings().weather = 0;
  set_sound_play({});
}

// The player's truck in a quick race, Up held from a standstill: it pulls away as a laden truck
// does and tops out at a truck's speed, the lightest make (the quick race's own) lower than the
// heaviest. The start straight is short, so each time the truck is 100 m along it, it is put back to
// the grid with its speed; the gearbox and the engine keep going. (Its engine gave 1.67 times its
// rated power above the speed of maximum torque: some 200 km/h and still gathering speed after 90 s.)
TEST_F(Handling, UpHeldTheTruckPullsAwayLikeALadenTruckAndTopsOut) {
  struct Case {
    int make;
    float at5s_lo, at5s_hi, at20s_lo, at20s_hi, top_lo, top_hi;
  };
  const Case cases[] = {{0, 25, 45, 65, 90, 112, 132}, {8, 25, 45, 75, 100, 135, 158}};
  set_ini_keys({"aicar=0"});  // the truck alone: the run is long
  start();
  const int saved = game_settings().truckChoice;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "make " << c.make);
    game_settings().truckChoice = c.make;
    rebuild();
    current_viewer()->vehicle->set_start_permission(1);
    _Car_V* car = player();
    while (car->elapsed < 2.6f) frame();
    _Vehicle* v = truck();
    const T_Matrix grid = v->matrix;
    vrNode* room = v->item_space;
    key(platform::vk::up, true);
    float at5s = 0, at20s = 0, at70s = 0;
    for (int f = 1; f <= 50 * 80; ++f) {
      frame();
      const float kmh = car->speed_forward * 3.6f;
      if (f == 50 * 5) at5s = kmh;
      if (f == 50 * 20) at20s = kmh;
      if (f == 50 * 70) at70s = kmh;
      const T_Vector d = v->matrix.row[3] - grid.row[3];
      if (d.x * grid.row[1].x + d.y * grid.row[1].y > 100.0f) {
        const float speed = car->speed_forward;
        v->place_at(room, grid);
        v->set_velocity(grid.row[1] * speed);
        v->set_angular_velocity(T_Vector(0, 0, 0));
      }
    }
    key(platform::vk::up, false);
    const float top = car->speed_forward * 3.6f;
    EXPECT_GT(at5s, c.at5s_lo);
    EXPECT_LT(at5s, c.at5s_hi);
    EXPECT_GT(at20s, c.at20s_lo);
    EXPECT_LT(at20s, c.at20s_hi);
    EXPECT_GT(top, c.top_lo);
    EXPECT_LT(top, c.top_hi);
    EXPECT_LT(top - at70s, 3.0f) << "at its top speed: " << at70s << " km/h ten seconds before";
  }
  game_settings().truckChoice = saved;
}

// The brake sound's levels as the game hands them to the sound library.
std::vector<float>& brake_levels() {
  static std::vector<float> list;
  return list;
}

// Braking at speed on the asphalt, the brake sound counts the wheels whose own brake holds: the
// left wheels (the driver's side) weigh 0.3 each, the right ones 0.2. A wheel whose brake has
// failed is silent though the pedal is down.
TEST_F(Handling, BrakesAreHeardWheelByWheel) {
  set_sound_play({[](SoundVoice* s, float a, float, int) {
                    if (std::string(s->name) == "breakSound") brake_levels().push_back(a);
                  },
                  [](SoundVoice*, float, float) {}, [](SoundVoice*, float) {}});
  start();
  struct Case {
    const char* what;
    bool out[4];  // wheels whose brake has failed (front-left, front-right, rear-left, rear-right)
    float weight;
  };
  const Case cases[] = {
      {"every brake holds", {false, false, false, false}, 1.0f},
      {"the left brakes failed", {true, false, true, false}, 0.4f},
      {"the right brakes failed", {false, true, false, true}, 0.6f},
      {"the front brakes failed", {true, true, false, false}, 0.5f},
  };
  current_viewer()->vehicle->set_start_permission(1);
  _Car_V* car = player();
  while (car->elapsed < 2.6f) frame();
  // A failed brake holds nothing, rated or as the wear leaves it.
  float rated[4], now[4];
  for (int k = 0; k < 4; ++k) rated[k] = car->brake_strength_rated[k], now[k] = car->brake_strength[k];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 4; ++k) {
      car->brake_strength_rated[k] = c.out[k] ? 0.0f : rated[k];
      car->brake_strength[k] = c.out[k] ? 0.0f : now[k];
    }
    key(platform::vk::up, true);
    for (int f = 0; f < 75; ++f) {
      _Vehicle* v = truck();
      v->set_velocity(v->matrix.row[1] * (60 / 3.6f));
      frame();
    }
    key(platform::vk::up, false);
    key(platform::vk::down, true);
    frame();
    brake_levels().clear();
    frame();
    ASSERT_FALSE(brake_levels().empty());
    int skids = 0;
    for (int k = 0; k < 4; ++k) skids += car->wheel_skid[k] ? 1 : 0;
    const float expected = std::min(c.weight * brake_speed_factor(car->speed_abs) + float(skids) * 0.15f, 1.0f);
    const float volume = race_volumes().skivol ? float(*race_volumes().skivol) / 100.0f : 1.0f;
    EXPECT_NEAR(brake_levels().back(), expected * volume, 0.03f) << car->speed_abs * 3.6f << " km/h";
    key(platform::vk::down, false);
  }
  for (int k = 0; k < 4; ++k) car->brake_strength_rated[k] = rated[k], car->brake_strength[k] = now[k];
  set_sound_play({});
}

}  // namespace


namespace {

// Every route, as a player meets it from the grid with Up held: its fastest speed before the first
// bend (where the straight truck leaves the asphalt), measured on the routes as generated.
struct RouteCase {
  const char* route;  // the race's folder, "" for the circuit
  float top;          // km/h, from the front of the grid
  float topFromBack;  // km/h, from the last slot behind the rivals, in the headless game's frames
};
class HandlingOnRoutes : public Handling, public ::testing::WithParamInterface<RouteCase> {
 protected:
  void start_on_route() {
    set_ini_keys({"aicar=0"});
    start(GetParam().route);
  }
  // Runs `frames` frames with Up held (`each` before every frame, given its number), then lets go:
  // the model never found the truck overturned, it leant well short of tipping and it ends with
  // every wheel on the ground.
  // With `untilSteepLand`, the watch ends when a wheel first stands on ground steeper than 35
  // degrees (the rock beyond a verge).
  template <class Each>
  void stays_on_its_wheels(int frames, Each each, bool untilSteepLand = false) {
    _Car_V* car = player();
    float lowest = 1;
    bool parked = false;
    bool steep = false;
    for (int f = 0; f < frames && !steep; ++f) {
      each(f);
      frame();
      for (const Ground& g : car->ground) steep = steep || (untilSteepLand && g.contact && g.normal.z < 0.82f);
      lowest = std::fmin(lowest, car->body_matrix.row[2].z);
      parked = parked || car->parked;
    }
    key(platform::vk::up, false);
    EXPECT_FALSE(parked);
    EXPECT_GT(lowest, 0.6f) << "leant over by " << std::acos(lowest) * 57.3f << " degrees";
    if (!steep) {
      for (const Ground& g : car->ground) EXPECT_TRUE(g.contact);
    }
  }
  // Wheels on the asphalt (on the ground and on a surface of type 1).
  int on_asphalt() {
    int n = 0;
    for (const Ground& g : player()->ground) n += g.contact && g.surface.present && g.surface.type == 1;
    return n;
  }
};

// A second of full lock at 40 km/h, at the fastest speed before the first bend and between them,
// each way, the truck held at that speed along its heading for a moment first: ten tries on each
// route, each from the start straight's asphalt, the turn carrying the truck over the kerb onto the
// verge and the bank beyond. It stays on its wheels: the model never finds it overturned, it leans
// well short of tipping, and it ends with every wheel on the ground.
TEST_P(HandlingOnRoutes, ASecondOfFullLockKeepsTheTruckOnItsWheels) {
  start_on_route();
  const float top = GetParam().top;
  struct Try {
    float kmh;
    int key;
    int hold;  // frames of full lock
  };
  const int L = platform::vk::left, R = platform::vk::right;
  const Try tries[] = {{40, L, 50}, {40, R, 50}, {top, L, 50}, {top, R, 50}, {0.5f * (40 + top), L, 50},
                       {0.5f * (40 + top), R, 50}, {40, L, 35}, {40, R, 35}, {top, L, 35}, {top, R, 35}};
  // The sanitizer stage runs the turn's code, not its margins: the two tries at the top speed.
  const size_t first = kSanitizedBuild ? 2 : 0, last = kSanitizedBuild ? 4 : std::size(tries);
  for (size_t i = first; i < last; ++i) {
    const Try& t = tries[i];
    SCOPED_TRACE(testing::Message() << t.kmh << " km/h, " << (t.key == L ? "left" : "right") << " for " << t.hold);
    rebuild();
    current_viewer()->vehicle->set_start_permission(1);
    _Car_V* car = player();
    while (car->elapsed < 2.6f) frame();
    key(platform::vk::up, true);
    for (int f = 0; f < 40; ++f) {
      truck()->set_velocity(truck()->matrix.row[1] * (t.kmh / 3.6f));
      frame();
    }
    EXPECT_EQ(on_asphalt(), 4);
    key(t.key, true);
    stays_on_its_wheels(t.hold + 60, [&](int f) {
      if (f == t.hold) key(t.key, false);
    });
  }
}

// Unsteered at the first bend, below 40 km/h: the truck runs off over the kerb, the verge and the
// bank beyond and stays on its wheels.
TEST_P(HandlingOnRoutes, RunningOffAtTheFirstBendKeepsTheTruckOnItsWheels) {
  start_on_route();
  for (float kmh : {38.0f}) {
    SCOPED_TRACE(testing::Message() << kmh << " km/h");
    rebuild();
    current_viewer()->vehicle->set_start_permission(1);
    _Car_V* car = player();
    while (car->elapsed < 2.6f) frame();
    key(platform::vk::up, true);
    int f = 0;
    // Held at that speed until it leaves the asphalt or meets the rail on the bend's outside (a
    // world contact), and left to itself from there.
    for (; f < 2500 && on_asphalt() >= 2 && !(truck()->step_report & 16); ++f) {
      truck()->set_velocity(truck()->matrix.row[1] * (kmh / 3.6f));
      frame();
    }
    ASSERT_LT(f, 2500) << "never left the road";
    stays_on_its_wheels(150, [](int) {});
  }
}

// As a player drives it in the headless game (whose frames come three to 80 ms): the default
// grid's rivals ahead and the player's truck in the last slot, Up held from the start, and once the truck
// makes 40 km/h, or the fastest speed it reaches before the first bend, the steering key held for
// 0.3 or 1 s, each way, Up still held. The truck slides or runs wide, over the kerb and the verge,
// and stays on its wheels until it meets the land beyond the verge: a run-off that carries it on
// to the mountain's rock face climbs a slope of some 50 degrees, where it may tip. Up alone first:
// the fastest speed before the truck leaves the asphalt at the bend, or meets the rail on its outside.
// (With the keys' plain limit, the lock falling only as 20 / (v + 20), the key held at the country
// route's top speed left the truck sliding sideways on the asphalt until its tyres caught and laid
// it on its side; the world's truck.ini now limits the keys' lock to the tyres' grip.)
TEST_P(HandlingOnRoutes, TheSteeringKeyHeldAtEverySpeedBeforeTheFirstBendKeepsTheTruckOnItsWheels) {
  // The table measures the generated trucks' margins; the turn's code runs under the sanitizers in
  // the tests above, and the long run-ups here cost them minutes.
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  start(GetParam().route);
  auto step = [&](int f) {
    frame();
    if (f % 3 == 2) platform::advance_virtual_clock(20.0);
  };
  // Up held from the start until `until` says so (given the frame); false when it never did.
  auto drive = [&](auto until) {
    rebuild();
    key(platform::vk::up, true);
    for (int f = 0; f < 2000; ++f) {
      step(f);
      if (player() && until(f)) return true;
    }
    return false;
  };
  float top = 0;
  ASSERT_TRUE(drive([&](int) {
    top = std::fmax(top, player()->speed_forward * 3.6f);
    return player()->speed_forward > 5 && (on_asphalt() < 2 || (truck()->step_report & 16));
  })) << "never left the road";
  key(platform::vk::up, false);
  EXPECT_NEAR(top, GetParam().topFromBack, 1.5f);
  struct Try {
    bool atTop;
    int key;
    int hold;  // frames of the headless game (80 ms to three)
  };
  const int L = platform::vk::left, R = platform::vk::right;
  const Try tries[] = {{true, L, 38}, {true, R, 38}, {true, L, 11}, {true, R, 11}, {false, L, 38}, {false, R, 38}};
  for (const Try& t : tries) {
    const float kmh = t.atTop ? top - 1.0f : 40.0f;
    SCOPED_TRACE(testing::Message() << kmh << " km/h, " << (t.key == L ? "left" : "right") << " for " << t.hold);
    ASSERT_TRUE(drive([&](int) { return player()->speed_forward * 3.6f >= kmh; }));
    EXPECT_GE(on_asphalt(), 2);
    key(t.key, true);
    stays_on_its_wheels(
        t.hold + 120,
        [&](int f) {
          if (f == t.hold) key(t.key, false);
          if (f % 3 == 2) platform::advance_virtual_clock(20.0);
        },
        /*untilSteepLand=*/true);
  }
}

// The drive on each route, in the headless game's frames: Up held from frame 10 to the
// fastest speed before the first bend, and the steering key held frames 900-930, each way. The
// truck stays on its wheels until it meets land steeper than 35 degrees (the mountain's rock, where
// a truck run off its first bend at 56 km/h and steered right climbs a 45 degree face and may tip).
// (While the land's cells near the road were drawn between their coarse corners, the grass beyond
// the mountain's first bend stood 0.6 m above the shoulder's edge: run off there, the truck struck
// that step at 56 km/h and was thrown onto its side.)
TEST_P(HandlingOnRoutes, ASecondOfSteeringAtFrame900KeepsTheTruckOnItsWheels) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  start_on_route();
  for (int side : {platform::vk::left, platform::vk::right}) {
    SCOPED_TRACE(side == platform::vk::left ? "left" : "right");
    rebuild();
    Watch w;
    game_frames(10, w);
    key(platform::vk::up, true);
    game_frames(890, w);
    key(side, true);
    stays_on_its_wheels(
        500,
        [&](int f) {
          if (f == 30) key(side, false);
          if ((900 + f) % 3 == 2) platform::advance_virtual_clock(20.0);
        },
        /*untilSteepLand=*/true);
  }
}

// The country's guard rail beside its start straight, as a player meets it in the headless game:
// the default grid, Up held from the tenth frame, and Right held 38 frames at 39-41 km/h. The truck
// crosses the kerb into the rail, which turns it aside: it never leans far, and the player can
// drive it off the rail, backing away and then going forward. (Where the rail stood near the foot of
// the verge, the truck rolled down the slope into it, leant over it by up to 50 degrees and was
// left pressed against it at 0 km/h with Up held, or thrown over it onto its side.)
TEST_F(Handling, ARailMetAt40KmhTurnsTheTruckAsideAndLetsItBeDrivenOff) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  start("count");
  for (int at : {608, 616, 640}) {
    SCOPED_TRACE(testing::Message() << "Right at frame " << at);
    rebuild();
    Watch w;
    auto run = [&](int n) { game_frames(n, w); };
    run(10);
    key(platform::vk::up, true);
    run(at - 10);
    EXPECT_NEAR(player()->speed_forward * 3.6f, 40.0f, 2.0f);
    key(platform::vk::right, true);
    run(38);
    key(platform::vk::right, false);
    run(150);
    key(platform::vk::up, false);
    // Stopped, reverse, Up: it backs off; first gear, Up: it drives on.
    key(platform::vk::down, true);
    run(60);
    key(platform::vk::down, false);
    settle_gearbox(w);
    tap('X');
    run(30);
    const T_Vector stopped = player()->body_matrix.row[3];
    key(platform::vk::up, true);
    run(110);
    key(platform::vk::up, false);
    const T_Vector backed = player()->body_matrix.row[3];
    tap('A');
    run(30);
    key(platform::vk::up, true);
    run(150);
    key(platform::vk::up, false);
    const T_Vector on = player()->body_matrix.row[3];
    EXPECT_FALSE(w.parked);
    EXPECT_GT(w.lowestUp, 0.8f) << "leant over by " << std::acos(w.lowestUp) * 57.3f << " degrees";
    EXPECT_GT((backed - stopped).length(), 1.5f) << "it did not back away";
    EXPECT_GT((on - backed).length(), 5.0f) << "it did not drive on";
  }
}

// The circuit's first bend, run wide as a player runs it: the default grid, Up held, the speed kept
// at 40 km/h along the start straight, Right held for a moment where the road bends left, Up held on.
// Held straight on, the truck meets the run-off barrier head on; with a longer touch of Right it
// leaves the road on the outside of the bend. Stopped, the player tries the keys in turn: X (a press
// of a tenth of a second) then Up 2 s backs it away; braked, Right with Up 2 s drives it off and S
// then Up 3 s drives it on. (Where the land beside the bend lay 1.6 m below the kerb, a truck that ran
// wide went down the verge nose first and stopped at its foot with its rear hull on the slope, and one
// backed off the barrier backed into that slope: reverse was held by the slope and forward it crept at
// 1 km/h, every few frames stopped by the hull's contact with it.)
// Off the circuit's start straight to the left, as a player drives it in the headless game: Up
// held from frame 100, Left held for a moment at frame 400 (near 50 km/h), Up held on. The truck
// crosses the verge and the grass onto the depot's concrete yard, along and off it, and stays on its
// wheels. (While the land's grid cells under the yard's edge were levelled only at their corners
// inside a circle through the yard's corners, their grass sloped up through the concrete's edge or
// fell away under it, and the truck lay on its side at the yard's edge from about frame 700.)
TEST_F(Handling, DrivenOverTheGrassOntoTheCircuitsDepotYardTheTruckStaysOnItsWheels) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  set_ini_keys({"aicar=0"});
  start();
  struct Try {
    int from, hold;  // frames: when Left is pressed, and for how long
  };
  for (const Try& t : {Try{400, 40}, Try{420, 40}, Try{440, 40}, Try{400, 25}}) {
    SCOPED_TRACE(testing::Message() << "Left held " << t.hold << " frames from frame " << t.from);
    rebuild();
    Watch w;
    game_frames(100, w);
    // The start straight's line, to tell the yard (22 m and more to its left) from the road.
    const T_Vector grid = player()->body_matrix.row[3], left = player()->body_matrix.row[0] * -1.0f;
    key(platform::vk::up, true);
    game_frames(t.from - 100, w);
    key(platform::vk::left, true);
    game_frames(t.hold, w);
    key(platform::vk::left, false);
    // On the yard's concrete: all four wheels on hard ground of the road's kind, well left of it.
    bool onYard = false;
    for (int f = 0; f < 800; ++f) {
      game_frames(1, w);
      int hard = 0;
      for (const Ground& g : player()->ground) hard += g.contact && g.surface.present && g.surface.type == 1;
      onYard = onYard || (hard == 4 && dot(player()->body_matrix.row[3] - grid, left) > 24.0f);
    }
    key(platform::vk::up, false);
    EXPECT_TRUE(onYard) << "never drove onto the yard";
    EXPECT_FALSE(w.parked);
    EXPECT_GT(w.lowestUp, 0.6f) << "leant over by " << std::acos(w.lowestUp) * 57.3f << " degrees";
  }
}

TEST_F(Handling, RunWideAtTheCircuitsFirstBendTheTruckIsDrivenOffWithTheKeys) {
  if (kSanitizedBuild) GTEST_SKIP() << "the data's margins are measured in the plain build";
  start();
  for (int right : {0, 10, 20}) {
    SCOPED_TRACE(testing::Message() << "Right held " << right << " frames");
    rebuild();
    Watch w;
    auto run = [&](int n) { game_frames(n, w); };
    auto at = [&] { return player()->body_matrix.row[3]; };
    run(10);
    const T_Vector grid = at(), ahead = player()->body_matrix.row[1];
    bool held = true;
    key(platform::vk::up, true);
    // 178 m along the straight, where it bends.
    while (dot(at() - grid, ahead) < 178.0f && w.frames < 3000) {
      const float kmh = player()->speed_forward * 3.6f;
      if (held && kmh > 40.5f) key(platform::vk::up, held = false);
      if (!held && kmh < 39.5f) key(platform::vk::up, held = true);
      run(1);
    }
    EXPECT_NEAR(player()->speed_forward * 3.6f, 40.0f, 2.0f);
    key(platform::vk::up, true);
    key(platform::vk::right, true);
    run(right);
    key(platform::vk::right, false);
    run(200);
    // Wherever it went, it is brought to rest: the brake, if it still runs on.
    key(platform::vk::up, false);
    if (std::fabs(player()->speed_forward * 3.6f) > 1.0f) {
      key(platform::vk::down, true);
      run(100);
      key(platform::vk::down, false);
    }
    EXPECT_LT(std::fabs(player()->speed_forward * 3.6f), 1.0f) << "it came to rest";
    run(10);
    const T_Vector stopped = at(), heading = player()->body_matrix.row[1];
    key('X', true);
    run(5);
    key('X', false);
    key(platform::vk::up, true);
    run(100);
    key(platform::vk::up, false);
    const T_Vector backed = at();
    key(platform::vk::down, true);
    run(60);
    key(platform::vk::down, false);
    const T_Vector halted = at();
    key(platform::vk::right, true);
    key(platform::vk::up, true);
    run(100);
    key(platform::vk::right, false);
    key(platform::vk::up, false);
    const T_Vector turned = at();
    tap('S');
    key(platform::vk::up, true);
    run(150);
    key(platform::vk::up, false);
    EXPECT_FALSE(w.parked);
    EXPECT_GT(w.lowestUp, 0.8f) << "leant over by " << std::acos(w.lowestUp) * 57.3f << " degrees";
    EXPECT_GT(dot(stopped - backed, heading), 1.5f) << "X and Up did not back it away";
    EXPECT_GT((turned - halted).length(), 3.0f) << "Right and Up did not drive it off";
    EXPECT_GT((at() - turned).length(), 3.0f) << "S and Up did not drive it on";
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, HandlingOnRoutes,
                         ::testing::Values(RouteCase{"", 63, 68}, RouteCase{"night", 46, 53}, RouteCase{"count", 50, 56},
                                           RouteCase{"mount", 52, 58}, RouteCase{"trial", 52, 52}),
                         [](const testing::TestParamInfo<RouteCase>& i) {
                           return std::string(*i.param.route ? i.param.route : "circuit");
                         });

}  // namespace
