// The main menu's DEMO in a fresh default world, played in process: the world holds the game's
// own recording of a race, and the demonstration shows its trucks racing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../race/race_fixture.h"
#include "shared_world.h"
#include "display/surface.h"
#include "menus/game_start.h"
#include "physics/car_math.h"
#include "physics/tech_data.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "race/game_settings.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "vehicle/vehicle.h"

namespace {

class Demonstration : public RaceFixture {
 protected:
  std::vector<uint8_t> screen() {
    const ibSurface* s = app->rootWindow->surface->surface();
    return std::vector<uint8_t>(s->page(), s->page() + size_t(s->pitch) * size_t(s->height));
  }
  // DEMO from the main menu, three frames in: the replay scene and the truck it watches.
  void watch_demonstration(ReplayAppl*& replay, _Vehicle*& truck) {
    install_recording();
    start();
    set_recording_player(play_recording_with_panel);
    start_demonstration();
    replay = app->replayScene;
    ASSERT_NE(replay, nullptr);
    for (int f = 0; f < 3; ++f) frame();
    truck = dynamic_cast<_Vehicle*>(replay->watched);
    ASSERT_NE(truck, nullptr);
  }
  static std::map<int32_t, T_Vector> trucks() {
    std::map<int32_t, T_Vector> at;
    for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
      if (v->received) at[v->net_base] = v->matrix.row[3];
    return at;
  }
};

TEST_F(Demonstration, TheDefaultWorldsDemonstrationShowsTrucksRacing) {
  // The generator's program records the demonstration with the game's; a world generated inside
  // this test program has none.
  if (!test_world::shared_default_world()) GTEST_SKIP() << "no world from the generator's program";
  ASSERT_TRUE(std::filesystem::exists("demo.tr"));
  const GameSettings saved = game_settings();
  install_recording();  // as the program does: the recorded trucks are made again from it
  start();
  set_recording_player(play_recording_with_panel);  // as the front end's set-up does
  start_demonstration();
  ASSERT_NE(replay_panel(), nullptr);
  EXPECT_EQ(app->replayScene->raceMode, race_circuit);
  // Well into the race: the rivals have left the grid.
  for (int f = 0; f < 400; ++f) frame();
  const std::vector<uint8_t> first = screen();
  const std::map<int32_t, T_Vector> before = trucks();
  ASSERT_GE(before.size(), 3u);  // the player's truck and rivals
  for (int f = 0; f < 150; ++f) frame();
  EXPECT_NE(screen(), first);
  const std::map<int32_t, T_Vector> after = trucks();
  int moved = 0;
  for (const auto& [id, p] : before)
    if (after.count(id) && (after.at(id) - p).length() > 5.0f) ++moved;
  EXPECT_GE(moved, 2);
  replay_panel_command(replay_off);
  set_recording_player(nullptr);
  game_settings() = saved;
}

TEST_F(Demonstration, TheDemonstrationsTruckRacesALapOfTheCircuit) {
  // The truck the demonstration watches goes round the whole circuit: it leaves its grid slot, its
  // heading turns through a full turn (a closed course, not there and back) and it comes past its
  // slot again before the recording ends.
  if (!test_world::shared_default_world()) GTEST_SKIP() << "no world from the generator's program";
  const GameSettings saved = game_settings();
  ReplayAppl* replay = nullptr;
  _Vehicle* truck = nullptr;
  ASSERT_NO_FATAL_FAILURE(watch_demonstration(replay, truck));
  const T_Vector slot = truck->matrix.row[3];
  replay->replaySpeed = 8.0;  // the whole recording in a few hundred frames
  double turned = 0, farthest = 0, travelled = 0, last = replay->replayPosition;
  T_Vector heading = truck->matrix.row[1], at = slot;
  bool round = false;
  for (int f = 0; f < 2000 && !round; ++f) {
    frame();
    if (replay->replayPosition < last) break;  // the replay started again
    last = replay->replayPosition;
    ASSERT_EQ(dynamic_cast<_Vehicle*>(replay->watched), truck);
    const T_Vector now = truck->matrix.row[1], p = truck->matrix.row[3];
    turned += std::atan2(heading.x * now.y - heading.y * now.x, heading.x * now.x + heading.y * now.y);
    heading = now;
    travelled += (p - at).length();
    at = p;
    const double from_slot = (p - slot).length();
    farthest = std::max(farthest, from_slot);
    round = farthest > 300 && std::fabs(turned) > 1.8 * kPi && from_slot < 30;
  }
  EXPECT_TRUE(round) << "farthest " << farthest << " m from its slot, turned " << turned * 180 / kPi << " degrees, "
                     << travelled << " m travelled";
  replay_panel_command(replay_off);
  set_recording_player(nullptr);
  game_settings() = saved;
}

TEST_F(Demonstration, EveryMakesCameraPointsStandClearOfItsHull) {
  // Where the director and the chase camera put their cameras in a truck's frame (its origin the
  // centre of mass), for every make with and without its cargo body: the side mount, the onboard
  // mount, the fly-in from its start to its end, the road cameras' start, the orbit and the chase
  // camera at its first distance. Each stays clear of the hull (the box the corner marks span, in
  // the model's frame) by more than the camera probe's radius.
  start();
  for (const char* format : {"TECH%dL", "TECH%d"}) {
    LoadTechGeometry(format);
    for (int model = 0; model < tech_model_count; ++model) {
      SCOPED_TRACE(std::string(format) + " model " + std::to_string(model + 1));
      const Carv_Tech& t = carv_tech[model];
      ASSERT_GT(t.corner_mark_count, 0);
      T_Vector lo = t.corner_marks[0], hi = lo;
      for (int i = 1; i < t.corner_mark_count; ++i)
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], t.corner_marks[i][a]);
          hi[a] = std::max(hi[a], t.corner_marks[i][a]);
        }
      const T_Vector centre = t.com_matrix.row[3];
      auto clearance = [&](const T_Vector& body) {
        const T_Vector p = body + centre;
        float outside = -1e9f;
        for (int a = 0; a < 3; ++a) outside = std::max({outside, lo[a] - p[a], p[a] - hi[a]});
        return outside;
      };
      struct Point {
        std::string what;
        T_Vector at;
      };
      std::vector<Point> points = {{"side mount", T_Vector(1.9f, 0.1f, 1.0f)},
                                   {"onboard mount", t.tv_camera_positions[t.tv_camera_count >= 4 ? 3 : 0]},
                                   {"road cameras' start", T_Vector(0, 0, 4.0f)},
                                   {"chase camera", t.tv_camera_positions[1] + T_Vector(0, -10.5f, 0.11f)}};
      const T_Vector q = t.tvCameraRightConer, end = q + T_Vector(0.9f, 1.0f, 0);
      for (T_Vector d = T_Vector(-1.8f, -3.0f, 2.0f); d.length() >= 0.1f; d = T_Vector(0.92f * d.x, 0.97f * d.y, 0.97f * d.z))
        points.push_back({"fly-in", end + d});
      for (int k = 0; k < 36; ++k) {
        const float a = float(k) * float(kPi) / 18;
        points.push_back({"orbit", T_Vector(10 * std::sin(a), -10 * std::cos(a), 3.3333333f)});
      }
      for (const Point& p : points)
        EXPECT_GT(clearance(p.at), 0.3f) << p.what << " at " << p.at.x << " " << p.at.y << " " << p.at.z;
    }
  }
}

TEST_F(Demonstration, NoCameraOfTheReplayLiesInOrAgainstTheWatchedTrucksBody) {
  // The panel's three TV camera choices (C0, C1, TV with its next shots) through the racing part
  // of the recording: every frame the view's camera stays clear of the watched truck's hull, the
  // box its make's corner marks span, by more than the camera probe's radius. V, the viewer's own
  // camera, is the driver's seat, inside the hull throughout; C0 after it is clear again.
  if (!test_world::shared_default_world()) GTEST_SKIP() << "no world from the generator's program";
  const GameSettings saved = game_settings();
  ReplayAppl* replay = nullptr;
  _Vehicle* truck = nullptr;
  ASSERT_NO_FATAL_FAILURE(watch_demonstration(replay, truck));
  const Carv_Tech& tech = carv_tech[truck->techIndex];
  ASSERT_GT(tech.corner_mark_count, 0);
  T_Vector lo = tech.corner_marks[0], hi = lo;
  for (int i = 1; i < tech.corner_mark_count; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], tech.corner_marks[i][a]);
      hi[a] = std::max(hi[a], tech.corner_marks[i][a]);
    }
  replay->replaySpeed = 3.0;
  const struct {
    int command;
    const char* button;
  } kCameras[] = {{replay_tv_onboard, "C0"}, {replay_tv_director, "C1"}, {replay_tv_manual, "TV"},
                  {replay_own_camera, "V"}, {replay_tv_onboard, "C0 after V"}};
  for (const auto& c : kCameras) {
    replay_panel_command(c.command);
    float nearest = 1e9f, farthest = -1e9f;
    for (int f = 0; f < 240; ++f) {
      if (c.command == replay_tv_manual && f % 40 == 39) replay_panel_command(replay_tv_manual);  // the next shot
      frame();
      T_Matrix camera;
      replay->camera_matrix(camera);
      const T_Vector p = camera.row[3] * carm::inverse(truck->model_matrix());
      float outside = -1e9f;
      for (int a = 0; a < 3; ++a) outside = std::max({outside, lo[a] - p[a], p[a] - hi[a]});
      nearest = std::min(nearest, outside);
      farthest = std::max(farthest, outside);
    }
    if (c.command == replay_own_camera)
      EXPECT_LT(farthest, 0.0f) << c.button << ": the camera went " << farthest << " m outside the hull";
    else
      EXPECT_GT(nearest, 0.3f) << c.button << ": the camera came " << nearest << " m outside the hull (less is inside)";
  }
  replay_panel_command(replay_off);
  set_recording_player(nullptr);
  game_settings() = saved;
}

}  // namespace
