// How the player's truck handles in the race, driven through the game with the keys: an arcade
// career's race grips harder than a simulated one; rain makes the road slippery and the spray heard.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision/surface_response.h"
#include "physics/car_v.h"
#include "platform/keys.h"
#include "race/career.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race_fixture.h"
#include "scene/node_access.h"
#include "scene/sound_sample.h"
#include "vehicle/vehicle.h"

namespace {

float heading_of(const T_Matrix& m) { return std::atan2(m.row[1].y, m.row[1].x); }

float turned_between(float from, float to) {
  float d = to - from;
  while (d > float(M_PI)) d -= float(2 * M_PI);
  while (d < -float(M_PI)) d += float(2 * M_PI);
  return d;
}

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
// harder pressed: the turn is the harsher).
TEST_F(Handling, ASecondOfFullLockTurnsHardAndKeepsTheTruckOnItsWheels) {
  start();
  for (bool held : {false, true})
    for (float kmh : {40.0f, 60.0f, 80.0f}) {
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

}  // namespace
