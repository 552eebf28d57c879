// What the player's truck throws and puffs on every route, played in process with the race
// recorded: its rear wheels smoke while they spin or lock, a wheel spinning on loose ground throws
// dirt, a hard hit flashes; the replay of the recording (which carries what the other stations are
// sent) shows the dirt and the flash as copies; the country route's replay clips at its TV camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../race/race_fixture.h"
#include "menus/race_start.h"
#include "menus/replay_panel.h"
#include "world/effects/thrown_objects.h"
#include "new_game_race.h"
#include "platform/keys.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/cameras/tv_camera.h"
#include "race/cameras/tv_monitor.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

namespace {

int g_smokes = 0;
void (*g_modelSmoke)(vrNode*, const T_Vector&, float) = nullptr;
int g_clips = 0;

class TruckEffects : public RaceFixture {
 protected:
  _Vehicle* truck() { return current_viewer()->truck_object(); }
  // The truck let go past its start.
  void let_go() {
    current_viewer()->vehicle->set_start_permission(1);
    while (player()->elapsed < 2.6f) frame();
  }
  void hold(int code, int frames) {
    key(code, true);
    for (int f = 0; f < frames; ++f) frame();
    key(code, false);
  }
  // The truck put down beside its start, `side` metres to its right, at rest.
  void put_aside(const T_Matrix& start, float side) {
    _Vehicle* v = truck();
    T_Matrix m = start;
    m.row[3] = m.row[3] + m.row[0] * side + T_Vector(0, 0, 0.5f);
    vrNode* room = v->room_holding(m.row[3]);
    if (!room) return;
    v->carv->set_matrix(room, m);
    v->set_pose(room, m);
    v->set_velocity(T_Vector());
    v->set_angular_velocity(T_Vector());
    for (int f = 0; f < 15; ++f) frame();
  }
  bool on_loose_ground() {
    for (int i = 2; i < 4; ++i) {
      const Ground& g = truck()->carv->saved_ground[i];
      char name[16];
      dirt_node_name(name, sizeof name, g.surface.type);
      if (g.contact && g.surface.kind == 1 && name[0]) return true;
    }
    return false;
  }
  // The truck's own thrown dirt, once a wheel throws some.
  _SlipDirt* thrown() {
    for (ThrownDirt* d : truck()->dirt)
      if (auto* dirt = dynamic_cast<_SlipDirt*>(d)) return dirt;
    return nullptr;
  }
  template <class T>
  static int copies(vrSceneAppl* scene) {
    int n = 0;
    for (Element* e = scene->tasks.tasks; e; e = e->next)
      if (auto* c = dynamic_cast<T*>(e); c && c->remote) ++n;
    return n;
  }
};

}  // namespace

TEST_F(TruckEffects, EveryRouteSmokesThrowsDirtAndFlashesAndItsReplayShowsThem) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  s.eff = 1023;  // every effect switched on, as the front end's first start writes them
  start();
  VehicleEffects& effects = vehicle_effects();
  g_modelSmoke = effects.model_smoke;
  ASSERT_NE(g_modelSmoke, nullptr);
  effects.model_smoke = [](vrNode* room, const T_Vector& at, float rate) {
    ++g_smokes;
    g_modelSmoke(room, at, rate);
  };
  for (int32_t mode : {race_trial, race_circuit, race_night_city, race_country, race_mountain}) {
    SCOPED_TRACE(mode);
    enter_new_game_race(mode);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_NE(truck(), nullptr);
    let_go();

    // Off the line at full throttle, then hard on the brakes: the rear wheels spin, then lock.
    g_smokes = 0;
    key(platform::vk::up, true);
    for (int f = 0; f < 30; ++f) {
      truck()->set_velocity(truck()->matrix.row[1] * 12.0f);
      frame();
    }
    key(platform::vk::up, false);
    truck()->set_velocity(truck()->matrix.row[1] * 10.0f + truck()->matrix.row[0] * 4.5f);
    for (int f = 0; f < 15; ++f) frame();
    EXPECT_GT(g_smokes, 0) << "the rear wheels never smoked";

    // Beside the road, on loose ground, full throttle from a standstill: a wheel throws dirt, which
    // the recording (what the other stations are sent) announces.
    const T_Matrix start = truck()->matrix;
    bool loose = false;
    for (float side : {8.0f, -8.0f, 12.0f, -12.0f, 16.0f, -16.0f, 24.0f, -24.0f, 32.0f, -32.0f}) {
      put_aside(start, side);
      if ((loose = on_loose_ground())) break;
    }
    ASSERT_TRUE(loose) << "no loose ground beside the start";
    _SlipDirt* dirt = nullptr;
    key(platform::vk::up, true);
    for (int f = 0; f < 60 && !dirt; ++f) {
      frame();
      dirt = thrown();
    }
    key(platform::vk::up, false);
    ASSERT_NE(dirt, nullptr) << "no dirt thrown";
    EXPECT_EQ(dirt->remote, 0);
    EXPECT_GE(dirt->base, 0) << "not shared";
    EXPECT_NE(dirt->vrNodeCall::parent, nullptr);

    // A hard hit on the viewed truck flashes: five frames, then the flash is gone.
    ASSERT_EQ(ExplosionState, 0);
    truck()->explosionTrigger = 1;
    frame();
    EXPECT_EQ(ExplosionState, 1);
    for (int f = 0; f < 8; ++f) frame();
    EXPECT_EQ(ExplosionState, 0);
    for (int f = 0; f < 30; ++f) frame();  // the recording goes on past them

    // The replay, played at its own pace to its end, shows the dirt and the flash as copies (played
    // fast it plays only the ticks its steps land on, and a five-frame flash can fall between them).
    app->raceScene->history_close();
    race_to_main_menu();
    ASSERT_TRUE(play_recording_with_panel("tr.tr", mode, 0, false));
    ReplayAppl* replay = app->replayScene;
    bool dirtShown = false, flashShown = false;
    for (int f = 0; f < 1200 && !(dirtShown && flashShown); ++f) {
      replay->replaySpeed = 1.0;
      frame();
      dirtShown = dirtShown || copies<_SlipDirt>(replay) > 0;
      flashShown = flashShown || copies<_Sparks>(replay) > 0;
    }
    EXPECT_TRUE(dirtShown);
    EXPECT_TRUE(flashShown);

    // The country route in software clips at the TV camera, in the replay and on its monitor, and
    // the replay's drawing asks the clip; the other routes clip nothing.
    const vrClipCallback clip = mode == race_country ? monitor_clip : nullptr;
    EXPECT_EQ(replay->clipCallback, clip);
    ASSERT_NE(tv_camera().picture, nullptr);
    EXPECT_EQ(tv_camera().picture->clipCallback, clip);
    if (clip) {
      g_clips = 0;
      replay->clipCallback = [](vrRenderContext* c, uint32_t a, int n, int& sel, int clipped) {
        ++g_clips;
        return monitor_clip(c, a, n, sel, clipped);
      };
      frame();
      EXPECT_GT(g_clips, 0);
      replay->clipCallback = monitor_clip;
    }
    replay_panel_command(replay_off);
    frame();
  }
  effects.model_smoke = g_modelSmoke;
  s = saved;
}

namespace {

// The country route's clip at the TV camera in software drawing: the race's view and its monitor
// clip there on the country route, and only there, whatever route a replay played before.
class CountryClip : public RaceFixture {
 protected:
  // A race of the route, recorded for a while: the view's and the monitor's clip hooks.
  void race(int32_t mode) {
    SCOPED_TRACE(mode);
    enter_new_game_race(mode);
    for (int f = 0; f < 30; ++f) frame();
    const vrClipCallback clip = mode == race_country ? monitor_clip : nullptr;
    EXPECT_EQ(app->raceScene->clipCallback, clip);
    ASSERT_NE(tv_camera().picture, nullptr);
    EXPECT_EQ(tv_camera().picture->clipCallback, clip);
    app->raceScene->history_close();
  }
  // The replay of that race: it clips as the race did.
  void replay(int32_t mode) {
    SCOPED_TRACE(mode);
    race_to_main_menu();
    ASSERT_TRUE(play_recording_with_panel("tr.tr", mode, 0, false));
    for (int f = 0; f < 10; ++f) frame();
    const vrClipCallback clip = mode == race_country ? monitor_clip : nullptr;
    EXPECT_EQ(app->replayScene->clipCallback, clip);
    replay_panel_command(replay_off);
    frame();
  }
};

TEST_F(CountryClip, TheCountryRacesViewAndMonitorClipAtTheTvCameraAndNoOtherRouteDoes) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  start();
  race(race_country);
  race(race_circuit);
  replay(race_circuit);
  race(race_country);  // after another route's replay
  replay(race_country);
  race(race_mountain);  // after a country replay
  race(race_trial);
  s = saved;
}

}  // namespace
