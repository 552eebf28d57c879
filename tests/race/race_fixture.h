// The race played in process on the default world, headless: the game application started on a
// copy of the generated world, frames stepped one by one and keys pushed into the input queue.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../engine/core_fixture.h"
#include "collision/bump_random.h"
#include "collision/contact_queries.h"
#include "collision/scene_car_world.h"
#include "engine/input.h"
#include "engine/random.h"
#include "generated_world.h"
#include "physics/car_v.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "world/effects/thrown_objects.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/racer_truck.h"
#include "race/race_truck.h"
#include "race/cockpit/viewer.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"
#include "world/race_world_install.h"

class RaceFixture : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // Each game starts its random draws (a truck's wheel angles, the town's hints, a rival's side,
    // the road's bumps) from the start values a fresh process has, not from where the tests before
    // it left them.
    engine_random_seed(1);
    std::srand(1);
    set_bump_random_seed(1);
    test_world::copy_default_world(std::filesystem::current_path());
    platform::set_backend(platform::Backend::headless);
    kbmo_queue_reset();
  }
  void TearDown() override {
    app.reset();
    kbmo_queue_reset();
    CoreFixture::TearDown();
  }
  // The first race on the circuit, or on the route of that folder ("trial", "night", ...).
  void start(const char* route = nullptr) {
    app = std::make_unique<__CarvSysAppl>();
    if (route) app->firstRaceRoute = route;
    install_scene_font_services();
    install_scene_car_world();
    install_race_world();
    install_thrown_objects();
    static const char* const argv[] = {"haulway"};
    ASSERT_TRUE(app->InitInstance(1, argv));
  }
  void frame() {
    app->step();
    platform::frame_finished();
  }
  static void key(int code, bool down) {
    kbmo_queue_push({int16_t(down ? kbmo_key_down : kbmo_key_up), 0, 0, int16_t(code)});
  }
  _Car_V* player() {
    _Viewer* v = current_viewer();
    return v && v->vehicle ? v->vehicle->physics() : nullptr;
  }

  // Gives keys of the working folder's truck.ini new values ("key=value" lines); each key must be
  // in the file already.
  static void set_ini_keys(const std::vector<std::string>& lines) {
    std::ifstream in("truck.ini");
    std::stringstream text;
    text << in.rdbuf();
    const std::string ini = "\n" + text.str();
    for (const std::string& line : lines)
      EXPECT_NE(ini.find("\n" + line.substr(0, line.find('=') + 1)), std::string::npos) << line;
    std::ofstream("truck.ini", std::ios::binary | std::ios::trunc) << test_world::with_ini_keys(text.str(), lines);
  }
  // The headless back-end's joystick plugged in, centred, with its axes and buttons, and switched
  // on in truck.ini (a game started after this reads it).
  static platform::HeadlessJoystick& plug_in_joystick(int axes, int buttons) {
    set_ini_keys({"joystick=on"});
    platform::HeadlessJoystick& joy = platform::headless_joystick();
    joy = platform::HeadlessJoystick{};
    joy.present = true;
    joy.caps.axes = axes;
    joy.caps.buttons = buttons;
    for (int a = 0; a < 3; ++a) joy.caps.max[a] = 65535, joy.position.axis[a] = 32767;
    return joy;
  }
  // A truck's heading in the ground plane, and the turn from one heading to another the shorter
  // way (anticlockwise, to the left, positive).
  static float heading_of(const T_Matrix& m) { return std::atan2(m.row[1].y, m.row[1].x); }
  static float turned_between(float from, float to) {
    float d = to - from;
    while (d > float(M_PI)) d -= float(2 * M_PI);
    while (d < -float(M_PI)) d += float(2 * M_PI);
    return d;
  }

  // The player's truck put at `pose` (on the ground, facing what it is to meet) and sent nose first
  // into whatever stands ahead with Up held; the brake holds it there; then reverse asked for with
  // `reverseKey` at the standstill and Up held again, in the automatic or the manual box (G toggles
  // it). Ends out of reverse, with the key that asks for first gear (S) in the manual box and gear
  // up (A) in the automatic, and with the automatic box on.
  struct BackingAway {
    T_Vector stoppedAt;  // where the brake held it
    float pushedOn;  // how far the brake let the truck on along its heading after it stopped
    float backed;    // how far it then backed away
    int gear;        // the gear word once reverse was asked for (0 reverse)
    bool automatic;  // the automatic box was on then
    float lowestUp;  // the smallest z of the truck's up axis throughout
  };
  BackingAway back_away(const T_Matrix& pose, int reverseKey, bool manual) {
    _Vehicle* driven = current_viewer()->truck_object();
    _Car_V* car = player();
    vrNode* room = FindTreeCollision(driven->item_space, driven->matrix.row[3], pose.row[3]);
    driven->place_at(room ? room : driven->item_space, pose);
    driven->repair(1.0f);  // each try's truck as new: a damaged gearbox shifts slower
    frame();
    if ((car->auto_gear != 0) == manual) tap('G');
    driven->set_velocity(pose.row[1] * 5.0f);
    driven->set_angular_velocity(T_Vector(0, 0, 0));
    BackingAway b{};
    b.lowestUp = 1;
    auto along = [&] { return dot(driven->matrix.row[3], pose.row[1]); };
    auto run = [&](int n) {
      for (int f = 0; f < n; ++f) {
        frame();
        b.lowestUp = std::fmin(b.lowestUp, driven->matrix.row[2].z);
      }
    };
    key(platform::vk::up, true);
    run(80);
    key(platform::vk::up, false);
    key(platform::vk::down, true);
    run(20);
    const float atWall = along();
    b.stoppedAt = driven->matrix.row[3];
    run(20);
    key(platform::vk::down, false);
    b.pushedOn = along() - atWall;
    tap(reverseKey);
    run(30);  // the manual box shifts in half a second
    b.gear = car->gear;
    b.automatic = car->auto_gear != 0;
    key(platform::vk::up, true);
    run(100);
    key(platform::vk::up, false);
    b.backed = atWall - along();
    tap(manual ? 'S' : 'A');
    // The gearbox mode is a setting the next race keeps: the automatic box back on.
    if (manual) tap('G');
    run(5);
    return b;
  }
  void tap(int code) {
    key(code, true);
    frame();
    key(code, false);
  }
  std::unique_ptr<__CarvSysAppl> app;
};

// A race whose player's truck the computer's driver drives (HAULWAY_DRIVER=computer), with no
// rivals, in a small window: started and run until the start light lets the trucks go.
class ComputerDrivenRace : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    RaceFixture::TearDown();
  }
  void start_driven(const char* route) {
    set_ini_keys({"aicar=0", "xres=160", "yres=120"});
    computer_drives_player() = true;
    start(route);
    CareerGame* game = current_game().get();
    ASSERT_NE(game, nullptr);
    for (int f = 0; f < 2000 && !game->raceStarted; ++f) frame();
    ASSERT_TRUE(game->raceStarted);
  }
};
