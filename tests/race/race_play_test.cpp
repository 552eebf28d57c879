// The race played headless on the default world, in process: the player's truck waits on its slot
// through red and yellow, drives off at green, and turns left under the Left key; the rivals wait
// on their slots too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "collision/bump_random.h"
#include "collision/trash_box.h"
#include "engine/main_window.h"
#include "depot_bay.h"
#include "race_fixture.h"
#include "tests/sanitized_build.h"
#include "physics/car_v.h"
#include "platform/joystick.h"
#include "platform/keys.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/overlay.h"
#include "race/participants.h"
#include "race/race_scene.h"
#include "scene/module.h"
#include "scene/node_access.h"
#include "scene/node_room.h"
#include "race/race_truck.h"
#include "race/race_clock.h"
#include "race/race_world.h"
#include "race/recovery_points.h"
#include "race/start_grid.h"
#include "race/cockpit/viewer.h"
#include "vehicle/vehicle.h"
#include "world/effects/exhaust.h"
#include "engine/name_registry.h"
#include "physics/tech_data.h"
#include "display/draw2d.h"
#include "display/surface.h"
#include "race/game_settings.h"
#include "engine/frame_timing.h"
#include "engine/application.h"
#include "engine/render_stats.h"
#include "scene/scene_services.h"
#include "scene/node_access.h"
#include "scene/sound_sample.h"
#include "scene/node_call.h"
#include "scene/node_test.h"
#include "scene/roads/room_roads.h"
#include "vehicle/racer_rules.h"
#include "collision/contact_queries.h"

namespace {

class RacePlay : public RaceFixture {};

float heading(const T_Matrix& m) { return std::atan2(m.row[1].y, m.row[1].x); }

// A driver named "none" in truck.ini (the driver screen refuses the name) starting straight into
// the race: the default driver races instead, counted with the rivals or alone, and warn.log says
// why.
TEST_F(RacePlay, ADriverNamedNoneInTheSettingsRacesAsTheDefaultDriver) {
  for (const int rivals : {0, 2}) {
    SCOPED_TRACE(rivals);
    {
      std::ifstream in("truck.ini");
      std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t at = ini.find("[EFFECTS]\n");
      ASSERT_NE(at, std::string::npos);
      if (ini.find("\nlastp=") == std::string::npos) ini.insert(at + 10, "lastp=none\n");
      std::ofstream("truck.ini", std::ios::binary | std::ios::trunc) << ini;
    }
    set_ini_keys({"aicar=" + std::to_string(rivals)});
    std::filesystem::remove("warn.log");
    start();
    frame();
    CareerGame* game = current_game().get();
    ASSERT_NE(game, nullptr);
    const CareerPlayer& own = game->players[game->ownIndex];
    EXPECT_TRUE(own.used()) << own.name;
    EXPECT_TRUE(own.flags & player_in_race);
    EXPECT_EQ(race_vehicles().count, 1 + rivals);
    int racing = 0;
    for (const CareerPlayer& p : game->players) racing += p.used() && (p.flags & player_in_race) ? 1 : 0;
    EXPECT_EQ(racing, 1 + rivals);
    std::ifstream log("warn.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("lastp \"none\""), std::string::npos) << text;
    app.reset();
  }
}

TEST_F(RacePlay, WaitsForGreenThenDrivesAndTurns) {
  start();
  ASSERT_NE(player(), nullptr);
  ASSERT_NE(current_viewer()->trafficLight, nullptr);
  const T_Vector start = player()->body_matrix.row[3];
  const T_Vector forward = player()->body_matrix.row[1];
  EXPECT_GE(race_vehicles().count, 2);
  std::vector<T_Vector> rivals;
  for (int i = 1; i < race_vehicles().count; ++i) rivals.push_back(race_vehicles().list[i]->physics()->body_matrix.row[3]);

  float lastBeforeGreen = 0, headingBeforeLeft = 0, headingAfterLeft = 0;
  T_Vector atSix;
  for (int f = 1; f <= 700; ++f) {
    if (f == 10) key(platform::vk::up, true);
    if (f == 600) {
      key(platform::vk::left, true);
      headingBeforeLeft = heading(player()->body_matrix);
    }
    if (f == 660) key(platform::vk::left, false);
    frame();
    ASSERT_NE(player(), nullptr);
    const double now = race_scene()->absoluteTime;
    const T_Vector p = player()->body_matrix.row[3];
    if (now < 5.4) {
      lastBeforeGreen = float(std::hypot(p.x - start.x, p.y - start.y));
      for (size_t i = 0; i < rivals.size(); ++i) {
        const T_Vector q = race_vehicles().list[i + 1]->physics()->body_matrix.row[3];
        EXPECT_LT(std::hypot(q.x - rivals[i].x, q.y - rivals[i].y), 0.5) << "rival " << i << " at " << now;
      }
    }
    if (f == 600) atSix = p;
    if (f == 700) headingAfterLeft = heading(player()->body_matrix);
  }
  EXPECT_LT(lastBeforeGreen, 0.5f);
  const float along = (atSix.x - start.x) * forward.x + (atSix.y - start.y) * forward.y;
  EXPECT_GE(along, 15.0f);
  float turned = headingAfterLeft - headingBeforeLeft;
  if (turned > float(M_PI)) turned -= float(2 * M_PI);
  if (turned < -float(M_PI)) turned += float(2 * M_PI);
  EXPECT_GT(turned, 0.1f);  // anticlockwise from above: to the left
}

// With ENV protectinput on, the race's key-downs take the scene application's key route: F9 switches
// the scene's zone tests off and F11 the drawing of the mesh segments; pressed again, both return.
TEST_F(RacePlay, ProtectedKeysSwitchTheSceneTestsAndTheSegments) {
  start();
  app->protectInput = 1;
  for (int f = 0; f < 5; ++f) frame();
  const uint32_t pixels = render_stats.pixels;
  EXPECT_GT(pixels, 0u);
  for (int round : {0, 1}) {
    key(platform::vk::f1 + 8, true);   // F9
    key(platform::vk::f1 + 10, true);  // F11
    frame();
    key(platform::vk::f1 + 8, false);
    key(platform::vk::f1 + 10, false);
    frame();
    EXPECT_EQ(debug_capture.sceneSwitch, round == 1) << round;
    EXPECT_EQ(segmentDrawingEnabled, round == 1 ? 1 : 0) << round;
    if (round == 0) {
      EXPECT_LT(render_stats.pixels, pixels / 2) << "the route's meshes are not drawn";
      int hits = 0;
      visit_tests_at_point(race_scene()->viewer_room(), player()->body_matrix.row[3],
                           [](const vrEventRecord*, void* n) { ++*static_cast<int*>(n); }, &hits);
      EXPECT_EQ(hits, 0);
    }
  }
}

TEST_F(RacePlay, RestartBuildsTheRaceAgain) {
  start();
  for (int f = 0; f < 20; ++f) frame();
  const int vehicles = race_vehicles().count;
  race_scene()->restartRequest = 1;
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(race_vehicles().count, vehicles);
  EXPECT_NE(player(), nullptr);
  EXPECT_LT(race_scene()->absoluteTime, 1.0);
}

// The driver's upgrade bits reach the truck's model at the race's set-up: the engine's torque,
// the tyres' and brakes' wear, the non-skid system and the hold's fragility.
TEST_F(RacePlay, TheDriversUpgradesSetTheTrucksModelAtTheRacesStart) {
  struct Case {
    uint32_t upgrades;
    float engine, tyreLife, tyreGrip, brakeWork, brakeMin, fragility;
    int nonSkid;
  } const cases[] = {{0x01 | 0x08, 1.25f, 4000, 0.4f, 2000, 0.1f, 0.001f, 0},
                     {0x02 | 0x04 | 0x40, 1.0f, 7000, 0.7f, 4000, 0.5f, 0.01f, 1}};
  start();
  for (int f = 0; f < 5; ++f) frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upgrades);
    CareerGame& game = *current_game();
    game.players[game.ownIndex].upgrades = c.upgrades;
    race_scene()->restartRequest = 1;
    for (int f = 0; f < 5; ++f) frame();
    _Car_V* car = player();
    ASSERT_NE(car, nullptr);
    EXPECT_FLOAT_EQ(car->engine_factor, c.engine);
    EXPECT_NEAR(car->torque_max, car->torque_max_rated * c.engine, 1e-3f * car->torque_max_rated);
    EXPECT_FLOAT_EQ(car->input.tyre_life, c.tyreLife);
    EXPECT_FLOAT_EQ(car->input.tyre_grip_worn, c.tyreGrip);
    EXPECT_FLOAT_EQ(car->input.brake_fade_work, c.brakeWork);
    EXPECT_FLOAT_EQ(car->input.brake_fade_min, c.brakeMin);
    EXPECT_EQ(car->input.abs, c.nonSkid);
    EXPECT_EQ(car->input.traction_assist, c.nonSkid);
    auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
    ASSERT_NE(truck, nullptr);
    EXPECT_FLOAT_EQ(truck->hold.fragility, c.fragility);
  }
}

// A truck that lands on its roof: the view goes outside (and the remembered camera to the chase
// view), the time it has lain is counted in tenths of a second, and once it is put back on the
// road the view returns to the cab and the count ends.
TEST_F(RacePlay, AnOverturnedTrucksViewGoesOutsideWhileItsStopIsCounted) {
  start();
  for (int f = 0; f < 20; ++f) frame();
  _Viewer* viewer = current_viewer();
  ASSERT_NE(viewer, nullptr);
  if (viewer->cameraMode != camera_cab) viewer->toggle_camera(false);
  ASSERT_EQ(viewer->cameraMode, camera_cab);
  auto* truck = dynamic_cast<_Vehicle*>(viewer->vehicle);
  ASSERT_NE(truck, nullptr);
  T_Matrix roof;
  T_Matrix::rotation_y(roof, 3.1415927f);
  roof = roof * truck->matrix;
  roof.row[3].z += 2.0f;
  truck->carv->set_matrix(truck->item_space, roof);
  truck->carv->parked = 1;
  truck->set_pose(truck->item_space, roof);
  frame();
  ASSERT_TRUE(truck->carv->parked);
  EXPECT_EQ(viewer->cameraMode, camera_outside);
  EXPECT_EQ(game_settings().cameraMode, 1);
  EXPECT_EQ(truck->get_cockpit_view(), 0);
  EXPECT_EQ(viewer->stoppedTicks, 1);
  const float since = AbsoluteTime();
  for (int f = 0; f < 60; ++f) frame();
  ASSERT_TRUE(truck->carv->parked);
  const int expected = 1 + int((AbsoluteTime() - since) * 10.0f);
  EXPECT_GE(expected, 10);
  EXPECT_NEAR(viewer->stoppedTicks, expected, 1);
  EXPECT_EQ(viewer->cameraMode, camera_outside);

  EXPECT_EQ(viewer->recover_vehicle(), 0);
  frame();
  EXPECT_FALSE(truck->carv->parked);
  EXPECT_EQ(viewer->cameraMode, camera_cab);
  EXPECT_EQ(game_settings().cameraMode, 0);
  EXPECT_EQ(viewer->stoppedTicks, 0);
}

// A truck that the model finds lying on its side is heard to crash once, as it stops, and not again
// while it lies there; put back on the road and overturned again, it is heard again.
TEST_F(RacePlay, AnOverturnedTruckIsHeardToCrashOnceAsItStops) {
  static std::vector<std::string> heard;  // the sounds played once, by name
  heard.clear();
  set_sound_play({nullptr, [](SoundVoice* sound, float, float) { heard.push_back(sound->name); }, nullptr});
  const auto crashes = [] { return std::count(heard.begin(), heard.end(), std::string("explosSound")); };
  start();
  _Viewer* viewer = current_viewer();
  ASSERT_NE(viewer, nullptr);
  viewer->vehicle->set_start_permission(1);
  while (player()->elapsed < 2.6f) frame();
  auto* truck = dynamic_cast<_Vehicle*>(viewer->vehicle);
  ASSERT_NE(truck, nullptr);
  const auto overturn = [&] {
    T_Matrix side;
    T_Matrix::rotation_y(side, 80.0f * 3.1415927f / 180.0f);
    side = side * truck->matrix;
    side.row[3].z += 1.5f;
    truck->carv->set_matrix(truck->item_space, side);
    truck->set_pose(truck->item_space, side);
    for (int f = 0; f < 25 && !truck->carv->parked; ++f) frame();
  };
  EXPECT_EQ(crashes(), 0);
  overturn();
  ASSERT_TRUE(truck->carv->parked) << "the model did not find the truck overturned";
  frame();
  EXPECT_EQ(crashes(), 1);
  for (int f = 0; f < 60; ++f) frame();
  EXPECT_EQ(crashes(), 1) << "heard again while it lay";

  EXPECT_EQ(viewer->recover_vehicle(), 0);
  for (int f = 0; f < 10; ++f) frame();
  ASSERT_FALSE(truck->carv->parked);
  EXPECT_EQ(crashes(), 1);
  overturn();
  ASSERT_TRUE(truck->carv->parked);
  frame();
  EXPECT_EQ(crashes(), 2);
  set_sound_play({});
}

// A wrecked front puffs in the race: vapour from 0.4 of its damage, smoke from 0.7, each puff a
// cloud of the truck's own kinds that lives a second and drifts from the truck.
TEST_F(RacePlay, AWreckedFrontPuffsTheTrucksOwnClouds) {
  struct Case {
    float damage;
    bool smoke;
    double endSize, braking;
  } const cases[] = {{0.5f, false, 0.5, 1.0}, {0.8f, true, 1.0, 2.0}};
  start();
  for (int f = 0; f < 5; ++f) frame();
  auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(truck, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    truck->damageKeys[KEY_FC].set_value(c.damage);
    for (int f = 0; f < 20; ++f) frame();
    int smoke = 0, vapour = 0;
    const _DustCloud* seen = nullptr;
    for (Element* e = race_scene()->tasks.tasks; e; e = e->next) {
      if (auto* cloud = dynamic_cast<_VehSmoke*>(e)) {
        ++smoke;
        if (c.smoke) seen = cloud;
      }
      if (auto* cloud = dynamic_cast<_VehVapor*>(e)) {
        ++vapour;
        if (!c.smoke) seen = cloud;
      }
    }
    EXPECT_GT(c.smoke ? smoke : vapour, 0);
    ASSERT_NE(seen, nullptr);
    EXPECT_DOUBLE_EQ(seen->life, 1.0);
    EXPECT_DOUBLE_EQ(seen->startSize, 0.25);
    EXPECT_DOUBLE_EQ(seen->endSize, c.endSize);
    EXPECT_DOUBLE_EQ(seen->deceleration, c.braking);
    EXPECT_GT(carm::len(seen->velocity), 0.5f);
  }
}

// Tyre marks lie on the ground under what stands on it: the trial's truck, Up held, seen from the
// chase camera (with and without the depth buffer). Each mark is drawn right after the ground or
// road layer it lies on, before the chunk's rails and posts and before the trucks sorted nearer;
// the picture's pixels that the marks change lie outside the truck's.
TEST_F(RacePlay, TyreMarksLieUnderTheTruckAndTheRails) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  for (const bool depth : {false, true}) {
    SCOPED_TRACE(depth ? "depth buffer" : "painter's order");
    set_ini_keys({std::string("zbuf=") + (depth ? "on" : "off")});
    {
      // Every effect as the front end's first start writes them, the tyre marks among them, but the
      // truck's shadow: the marks show through it, and it goes with the truck.
      std::ifstream in("truck.ini");
      std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string eff = "eff=" + std::to_string(1023 & ~eff_shadows);
      if (ini.find("\neff=") == std::string::npos) ini.replace(ini.find("[EFFECTS]"), 9, "[EFFECTS]\n" + eff);
      std::ofstream("truck.ini", std::ios::binary | std::ios::trunc) << ini;
    }
    start("trial");
    current_viewer()->toggle_camera(false);
    key(platform::vk::up, true);
    for (int f = 0; f < 1100; ++f) frame();  // off the road and into the rail, the wheels spinning
    key(platform::vk::up, false);
    auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
    ASSERT_NE(truck, nullptr);
    std::vector<vrNode*> marks;
    for (vrNode* n = app->raceScene->module->roots; n; n = n->nextNode())
      if (n->nodeType() == NT_ROOM)
        for (vrNode* m : static_cast<vrNodeRoom*>(n)->marks)
          if (m) marks.push_back(m);
    ASSERT_FALSE(marks.empty()) << "no tyre marks laid";
    for (vrNode* m : marks) {
      ASSERT_NE(m->parent, nullptr);
      EXPECT_EQ(m->parent->nodeType(), NT_STOBJECT) << "a mark outside the drawing chunks";
      const vrNode* layer = m->nextNode();
      while (layer && std::strcmp(layer->name() ? layer->name() : "", "trace") == 0) layer = layer->nextNode();
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->nodeType(), NT_SEGMENT) << "a mark not drawn right after the layer it lies on";
    }
    // The picture: drawn again with the marks hidden, then with the truck hidden too.
    ibSurface* screen = app->raceScene->surface->surface();
    auto picture = [&] {
      clear_depth_buffer(screen);
      app->raceScene->render_world();
      return std::vector<uint8_t>(screen->page(), screen->page() + size_t(screen->pitch) * size_t(screen->height));
    };
    // What moves from one drawing to the next (the smoke's puffs, the clouds) is left out.
    const std::vector<uint8_t> shown = picture(), again = picture();
    for (vrNode* m : marks) SetHideNode(m, 1);
    const std::vector<uint8_t> bare = picture();
    SetHideNode(truck, 1);
    const std::vector<uint8_t> empty = picture();
    SetHideNode(truck, 0);
    int marked = 0, overTruck = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == bare[i] || shown[i] != again[i]) continue;
      ++marked;
      if (bare[i] != empty[i]) ++overTruck;
    }
    EXPECT_GT(marked, 0) << "no mark in the picture";
    EXPECT_EQ(overTruck, 0) << "of " << marked << " bytes the marks changed";
    app.reset();
  }
  s = saved;
}

// The wrecked front's puffs rise in the room that holds their point, not in the viewer's: the
// truck's front has passed into the next room while the chase camera behind it is still in the
// last one.
TEST_F(RacePlay, AWreckedFrontPuffsInTheRoomThatHoldsThePuff) {
  start();
  current_viewer()->toggle_camera(false);
  auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(truck, nullptr);
  const Carv_Tech& tech = carv_tech[truck->techIndex];
  auto root = [](vrNode* n) { return n ? n->getRoot() : nullptr; };
  auto viewer_room = [&] { return root(static_cast<vrNode*>(app->raceScene->viewer->room)); };
  auto front_room = [&] {
    const T_Vector front = tech.flame_place * truck->model_matrix();
    return root(truck->room_holding(front));
  };
  current_viewer()->vehicle->set_start_permission(1);
  key(platform::vk::up, true);
  bool apart = false;
  for (int f = 0; f < 3000 && !apart; ++f) {
    frame();
    apart = front_room() && viewer_room() && front_room() != viewer_room() && root(truck->item_space) == front_room();
  }
  key(platform::vk::up, false);
  ASSERT_TRUE(apart) << "the truck never passed into another room ahead of its camera";
  truck->damageKeys[KEY_FC].set_value(0.8f);  // smoke
  int puffs = 0;
  for (int f = 0; f < 15; ++f) {
    frame();
    ASSERT_NE(front_room(), viewer_room());
    for (Element* e = race_scene()->tasks.tasks; e; e = e->next)
      if (auto* cloud = dynamic_cast<_VehSmoke*>(e)) {
        ++puffs;
        EXPECT_EQ(root(cloud), front_room()) << "a puff in the viewer's room";
      }
  }
  EXPECT_GT(puffs, 0);
}

// The plain-box run (the second debug stage's 'I'): the driven truck slides as a box, braked to a
// standstill by at least 3 % of its speed a tick, goes back to its own run two ticks after it
// stopped, and drives on from where it stopped.
TEST_F(RacePlay, ThePlainBoxRunBrakesTheTruckToAStandstillAndHandsItBack) {
  start();
  for (int f = 0; f < 320; ++f) {  // past the green light
    if (f == 10) key(platform::vk::up, true);
    frame();
  }
  key(platform::vk::up, false);
  auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(truck, nullptr);
  truck->set_velocity(truck->matrix.row[1] * 12.0f);
  key_state().sequenceStep = kDebugStageTwo;
  key('I', true);
  for (int f = 0; f < 3 && truck->runMode == 0; ++f) frame();
  key('I', false);
  ASSERT_EQ(truck->runMode, 1) << key_state().sequenceStep;
  float last = carm::len(truck->velocity);
  int ticks = 0;
  while (truck->runMode == 1 && ticks < 400) {
    frame();
    ++ticks;
    const float v = carm::len(truck->velocity);
    if (truck->boxStopState == 0) {
      EXPECT_LE(v, std::fmax(0.0f, last - 0.03f * last) + 1e-3f) << ticks;
    }
    last = v;
  }
  ASSERT_EQ(truck->runMode, 0) << "the box run never ended";
  EXPECT_EQ(truck->boxStopState, 0);
  const T_Vector stopped = truck->matrix.row[3];
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_LT(carm::len(truck->matrix.row[3] - stopped), 1.0f) << "the truck jumped when its model took it back";
}

// The debug switch "bolvan_show" marks a truck at the finest detail on the picture: its origin gets
// a "+" of arm 4 in colour 0 crossed by an "x" of arm 3 in colour 4.
TEST_F(RacePlay, TheDebugSwitchMarksTheTrucksOriginOnThePicture) {
  start();
  current_viewer()->toggle_camera(false);  // the chase camera shows the own truck
  for (int f = 0; f < 5; ++f) frame();
  auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(truck, nullptr);
  ASSERT_EQ(truck->netVars.detailByte, 3);
  ibSurface* screen = app->rootWindow->surface->surface();
  ASSERT_EQ(screen->bytesPerPixel, 1);
  // Where the origin's mark stands: a pixel whose arms and diagonals carry the two colours.
  auto marks = [&] {
    int found = 0;
    const uint8_t* page = screen->page();
    auto at = [&](int x, int y) { return page[size_t(y) * size_t(screen->pitch) + size_t(x)]; };
    for (int y = 4; y < screen->height - 4; ++y)
      for (int x = 4; x < screen->width - 4; ++x)
        if (at(x - 4, y) == 0 && at(x + 4, y) == 0 && at(x, y - 4) == 0 && at(x, y + 4) == 0 &&
            at(x - 3, y - 3) == 4 && at(x + 3, y + 3) == 4 && at(x + 3, y - 3) == 4 && at(x - 3, y + 3) == 4)
          ++found;
    return found;
  };
  EXPECT_EQ(marks(), 0);
  car_settings.bolvan_show = 1;
  frame();
  const int shown = marks();
  car_settings.bolvan_show = 0;
  EXPECT_GE(shown, 1);
}

// A joystick button: one press per push however long it is held (its latch), and a tap of a held
// entry stays on for at least 0.3 s.
TEST_F(RacePlay, AJoystickButtonPressesOncePerPushAndATapLastsAThirdOfASecond) {
  platform::HeadlessJoystick& joy = plug_in_joystick(3, 4);
  start();
  for (int f = 0; f < 5; ++f) frame();
  KeyState& keys = key_state();
  ASSERT_TRUE(keys.joystickEnabled);
  KeyEntry& button = keys.keys[kJoystickButtonEntry];

  // Held down: pressed once; an entry taken while the button stays down is not pressed again.
  joy.position.buttons = 1;
  frame();
  EXPECT_EQ(button.state, 1);
  button.state = 0;
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_EQ(button.state, 0) << "pressed again while held";
  joy.position.buttons = 0;
  frame();

  // A tap of one frame on a held entry: on until 0.3 s after the press, then off.
  button.held = 1;
  joy.position.buttons = 1;
  frame();
  joy.position.buttons = 0;
  const float pressed = AbsoluteTime();
  bool onAfterRelease = true;
  while (AbsoluteTime() - pressed < 0.28f) {
    frame();
    onAfterRelease = onAfterRelease && button.state == 1;
  }
  EXPECT_TRUE(onAfterRelease);
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_EQ(button.state, 0);
  joy = platform::HeadlessJoystick{};
}

}  // namespace

namespace {

TEST_F(RacePlay, RoadsCountTheirDistancesFromTheFinish) {
  start();
  RoadList* finish = room_road_list(static_cast<vrNode*>(findObject(nullptr, "room_099")));
  ASSERT_NE(finish, nullptr);
  ASSERT_NE(finish->first, nullptr);
  EXPECT_EQ(finish->first->startOffset, 0.0);
  EXPECT_EQ(finish->first->walkMark, 1u);
  // The path leading into the finish's first starts where it ends.
  _Road* into = nullptr;
  for (int i = 0; i < finish->first->startLinkCount; ++i)
    if (road_link_kind(finish->first->startLinks[i], finish->first) == 1) into = finish->first->startLinks[i];
  ASSERT_NE(into, nullptr);
  EXPECT_DOUBLE_EQ(into->startOffset, finish->first->length());
}

}  // namespace

namespace {

// The player's truck, carried past the checkpoint and into the finish room three times after the
// start, counts two laps and finishes on the third; the race messages say so.
double g_raceClock = 0.0;

TEST_F(RacePlay, CarriedRoundTheCircuitTheTruckCountsLapsAndFinishes) {
  // Laps a minute apart on the race clock, so that each notice has gone before the next.
  set_race_clock([] { return g_raceClock; });
  g_raceClock = 1000.0;
  start();
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  CareerPlayer& own = game->players[game->ownIndex];
  auto* finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
  ASSERT_NE(finishRoom, nullptr);
  vrNode* gridRoom = player()->space_node->getRoot();
  ASSERT_NE(gridRoom, finishRoom);
  const T_Vector gridAt = player()->body_matrix.row[3];
  const T_Vector finishAt = room_road_list(finishRoom)->first->point(0) + T_Vector{0, 0, 1.5f};
  // The checkpoint's zone as the viewer meets it round the truck: its record's value word is the
  // checkpoint's number.
  vrEventRecord checkpoint;
  checkpoint.word0 = 7;
  checkpoint.word1 = 1;

  std::vector<std::pair<int32_t, int32_t>> seen;  // messages as they appear
  // The banner's text across the top of the picture: the pixels of the notices' colour there.
  ibSurface* screen = app->rootWindow->surface->surface();
  ASSERT_EQ(screen->bytesPerPixel, 1);
  auto banner_ink = [&] {
    int n = 0;
    for (int y = 15; y < 45; ++y)
      for (int x = 10; x < screen->width - 10; ++x) n += screen->page()[size_t(y) * size_t(screen->pitch) + size_t(x)] == 6;
    return n;
  };
  int quietInk = -1, finishInk = -1;  // a frame without a notice, the finish's notice on the picture
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      frame();
      Mess* m = race_messages();
      if (m && m->pending && (seen.empty() || seen.back() != std::pair{m->pending, m->value}))
        seen.push_back({m->pending, m->value});
      if (m && !m->pending && quietInk < 0) quietInk = banner_ink();
      if (m && m->pending == 6 && finishInk < 0) {
        frame();  // the frame after the finish's tick draws its notice
        finishInk = banner_ink();
      }
    }
  };
  auto carry = [&](vrNode* room, const T_Vector& at) {
    player()->space_node = room;
    player()->body_matrix.row[3] = at;
    frames(3);
  };
  auto pass_checkpoint = [&] {
    ASSERT_NE(current_viewer(), nullptr);
    current_viewer()->on_test_node(checkpoint);
    frames(1);
  };
  // Before the start the finish room counts nothing.
  carry(finishRoom, finishAt);
  EXPECT_EQ(own.lapsToGo, 3);
  carry(gridRoom, gridAt);
  for (int f = 0; f < 2000 && !game->raceStarted; ++f) frames(1);
  ASSERT_TRUE(game->raceStarted);
  const double startedAt = g_raceClock;
  for (int lap = 1; lap <= 3; ++lap) {
    g_raceClock += 60000.0;
    carry(gridRoom, gridAt);
    pass_checkpoint();
    carry(finishRoom, finishAt);
    EXPECT_EQ(own.lapsToGo, 3 - lap) << lap;
  }
  EXPECT_NE(own.flags & player_finished, 0);
  EXPECT_DOUBLE_EQ(own.finishTime, (g_raceClock - startedAt) / 1000.0);
  // F2's standings: the finished driver first, with his three minutes of race clock.
  int order[8];
  ASSERT_GT(standings_order(*game, false, order), 1);
  EXPECT_EQ(order[0], game->ownIndex);
  char row[96];
  standings_row(*game, order[0], false, false, row, sizeof row);
  EXPECT_NE(std::string(row).find(" 3:00.00"), std::string::npos) << row;
  standings_row(*game, order[1], false, false, row, sizeof row);
  EXPECT_EQ(std::string(row).find(':'), std::string::npos) << "a driver still racing shows a time: " << row;
  auto has = [&](int32_t n, int32_t v) { return std::count(seen.begin(), seen.end(), std::pair{n, v}) > 0; };
  EXPECT_TRUE(has(19, 1));  // "Checkpoint 1"
  EXPECT_TRUE(has(5, 1));   // "Rounds made : 1 of 3."
  EXPECT_TRUE(has(5, 2));
  EXPECT_TRUE(has(6, 0));  // "You finished ! "
  // On the picture: "You finished !" and its second line, in the banner's colour.
  ASSERT_GE(quietInk, 0);
  EXPECT_GT(finishInk, quietInk + 100) << quietInk;
  // A fourth time round counts nothing more.
  carry(gridRoom, gridAt);
  pass_checkpoint();
  carry(finishRoom, finishAt);
  EXPECT_EQ(own.lapsToGo, 0);
  set_race_clock(nullptr);
}

// Three trucks finishing within one second of race time: a rival a frame ahead of the player, a
// second rival in the player's frame, the two carried into the finish room or driven across its
// threshold in one frame's step. Every finish is read off the same clock at the same moment of the
// frame (the player and the rival who cross together show the same time: a rival's crossing was
// once seen from its pose before its step and stamped a frame after the player's), and F2 lists
// the drivers by their times, not by their slots: the list once showed the player's 8:11.63 above
// a rival's 8:11.61, both counted as the same whole second.
class TrucksFinishingTogether : public RaceFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(TrucksFinishingTogether, AreStampedAlikeAndListedByTheirTimes) {
  const bool driven = GetParam();
  set_ini_keys({"aicar=2", "debugtime=20"});
  start();
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  const int own = game->ownIndex;
  std::vector<int> rivals;
  for (int r = 0; r < kCareerSlots; ++r)
    if (r != own && (game->players[r].flags & player_in_race) && game->players[r].vehicle) rivals.push_back(r);
  ASSERT_EQ(rivals.size(), 2u);
  auto* finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
  ASSERT_NE(finishRoom, nullptr);
  const _Road* road = room_road_list(finishRoom)->first;
  T_Vector along = road->point(1) - road->point(0);  // the road's way into the room, 1 m long
  along.z = 0;
  along = along * (1.0f / std::sqrt(along.x * along.x + along.y * along.y));
  const T_Vector across{-along.y, along.x, 0};
  const T_Vector finishAt = road->point(0) + T_Vector{0, 0, 1.5f};
  for (int f = 0; f < 3000 && !game->raceStarted; ++f) frame();
  ASSERT_TRUE(game->raceStarted);
  for (int f = 0; f < 300; ++f) frame();  // the player's truck off the grid, the rivals racing
  // Each driver on his last lap with the route's checkpoints behind him.
  const int32_t due = race_last_checkpoint(game_settings().raceMode);
  for (int r : {own, rivals[0], rivals[1]}) {
    game->players[r].lapsToGo = 1;
    game->players[r].lastCheckpoint = r == own ? due : 1;
  }
  // Early in a second of race time, so that all three finish within it.
  auto fraction = [&] {
    const double t = race_clock_ms() / 1000.0 - game->startStamp;
    return t - std::floor(t);
  };
  for (int f = 0; f < 60 && (fraction() < 0.1 || fraction() > 0.5); ++f) frame();
  // Into the room, or half a metre short of its threshold (which lies 0.25-0.5 m before the
  // road's start) at 25 m/s, half a metre a frame.
  auto place = [&](_Car_V* car, float side, bool drive) {
    if (!drive) {
      car->space_node = finishRoom;
      car->body_matrix.row[3] = finishAt + across * side;
      return;
    }
    const T_Vector at = finishAt + across * side - along * 0.55f;
    car->space_node = FindTreeCollision(finishRoom, finishAt + across * side + along * 5.0f, at);
    ASSERT_NE(car->space_node, nullptr);
    ASSERT_STRNE(car->space_node->getRoot()->name(), "room_099");
    car->body_matrix.row[3] = at;
    car->velocity = along * 25.0f;
  };
  place(game->players[rivals[0]].vehicle->physics(), 8.0f, false);
  frame();
  place(player(), -3.0f, driven);
  place(game->players[rivals[1]].vehicle->physics(), 3.0f, driven);
  frame();
  frame();
  for (int r : {own, rivals[0], rivals[1]}) ASSERT_NE(game->players[r].flags & player_finished, 0) << r;
  const double ahead = game->players[rivals[0]].finishTime;
  const double player = game->players[own].finishTime;
  EXPECT_LT(ahead, player);
  EXPECT_EQ(std::floor(ahead), std::floor(player)) << "the three finishes within one second";
  EXPECT_DOUBLE_EQ(game->players[rivals[1]].finishTime, player) << "crossed in the player's frame";

  int order[8];
  ASSERT_EQ(standings_order(*game, false, order), 3);
  EXPECT_EQ(order[0], rivals[0]);
  // Down the list the shown times never go back.
  std::string previous;
  for (int i = 0; i < 3; ++i) {
    char row[96];
    standings_row(*game, order[i], false, false, row, sizeof row);
    const std::string time = std::string(row).substr(std::string(row).find(':') - 2);
    EXPECT_LE(previous, time) << "row " << i << ": " << row;
    previous = time;
  }
}

INSTANTIATE_TEST_SUITE_P(CarriedOrDriven, TrucksFinishingTogether, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Driven" : "Carried"; });

// Seven computer rivals and nobody at the keys: every rival drives its three laps, finishes, turns
// into its own bay of the depot and stops there.
TEST_F(RacePlay, SevenRivalsFinishThreeLapsAndParkInTheirBays) {
  // Three minutes of one core under the sanitizers; there the route soaks run every route's rivals
  // through the loading and dropping of world parts, and the plain build plays this whole race.
  if (kSanitizedBuild) GTEST_SKIP() << "a whole race: the plain build plays it";
  set_ini_keys({"aicar=7", "debugtime=20"});
  // Every one of the race's 25 000 frames is still drawn, in a 160 x 120 window of the world's own
  // shape: the rivals drive and park frame for frame as at its 640 x 480 (the same finishing times
  // and the same places to the bit), and the fewer pixels shorten the run.
  set_ini_keys({"xres=160", "yres=120"});
  // The road bumps drawn from the game's own start value, as in a game just started, not from
  // wherever the tests run before this one left the source.
  set_bump_random_seed(1);
  start();
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(race_vehicles().count, 8);
  std::vector<int> rivals;
  for (int r = 0; r < kCareerSlots; ++r)
    if (r != game->ownIndex && (game->players[r].flags & player_in_race)) rivals.push_back(r);
  ASSERT_EQ(rivals.size(), 7u);
  auto parked = [&](int r) {
    const RaceTruck* truck = game->players[r].vehicle;
    if (!truck) return false;
    const _Car_V* car = const_cast<RaceTruck*>(truck)->physics();
    return from_bay_end(r, car) < 8.0 && std::fabs(car->speed_forward) < 0.5f;
  };
  int frames = 0;
  constexpr int kFrames = 50 * 1200;
  for (; frames < kFrames; ++frames) {
    frame();
    bool all = true;
    for (int r : rivals) all = all && (game->players[r].flags & player_finished) && parked(r);
    if (all) break;
  }
  for (int r : rivals) {
    const CareerPlayer& p = game->players[r];
    EXPECT_TRUE(p.flags & player_finished) << "rival " << r;
    EXPECT_EQ(p.lapsToGo, 0) << "rival " << r;
    EXPECT_LT(p.finishTime, 1200.0) << "rival " << r;
    EXPECT_NE(depot_bay(r), nullptr) << "rival " << r;
    EXPECT_TRUE(parked(r)) << "rival " << r;
    // F2's standings show the finish the career keeps, a whole number of the race's 20 ms frames,
    // to its own hundredth.
    const long hundredths = 2 * std::lround(p.finishTime / 0.02);
    EXPECT_NEAR(p.finishTime, hundredths / 100.0, 1e-3) << "rival " << r;
    char row[96], time[40];
    standings_row(*game, r, false, false, row, sizeof row);
    std::snprintf(time, sizeof time, "%2ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    EXPECT_NE(std::string(row).find(time), std::string::npos) << "rival " << r << " finished in " << time << ": " << row;
  }
  EXPECT_LT(frames, kFrames);
}

// The routes whose rivals start strung out along the road, most of them far from the player's truck
// (so driven by the low-fidelity step), with the player's truck left standing: every rival stays on
// its wheels and on the road. The low-fidelity step carried a laden rival at the height of its
// truck as built, 0.3-0.6 m under where its cargo body stood it: the first step dropped it that far
// in one frame, its box took that for a fall at 30 m/s, and the road threw it up at 9 m/s, several
// metres high and often onto its roof.
TEST_F(RacePlay, RivalsOnTheOtherRoutesStayOnTheirWheels) {
  set_ini_keys({"aicar=7"});
  start();
  for (int mode : {race_night_city, race_country, race_mountain}) {
    SCOPED_TRACE(testing::Message() << "route " << mode);
    game_settings().raceMode = mode;
    race_scene()->restartRequest = 1;
    for (int f = 0; f < 3; ++f) frame();
    ASSERT_EQ(race_vehicles().count, 8);
    float rise[kRaceVehicles] = {}, lowestUp[kRaceVehicles];
    for (float& u : lowestUp) u = 1;
    for (int f = 0; f < 50 * 10; ++f) {
      frame();
      for (int i = 1; i < race_vehicles().count; ++i) {
        const _Car_V* car = race_vehicles().list[i]->physics();
        rise[i] = std::max(rise[i], car->velocity.z);
        lowestUp[i] = std::min(lowestUp[i], car->body_matrix.row[2].z);
      }
    }
    for (int i = 1; i < race_vehicles().count; ++i) {
      EXPECT_LT(rise[i], 5.0f) << "rival " << i << " thrown up";
      EXPECT_GT(lowestUp[i], 0.9f) << "rival " << i << " tipped";
    }
  }
  game_settings().raceMode = race_circuit;
}

}  // namespace

namespace {

struct TrashCount {
  int nodes = 0, hidden = 0, boxes = 0;
};

// The trash-class animated-object nodes of the parts the race holds; a world part still being read
// has registered its names but is not in the race yet (its nodes are not placed).
std::vector<vrNode*> placed_trash_nodes() {
  std::vector<vrNode*> nodes;
  const auto& modules = race_scene()->modules;
  for (int32_t cursor = -1; vrNode* node = next_anmobj(cursor);) {
    if (split_anmobj_id(cursor).cls != 2) continue;
    const void* owner = node->getRoot()->owner;
    if (std::any_of(modules.begin(), modules.end(), [&](const auto& m) { return m.get() == owner; }))
      nodes.push_back(node);
  }
  return nodes;
}

// The placed trash nodes and the trash boxes the race made of them.
TrashCount count_trash() {
  TrashCount c;
  for (vrNode* node : placed_trash_nodes()) {
    ++c.nodes;
    c.hidden += node->hidden() ? 1 : 0;
  }
  for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box()) c.boxes += dynamic_cast<_TrashBox*>(b) ? 1 : 0;
  return c;
}

TEST_F(RacePlay, TrashBoxesTakeTheirNodesPlacesAndComeBackWithARestart) {
  start();
  const TrashCount made = count_trash();
  ASSERT_GT(made.nodes, 0) << "the generated circuit has heaps of loose cargo";
  // Each node became a box; the node itself no longer draws or collides.
  EXPECT_EQ(made.boxes, made.nodes);
  EXPECT_EQ(made.hidden, made.nodes);
  // The boxes lie where their nodes put them and stay there, on the ground; a world part that joins
  // on the way brings its own.
  for (int f = 0; f < 100; ++f) frame();
  const TrashCount later = count_trash();
  EXPECT_EQ(later.boxes, later.nodes);
  EXPECT_EQ(later.hidden, later.nodes);
  for (vrNode* node : placed_trash_nodes()) {
    auto* call = static_cast<vrNodeCall*>(node);
    T_Matrix placed;
    GetRelSpace(call->space, placed);
    const _TrashBox* box = nullptr;
    for (_MovingBox* b = _MovingBox::first_box(); b && !box; b = b->next_box())
      if (std::strcmp(b->name(), node->name()) == 0) box = dynamic_cast<_TrashBox*>(b);
    ASSERT_NE(box, nullptr) << node->name();
    const T_Vector at = (box->node_to_body * box->matrix).row[3], want = placed.row[3];
    // A heap settles a little; how far depends on the frame its neighbours' world part joined,
    // which the loader thread's timing decides (0.43 m seen on a loaded machine).
    EXPECT_LT(std::hypot(at.x - want.x, at.y - want.y), 0.6f) << node->name();
    EXPECT_NEAR(at.z, want.z, 0.5f) << node->name();
  }
  // A restart makes them afresh, once.
  race_scene()->restartRequest = 1;
  for (int f = 0; f < 5; ++f) frame();
  const TrashCount again = count_trash();
  EXPECT_EQ(again.nodes, later.nodes);
  EXPECT_EQ(again.boxes, again.nodes);
  EXPECT_EQ(again.hidden, again.nodes);

  // A world part that leaves takes its boxes with it (they stand in its rooms and call its models);
  // the others stay.
  for (int f = 0; f < 20; ++f) frame();
  vrModule* part = nullptr;
  int inPart = 0;
  for (vrNode* node : placed_trash_nodes()) {
    auto* owner = static_cast<vrModule*>(node->getRoot()->owner);
    if (owner == race_scene()->modules.front().get()) continue;
    if (!part) part = owner;
    inPart += owner == part ? 1 : 0;
  }
  ASSERT_NE(part, nullptr) << "a world part with loose cargo has joined";
  const TrashCount before = count_trash();
  run_room_teardowns(part);
  int left = 0;
  for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box())
    if (auto* box = dynamic_cast<_TrashBox*>(b)) {
      ++left;
      EXPECT_NE(static_cast<vrModule*>(box->item_space->owner), part) << box->name();
    }
  EXPECT_EQ(left, before.boxes - inPart);
}

// A heap whose restitution the technical data writes as 0 would lie dead at every hit: its boxes
// take 0.2 instead, and a value inside (0, 1] stands.
TEST_F(RacePlay, TrashBoxesWrittenWithNoRestitutionBounceAtPointTwo) {
  // The first heap kind's value written as 0; the others' as the world writes them.
  std::ifstream in("truck.tch");
  std::string text, line;
  std::vector<float> written;  // by heap kind, in the order of their sections
  bool heap = false;
  while (std::getline(in, line)) {
    if (line.rfind("[", 0) == 0) heap = line.rfind("[TECH02", 0) == 0;
    if (heap && line.rfind("[", 0) == 0) written.push_back(0.5f);
    if (heap && line.rfind("rubber_collision_coeff=", 0) == 0) {
      if (written.size() == 1) line = "rubber_collision_coeff=0";
      written.back() = std::stof(line.substr(line.find('=') + 1));
    }
    text += line + "\n";
  }
  in.close();
  std::ofstream("truck.tch", std::ios::binary | std::ios::trunc) << text;
  start();
  int zeroKind = 0, others = 0;
  for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box())
    if (auto* box = dynamic_cast<_TrashBox*>(b)) {
      ASSERT_LT(size_t(box->type), written.size());
      const float w = written[size_t(box->type)];
      (box->type == 0 ? zeroKind : others) += 1;
      EXPECT_FLOAT_EQ(box->collision_coeff, w > 0 ? w : 0.2f) << box->name();
    }
  EXPECT_GT(zeroKind, 0) << "the circuit has heaps of the first kind";
  EXPECT_GT(others, 0);
}

}  // namespace

namespace {

// The put-back as the race menu's recover command asks for it, on the grid before the truck has
// met any recovery zone (the only point is the start) and in a later room after its zone has
// handed over that room's set: each time the truck stands upright on the road at the set's best
// point or behind it, facing along the road.
TEST_F(RacePlay, ThePutBackStandsTheTruckOnTheRoadFromTheStartOnAndInLaterRooms) {
  start();
  RecoveryPoints& r = recovery_points();
  auto* finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
  ASSERT_NE(finishRoom, nullptr);
  const T_Vector finishAt = room_road_list(finishRoom)->first->point(0) + T_Vector{0, 0, 1.5f};
  struct Case {
    const char* what;
    vrNode* room;  // where the truck is carried first; null: it stays on its slot, no frame run
    bool zoneMet;  // the put-back uses a room's set, not the start alone
  };
  for (const Case& c : {Case{"the start", nullptr, false}, Case{"the finish room", finishRoom, true}}) {
    SCOPED_TRACE(c.what);
    if (c.room) {
      player()->space_node = c.room;
      player()->body_matrix.row[3] = finishAt;
      for (int f = 0; f < 3; ++f) frame();
    }
    EXPECT_EQ(r.setId != 0, c.zoneMet);
    // Lying on its side, as a hard turn leaves it.
    T_Matrix rolled = player()->body_matrix;
    std::swap(rolled.row[0], rolled.row[2]);
    player()->body_matrix = rolled;
    ASSERT_EQ(current_viewer()->recover_vehicle(), 0);
    const T_Matrix& m = player()->body_matrix;
    EXPECT_GT(m.row[2].z, 0.99f);  // upright
    const T_Vector along = r.bestDirection;
    EXPECT_GT(m.row[1].x * along.x + m.row[1].y * along.y, 0.99f * std::hypot(along.x, along.y));
    // On the road within the search's reach of the best point: 16 m back, 2 m aside.
    EXPECT_LT(std::hypot(m.row[3].x - r.bestPoint.x, m.row[3].y - r.bestPoint.y), 16.5f);
    EXPECT_LT(std::fabs(m.row[3].z - r.bestPoint.z), 3.0f);
  }
}

}  // namespace

// A window the player resizes shows the race's frame scaled by the platform: the game keeps the
// mode it drew for, instead of asking every screen for the window's size (which drew a tiled,
// garbled race and cut the menus off).
TEST_F(RacePlay, AResizedWindowKeepsTheModeTheRaceIsDrawnFor) {
  start();
  frame();
  const int x = app->xres, y = app->yres;
  for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{480, 360}}) {
    app->mainFrame->OnSize(0, w, h);
    frame();
    frame();
    EXPECT_EQ(app->xres, x) << w;
    EXPECT_EQ(app->yres, y) << w;
    EXPECT_EQ(platform::last_frame().width, x) << w;
    EXPECT_EQ(platform::last_frame().height, y) << w;
  }
}
