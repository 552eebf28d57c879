// The race played in process on the default world, headless: the game application started on a
// copy of the generated world, frames stepped one by one and keys pushed into the input queue.
#pragma once

#include <filesystem>
#include <memory>

#include "../engine/core_fixture.h"
#include "collision/scene_car_world.h"
#include "engine/input.h"
#include "generated_world.h"
#include "physics/car_v.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "net/thrown_objects.h"
#include "race/game_appl.h"
#include "race/race_truck.h"
#include "race/viewer.h"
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
  void start() {
    app = std::make_unique<__CarvSysAppl>();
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
  std::unique_ptr<__CarvSysAppl> app;
};

