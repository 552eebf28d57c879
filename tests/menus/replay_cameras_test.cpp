// The replay panel's camera buttons in the town's replay of a race away from the circuit: each
// shows the recorded route around the watched truck, C0 from the truck's onboard mount, C1 and TV
// through the camera director's shots, V from the truck's cab, and C0 after V the TV picture again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "../race/race_fixture.h"
#include "new_game_race.h"
#include "town_hooks.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/widgets/widget_parent.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "menus/town_menu.h"
#include "physics/tech_data.h"
#include "race/cameras/chase_camera.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/racer_truck.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/scene_apps.h"
#include "race/town_scene.h"
#include "scene/module.h"
#include "scene/node.h"

namespace {

// A button's rectangle in the window, found by its command among the panel's widgets.
itRect button_rect(const itItem* item, int id, int dx = 0, int dy = 0) {
  const int x0 = dx + item->x0, y0 = dy + item->y0;
  if (item->id == id && !dynamic_cast<const itParent*>(item)) return itRect{x0, y0, dx + item->x1, dy + item->y1};
  if (const auto* parent = dynamic_cast<const itParent*>(item))
    for (const itItem* c = parent->children; c; c = c->next())
      if (itRect r = button_rect(c, id, x0, y0); r.x0 < r.x1) return r;
  return itRect{0, 0, 0, 0};
}

// A point of the world in a truck's own frame (its axes are unit and square).
T_Vector in_truck_frame(const T_Matrix& truck, const T_Vector& p) {
  const T_Vector d = p - truck.row[3];
  return T_Vector(dot(d, truck.row[0]), dot(d, truck.row[1]), dot(d, truck.row[2]));
}

class ReplayCameras : public RaceFixture {
 protected:
  void TearDown() override {
    computer_drives_player() = false;
    set_recording_player(nullptr);
    RaceFixture::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The panel's button pressed with the mouse where it is drawn.
  void click(int id) {
    const ReplayMenu* panel = replay_panel();
    ASSERT_NE(panel, nullptr);
    const itRect b = button_rect(panel->item, id);
    ASSERT_LT(b.x0, b.x1) << id;
    const int16_t x = int16_t((b.x0 + b.x1) / 2), y = int16_t((b.y0 + b.y1) / 2);
    for (int message : {kbmo_mouse_move, kbmo_lbutton_down, kbmo_lbutton_up}) kbmo_queue_push({int16_t(message), x, y, 0});
    // A cut the director makes on its next tick reaches the view on the tick after.
    frames(3);
  }
};

TEST_F(ReplayCameras, EachCameraButtonShowsTheRecordedRouteAroundTheWatchedTruck) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  start("trial");
  hook_the_town();
  set_recording_player(play_recording_with_panel);  // as the front end installs it
  // The trial driven by the computer and recorded; then the town, and its REPLAY.
  computer_drives_player() = true;
  enter_new_game_race(race_trial);
  // The race runs undrawn, as the demonstration is recorded: its recording is the same.
  segmentDrawingEnabled = 0;
  frames(700);
  segmentDrawingEnabled = 1;
  ASSERT_NE(app->raceScene->module, nullptr);
  const std::string route = app->raceScene->module->name;
  app->raceScene->history_close();
  computer_drives_player() = false;
  race_to_menu_scene();
  frames(5);
  ASSERT_EQ(town_menu_command(app->menuScene, town_menu_replay), 1);
  ReplayAppl* replay = app->replayScene;
  ASSERT_EQ(app->currentApp, replay);
  ASSERT_NE(replay->module, nullptr);
  EXPECT_EQ(replay->module->name, route);
  // Past the start lights, the watched truck on its way.
  frames(420);
  TV_Camera& tv = tv_camera();
  _Viewer* viewer = current_viewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_NE(replay->watched, nullptr);
  ASSERT_EQ(tv.vehicle, replay->watched);

  // What the replay's view shows now: where its camera stands in the watched truck's frame, and
  // whether it stands in the recorded route's rooms.
  struct View {
    T_Matrix camera;
    T_Vector local;
    bool onRoute = false;
  };
  const auto view = [&] {
    View v;
    replay->camera_matrix(v.camera);
    v.local = in_truck_frame(race_truck_world(replay->watched), v.camera.row[3]);
    const vrNode* room = replay->viewer_room();
    for (const auto& m : replay->modules) v.onRoute = v.onRoute || (room && room->owner == m.get());
    return v;
  };
  const auto the_tv_picture = [&](const View& v) {
    EXPECT_NE(viewer->cameraMode, camera_cab);
    ASSERT_NE(tv.director, nullptr);
    // The viewer takes the shot the director left at the tick before.
    EXPECT_LT((v.camera.row[3] - tv.director->camera.row[3]).length(), 0.2f) << "shot kind " << tv.director->kind;
    EXPECT_TRUE(v.onRoute);
  };

  // C0: the onboard mount, looking back along the truck.
  click(replay_tv_onboard);
  {
    SCOPED_TRACE("C0");
    const View v = view();
    the_tv_picture(v);
    EXPECT_EQ(tv.mode, tv_onboard);
    const int model = race_truck_model(replay->watched);
    const T_Vector mount = vehicle_camera_point(model, carv_tech[model].tv_camera_count >= 4 ? 3 : 0);
    EXPECT_LT((v.local - mount).length(), 0.5f) << v.local.x << " " << v.local.y << " " << v.local.z;
    EXPECT_LT(dot(v.camera.row[1], race_truck_world(replay->watched).row[1]), -0.9f);
  }
  // C1 and TV: the director's first shot, the side mount right of the cab; TV again: the next
  // shot, the orbit.
  for (const auto& [id, mode_, name] : {std::tuple{int(replay_tv_director), int(tv_director), "C1"},
                                        std::tuple{int(replay_tv_manual), int(tv_manual), "TV"}}) {
    SCOPED_TRACE(name);
    click(id);
    const View v = view();
    the_tv_picture(v);
    EXPECT_EQ(tv.mode, mode_);
    EXPECT_EQ(tv.director->kind, 0);
    EXPECT_GT(v.local.x, 1.5f);
    EXPECT_LT(v.local.length(), 4.0f);
  }
  click(replay_tv_manual);
  {
    SCOPED_TRACE("TV again");
    the_tv_picture(view());
    EXPECT_EQ(tv.director->kind, 2);
    EXPECT_LT(view().local.length(), 12.0f);
  }
  // V: the viewer's own camera, the cab: inside the truck's body, not the director's shot.
  click(replay_own_camera);
  {
    SCOPED_TRACE("V");
    const View v = view();
    EXPECT_EQ(viewer->cameraMode, camera_cab);
    EXPECT_TRUE(v.onRoute);
    EXPECT_GT((v.camera.row[3] - tv.director->camera.row[3]).length(), 1.0f);
    EXPECT_LT(std::fabs(v.local.x), 1.0f) << v.local.x << " " << v.local.y << " " << v.local.z;
    EXPECT_GT(dot(v.camera.row[1], race_truck_world(replay->watched).row[1]), 0.9f);
  }
  // C0 after V: the TV picture again.
  click(replay_tv_onboard);
  {
    SCOPED_TRACE("C0 after V");
    the_tv_picture(view());
  }
  replay_panel_command(replay_off);
  frame();
  s = saved;
}

}  // namespace
