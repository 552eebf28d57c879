// The race played in process on the default world, headless: the game application started on a
// copy of the generated world, frames stepped one by one and keys pushed into the input queue.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../engine/core_fixture.h"
#include "collision/scene_car_world.h"
#include "engine/input.h"
#include "generated_world.h"
#include "physics/car_v.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "world/effects/thrown_objects.h"
#include "race/game_appl.h"
#include "race/race_truck.h"
#include "race/cockpit/viewer.h"
#include "scene/scene_appl.h"
#include "world/race_world_install.h"

class RaceFixture : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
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
  std::unique_ptr<__CarvSysAppl> app;
};

