// The cockpit in a race on the default world, headless at 640x480 in 8 bits: the cab view with the
// panel below it, the gauges showing the truck's speed and revs, the wheel, the side views, the
// chase camera on V, and the truck's sounds as a recording stand-in hears them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "physics/tech_data.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/surface.h"
#include "engine/sys_appl.h"
#include "platform/keys.h"
#include "race/cameras/chase_camera.h"
#include "race/game_settings.h"
#include "race/cockpit/overlay.h"
#include "race/cockpit/panel_look.h"
#include "race/race_scene.h"
#include "race/sounds/race_sounds.h"
#include "race/referee.h"
#include "race/cameras/tv_camera.h"
#include "race_fixture.h"
#include "scene/node_access.h"
#include "scene/sound_sample.h"
#include "race/cameras/tv_monitor.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

namespace {

class CockpitPlay : public RaceFixture {
 protected:
  _Viewer* viewer() { return current_viewer(); }
  ibSurface* screen() { return app->rootWindow->surface->surface(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // True when drawing the picture at (x, y) over a copy of the screen changes no pixel in the
  // rows before `below` (where later pictures overlap it): the screen already shows it there.
  bool shows(ibMask* mask, int x, int y, int below = 1 << 20) {
    ibSurface* s = screen();
    if (!mask) return false;
    ibSurface copy(s->width, s->height, s->bytesPerPixel, 0);
    copy.palette = s->palette;
    for (int row = 0; row < s->height; ++row)
      std::memcpy(copy.page() + row * copy.pitch, s->page() + row * s->pitch, size_t(s->width * s->bytesPerPixel));
    blit_mask(&copy, x, y, mask, 0);
    for (int row = 0; row < std::min(s->height, below); ++row)
      if (std::memcmp(copy.page() + row * copy.pitch, s->page() + row * s->pitch, size_t(s->width * s->bytesPerPixel)))
        return false;
    return true;
  }
  // The screen's last row shows something: no black band under the panel.
  bool foot_drawn() {
    ibSurface* s = screen();
    const uint8_t* row = s->page() + (s->height - 1) * s->pitch;
    return std::any_of(row, row + s->width * s->bytesPerPixel, [](uint8_t p) { return p != 0; });
  }
  // Deletes a key's line from the working folder's truck.ini; the key must be in the file.
  static void remove_ini_key(const std::string& key) {
    std::ifstream in("truck.ini");
    std::string text, line;
    bool found = false;
    while (std::getline(in, line)) {
      if (line.rfind(key + "=", 0) == 0) {
        found = true;
        continue;
      }
      text += line + "\n";
    }
    in.close();
    EXPECT_TRUE(found) << key;
    std::ofstream("truck.ini", std::ios::binary | std::ios::trunc) << text;
  }
  // Where the gauges were drawn in the last frame.
  void gauge_origin(int& x, int& y) {
    x = viewer()->gaugeX;
    y = viewer()->gaugeY;
  }
};

TEST_F(CockpitPlay, CabViewPanelGaugesWheelAndSideViews) {
  start();
  frames(3);
  _Viewer* v = viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->cameraMode, camera_cab);
  EXPECT_EQ(v->wheelFrame, 19);
  EXPECT_EQ(v->gauge_readings().speed, 0);
  // The world above, the panel below; the world begins behind the cab's roof.
  itRect r;
  race_scene()->get_rect(r);
  EXPECT_EQ(r.y0, 0);
  EXPECT_LE(r.y1, 391);
  int x, y;
  gauge_origin(x, y);
  EXPECT_TRUE(shows(v->pictures.big[0], x + 20, y, y + 15));  // the odometer row overlaps it
  EXPECT_TRUE(shows(v->pictures.wheel[19], x - 172 + 115, y - 356 + 325));
  EXPECT_TRUE(foot_drawn());

  key(platform::vk::up, true);
  frames(400);
  v = viewer();
  const GaugeReadings g = v->gauge_readings();
  ASSERT_GT(g.speed, 5);
  // The gauges were drawn before this tick's step; the truck's speed then was within a few units.
  const GaugeDigits d = v->shownDigits;
  const int shown = d.speed[0] * 100 + d.speed[1] * 10 + d.speed[2];
  EXPECT_NEAR(shown, g.speed, 3);
  EXPECT_NEAR(d.needle, gauge_digits(g.speed, g.odometer, g.engineSpeed, g.engineScale).needle, 1);
  gauge_origin(x, y);
  // The frame shows the digits of the truck's speed and the needle of its revs.
  for (int i = d.firstSpeed; i < 3; ++i) EXPECT_TRUE(shows(v->pictures.big[d.speed[i]], x + 10 * i, y, y + 15)) << i;
  EXPECT_TRUE(shows(v->pictures.needle[d.needle], x + 45, y - 6, y + 5));  // the gear below it
  EXPECT_FALSE(shows(v->pictures.big[(d.speed[2] + 1) % 10], x + 20, y, y + 15));
  EXPECT_TRUE(foot_drawn()) << "the panel swayed by " << v->swayY;

  key(platform::vk::left, true);
  frames(20);
  EXPECT_LT(viewer()->wheelFrame, 19);  // the wheel turns left
  key(platform::vk::oem_comma, true);
  frames(2);
  EXPECT_GE(viewer()->lookDir, 1);
  frames(4);
  EXPECT_EQ(viewer()->lookDir, 2);
  key(platform::vk::oem_comma, false);
  key(platform::vk::left, false);
  frames(3);
  EXPECT_EQ(viewer()->lookDir, 0);
}

// Before the start light turns green only what would move the truck is held: the accelerator
// held down leaves it on its slot, while the gearbox key and the seat keys act as in the race.
TEST_F(CockpitPlay, KeysBeforeGreenWorkExceptThoseThatMoveTheTruck) {
  start();
  frames(3);
  _Vehicle* truck = viewer()->truck_object();
  ASSERT_NE(truck, nullptr);
  ASSERT_FALSE(viewer()->vehicle->released()) << "the light is green already";
  _Car_V* car = player();
  const int gearbox = car->auto_gear;
  const T_Vector slot = truck->matrix.row[3];
  const auto press = [&](int code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  };
  key(platform::vk::up, true);
  press('G');
  EXPECT_NE(car->auto_gear, gearbox) << "the gearbox key";
  EXPECT_EQ(game_settings().autgb, car->auto_gear);
  truck->setup.equipment.seat = 1;
  const float seat = truck->seatPosition;
  press('7');
  EXPECT_GT(truck->seatPosition, seat) << "the seat key";
  frames(20);
  key(platform::vk::up, false);
  ASSERT_FALSE(viewer()->vehicle->released());
  EXPECT_EQ(car->input.throttle_key, 0);
  EXPECT_LT(std::hypot(truck->matrix.row[3].x - slot.x, truck->matrix.row[3].y - slot.y), 0.2) << "the truck left its slot";
}

TEST_F(CockpitPlay, TruckPanelStandsInTheViewAboveTheDashboard) {
  start();
  key(platform::vk::f1 + 2, true);  // F3
  frame();
  key(platform::vk::f1 + 2, false);
  frames(2);
  ASSERT_NE(game_settings().overlayWords[panel_truck], 0);
  _Viewer* v = viewer();
  itRect r;
  race_scene()->get_rect(r);
  // The dashboard rises inside the view's lower part; the gauges and the wheel below it stay clear.
  EXPECT_GT(v->dashboardTop, (r.y0 + r.y1) / 2);
  EXPECT_LT(v->dashboardTop, r.y1);
  int x, y;
  gauge_origin(x, y);
  EXPECT_GT(y, v->dashboardTop);
  EXPECT_TRUE(shows(v->pictures.big[0], x + 20, y, y + 15));
  EXPECT_TRUE(shows(v->pictures.wheel[19], x - 172 + 115, y - 356 + 325));
  EXPECT_TRUE(foot_drawn());
  // A new truck's condition bars are full: each reaches the legend at x 250 and leaves its first
  // letter uncovered.
  ibSurface* s = race_scene()->surface->surface();
  ASSERT_EQ(s->bytesPerPixel, 1);
  const int foot = truck_panel_foot(s->height, r.y0, v->dashboardTop);
  const auto at = [&](int px, int py) { return s->page()[size_t(py) * size_t(s->pitch) + size_t(px)]; };
  for (int row : {foot - 88, foot - 78, foot - 68}) {
    EXPECT_EQ(at(249, row), colour_value) << row;
    EXPECT_NE(at(250, row), colour_value) << row;
  }
  // Looking aside, no dashboard is drawn.
  key(platform::vk::oem_comma, true);
  frames(6);
  EXPECT_EQ(viewer()->dashboardTop, -1);
  key(platform::vk::oem_comma, false);
}

// A cab mask key of truck.ini whose ahead entry (the third) lies outside what the cab can show:
// the entry is refused for the key's default with a warn.log line that quotes it, and the panel
// and the world's view are drawn whole.
struct CabMaskCase {
  const char* line;    // the key as written in truck.ini
  const char* quoted;  // what the warning says of the entry
};

class CabMaskKeys : public CockpitPlay, public ::testing::WithParamInterface<CabMaskCase> {};

TEST_P(CabMaskKeys, AnEntryOutsideItsRangeIsRefusedWithAWarningAndThePanelStaysWhole) {
  const std::string line = GetParam().line;
  if (line.find('=') != std::string::npos) set_ini_keys({line});
  else remove_ini_key(line);
  set_warn_log_name("warn.log");  // as the game writes it, whatever a test before silenced
  start();
  frames(3);
  _Viewer* v = viewer();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->cameraMode, camera_cab);
  const std::string log = read_file("warn.log");
  EXPECT_NE(log.find(GetParam().quoted), std::string::npos) << log;
  itRect r;
  race_scene()->get_rect(r);
  EXPECT_EQ(r.x0, 0);
  EXPECT_GT(r.y1 - r.y0, 300);
  int x, y;
  gauge_origin(x, y);
  EXPECT_TRUE(shows(v->pictures.big[0], x + 20, y, y + 15));
  // The panel is whole: its plain box begins no higher than 430 rows below its top, 74 below the gauges.
  EXPECT_TRUE(shows(v->pictures.wheel[19], x - 172 + 115, y - 356 + 325, y + 74));
  // The picture reaches the screen's foot: no black band under the wheel.
  EXPECT_TRUE(foot_drawn());
}

INSTANTIATE_TEST_SUITE_P(
    CockpitPlay, CabMaskKeys,
    ::testing::Values(CabMaskCase{"maskYtile=540 540 0 540 540", "maskYtile entry 3 \"0\" is outside 420..32767; 540"},
                      // Above the view's foot (30 + -50 + 440 rows): the box would cover the race.
                      CabMaskCase{"maskYtile=540 540 1 540 540", "maskYtile entry 3 \"1\" is outside 420..32767; 540"},
                      CabMaskCase{"maskYtile=540 540 419 540 540", "maskYtile entry 3 \"419\" is outside 420..32767; 540"},
                      CabMaskCase{"maskYtile=540 540 -1 540 540", "maskYtile entry 3 \"-1\" is outside"},
                      CabMaskCase{"maskYtile=540 540 4294967296 540 540", "maskYtile entry 3 \"4294967296\""},
                      CabMaskCase{"maskYview1=440 440 0 440 440", "maskYview1 entry 3 \"0\" is outside 1..32767; 380"},
                      CabMaskCase{"maskYview1=440 440 -4294966856 440 440", "maskYview1 entry 3 \"-4294966856\""},
                      CabMaskCase{"maskXview0=0 0 5000 0 0", "maskXview0 entry 3 \"5000\" is outside 0..639; 0"},
                      CabMaskCase{"maskXview0=0 0 -1 0 0", "maskXview0 entry 3 \"-1\""},
                      CabMaskCase{"maskYview0=-50 -50 0x7fffffff -50 -50", "maskYview0 entry 3 \"0x7fffffff\" is outside -479..479; 10"},
                      // Entries left out would take the key's default of 430, which cuts this cab's
                      // picture 80 rows short: they are filled as a refused one is.
                      CabMaskCase{"maskYtile=540", "maskYtile entry 3 is missing; 540 is used instead"},
                      CabMaskCase{"maskYtile=", "maskYtile entry 3 is missing; 540"},
                      CabMaskCase{"maskYtile=540 540 #", "maskYtile entry 3 is missing; 540"},
                      // The whole line deleted: its default of 430 would cut the picture as well.
                      CabMaskCase{"maskYtile", "maskYtile is missing; 540 is used instead"}));

// A panel height the key allows but shorter than the cab's picture (the key's default of 430,
// written out) is kept as the player wrote it, and told: its plain box blacks the picture's foot.
// The generated world's own height tells nothing.
TEST_F(CockpitPlay, APanelHeightShorterThanTheCabsPictureIsKeptAndTold) {
  set_warn_log_name("warn.log");
  for (const char* line : {"maskYtile=540 540 540 540 540", "maskYtile=430 430 430 430 430"}) {
    SCOPED_TRACE(line);
    std::remove("warn.log");
    set_ini_keys({line});
    start();
    frames(3);
    const std::string log = read_file("warn.log");
    const bool shortened = std::string(line).find("430") != std::string::npos;
    EXPECT_EQ(car_settings.maskYtile[2], shortened ? 430 : 540);
    EXPECT_EQ(log.find("maskYtile entry 1 (430) is shorter than the cab's picture of 540 rows") != std::string::npos,
              shortened) << log;
    app.reset();
  }
}

TEST_F(CockpitPlay, ChaseCameraStaysBehindTheTruck) {
  start();
  key(platform::vk::up, true);
  frames(300);
  key('V', true);
  frame();
  key('V', false);
  frames(2);
  _Viewer* v = viewer();
  ASSERT_EQ(v->cameraMode, camera_chase);
  // The view is the band between the plain boxes; the camera behind the truck looks at it.
  itRect r;
  race_scene()->get_rect(r);
  EXPECT_EQ(r.y0, 50);
  auto behind = [&] {
    const T_Matrix t = v->truck_matrix();
    const T_Vector to = t.row[3] - v->camera.row[3];
    const T_Vector f = t.row[1];
    return (to.x * f.x + to.y * f.y) / std::hypot(to.x, to.y) / std::hypot(f.x, f.y);
  };
  EXPECT_GT(behind(), 0.9);
  // The followed truck is near the camera: its box collides at its finest detail, its hull's points.
  ASSERT_NE(v->truck_object(), nullptr);
  EXPECT_EQ(v->truck_object()->box_mode, MOVE_BOX_AS_BOX);
  key(platform::vk::left, true);
  frames(60);
  key(platform::vk::left, false);
  frames(20);  // within a second of the turn the camera is behind again
  EXPECT_GT(behind(), 0.9);
  key('V', true);
  frame();
  key('V', false);
  frame();
  EXPECT_EQ(viewer()->cameraMode, camera_cab);
}

TEST_F(CockpitPlay, MonitorShowsTheDirectorsShotsOfTheFollowedTruck) {
  start();
  key(platform::vk::up, true);
  frames(200);
  TV_Camera& tv = tv_camera();
  ASSERT_NE(tv.vehicle, nullptr);  // the referee's fifth tick made it follow the player
  key('M', true);
  frame();
  key('M', false);
  frames(2);
  ASSERT_EQ(tv.state, tv_on);
  EXPECT_TRUE(shows(tv.frameMask, 440, 347));
  key('U', true);
  frame();
  key('U', false);
  frame();
  ASSERT_EQ(tv.mode, tv_director);
  // Over 25 seconds the shots cut by their clocks; in every aimed shot the truck is in the picture.
  int cuts = 0, aimed = 0, last = tv.director->kind;
  for (int f = 0; f < 1250; ++f) {
    // Held on, the truck would meet the run-off barrier at some 130 km/h and could roll over there,
    // which turns the monitor off with the outside view: it brakes well short of it instead.
    if (f == 400) key(platform::vk::up, false), key(platform::vk::down, true);
    if (f == 550) key(platform::vk::down, false);
    frame();
    TV_Camera_Task* d = tv.director;
    if (d->kind != last) ++cuts, last = d->kind;
    if (d->kind < 2) continue;
    T_Matrix inverse;
    T_Matrix::invert(inverse, d->camera);
    const T_Vector r = race_truck_world(tv.vehicle).row[3] * inverse;
    ASSERT_GT(r.y, 0.0f) << "kind " << d->kind;
    EXPECT_LT(std::fabs(r.x / r.y), tv.scales[0] / 2 + 0.05f) << "kind " << d->kind;
    EXPECT_LT(std::fabs(r.z / r.y), tv.scales[1] / 2 + 0.05f) << "kind " << d->kind;
    ++aimed;
  }
  EXPECT_GE(cuts, 2);
  EXPECT_GT(aimed, 0);
  key('M', true);
  frame();
  key('M', false);
  frame();
  EXPECT_EQ(tv.state, tv_off);
}

TEST_F(CockpitPlay, MonitorStoppedButShownIsAnEmptyPictureWithoutItsFrame) {
  start();
  frames(10);
  TV_Camera& tv = tv_camera();
  ASSERT_NE(tv.vehicle, nullptr);
  tv.start(tv_on);
  frames(2);
  // By day the picture sees less far than the window, with the scene's fog.
  const vrEnvironment& own = tv.picture->ownEnvironment;
  EXPECT_DOUBLE_EQ(own.farRange, 200.0 * own.nearDist);
  EXPECT_LT(own.farRange, app->raceScene->env.farRange);
  EXPECT_DOUBLE_EQ(own.fogEnd, app->raceScene->env.fogEnd);
  ASSERT_TRUE(shows(tv.frameMask, 440, 347));
  auto picture_is_empty = [&] {
    for (int y = 360; y < 480; ++y)
      for (int x = 452; x < 612; ++x)
        if (screen()->page()[y * screen()->pitch + x] != 1) return false;
    return true;
  };
  EXPECT_FALSE(picture_is_empty());
  // A stop that only clears the state leaves the window shown: colour 1, no frame.
  tv.stop(2);
  frame();
  EXPECT_TRUE(picture_is_empty());
  EXPECT_FALSE(shows(tv.frameMask, 440, 347));
  // Switched off, the window goes: the world shows where the picture was.
  tv.switch_off();
  frame();
  EXPECT_FALSE(picture_is_empty());
}

// The shadow set's calls in the order they come.
std::vector<int>& shadow_slots() {
  static std::vector<int> slots;
  return slots;
}

TEST_F(CockpitPlay, EveryShadowIsPutAwayBeforeTheTrucksPlaceTheirs) {
  start();
  frames(3);
  vehicle_effects().shadow = [](const T_Vector& point, const T_Vector& light, double, double, double, int slot) {
    // The put-away: far below, the light straight down.
    if (slot == -2) {
      EXPECT_LT(point.z, -9999.0f);
      EXPECT_LT(light.z, 0.0f);
      EXPECT_EQ(light.x, 0.0f);
    }
    shadow_slots().push_back(slot);
  };
  shadow_slots().clear();
  frames(2);
  const std::vector<int> seen = shadow_slots();
  vehicle_effects().shadow = nullptr;
  ASSERT_EQ(std::count(seen.begin(), seen.end(), -2), 2);
  // Each frame begins with the put-away, then the trucks drawn place theirs.
  EXPECT_EQ(seen.front(), -2);
  EXPECT_GT(seen.size(), 2u);
}

// The sound calls as a recording stand-in hears them.
struct Played {
  std::string name;
  float level;
};
std::vector<Played>& played() {
  static std::vector<Played> list;
  return list;
}
float& last_rate() {
  static float r = 0;
  return r;
}

TEST_F(CockpitPlay, TruckSoundsStartWithTheEngine) {
  set_sound_play({[](SoundVoice* s, float a, float, int) { played().push_back({s->name, a}); },
                  [](SoundVoice* s, float a, float) { played().push_back({s->name, a}); },
                  [](SoundVoice*, float rate) { last_rate() = rate; }});
  played().clear();
  start();
  auto heard = [](const char* name) {
    for (const Played& p : played())
      if (p.name == name) return true;
    return false;
  };
  // Until the engine has started nothing of the engine, brakes or skids is heard.
  while (race_scene()->absoluteTime < 1.5) frame();
  EXPECT_FALSE(heard("idleSound"));
  EXPECT_FALSE(heard("breakSound"));
  frames(100);
  EXPECT_TRUE(heard("startSound"));
  played().clear();
  frame();
  EXPECT_TRUE(heard("idleSound"));  // in neutral on the grid
  EXPECT_FALSE(heard("fullSound"));
  // The horn is heard, and the truck signals it (its signal word and the network block's flag) while
  // the key is down, and only then.
  _Vehicle* truck = current_viewer()->truck_object();
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(truck->signalWord, 0);
  key('H', true);
  frames(2);
  EXPECT_TRUE(heard("hornSound"));
  EXPECT_NE(truck->signalWord, 0);
  EXPECT_NE(truck->netVars.netFlags & NETFLAG_SIGNAL, 0);
  key('H', false);
  frames(2);
  EXPECT_EQ(truck->signalWord, 0);
  EXPECT_EQ(truck->netVars.netFlags & NETFLAG_SIGNAL, 0);
  key(platform::vk::up, true);
  frames(200);
  played().clear();
  frame();
  EXPECT_TRUE(heard("fullSound"));
  set_sound_play({});
}

}  // namespace
