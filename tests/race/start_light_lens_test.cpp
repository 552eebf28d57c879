// The start light seen in the pictures of a race and of its replay, on the circuit: whichever side of
// the gantry the camera looks from, the housing shows the light's lamps, the one the light has lit
// in its own colour. The pole truck stands under the light, so the replay's first shot, a road
// camera ahead of it, looks at the face of the housing that is turned away from the grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "picture/tga_picture.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/scene_apps.h"
#include "race_fixture.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/scene_services.h"
#include "world/traffic_light.h"

namespace {

// The colour each lamp shows lit: red, yellow, green.
bool lit_coloured(int lamp, int r, int g, int b) {
  switch (lamp) {
    case 0: return r > 150 && r > 2 * g && r > 2 * b;
    case 1: return r > 150 && g > 120 && b < r / 2 && b < g / 2;
    default: return g > 120 && g > r + 40 && g > b + 40;
  }
}

class StartLightLenses : public RaceFixture {
 protected:
  _Traffic_Light* light() {
    _Viewer* v = current_viewer();
    return v ? static_cast<_Traffic_Light*>(v->trafficLight) : nullptr;
  }
  Picture picture(MPAppl& scene) {
    {
      FILE* f = std::fopen("lenses.tga", "wb");
      EXPECT_NE(f, nullptr);
      if (!f) return {};
      EXPECT_TRUE(write_window_screenshot(scene, f));
      std::fclose(f);
    }
    std::ifstream in("lenses.tga", std::ios::binary);
    Picture p;
    EXPECT_TRUE(p.read(std::string(std::istreambuf_iterator<char>(in), {})));
    return p;
  }
  // What the light's lamps add to the picture of this moment, over the horizon where the gantry
  // stands: the same frame drawn once more with them hidden, and the pixels counted that show the
  // colour of the lamp the light has lit only while the lamps are drawn (`lit` -1 when the light
  // has none lit). `still` runs before each picture, to keep the camera where it was.
  struct Lamps {
    int litColoured = 0, lit = -1;
  };
  Lamps lamps_drawn(MPAppl& scene, const std::function<void()>& still) {
    _Traffic_Light* l = light();
    Lamps out;
    if (!l) {
      ADD_FAILURE() << "no start light";
      return out;
    }
    for (int i = 0; i < 3; ++i) {
      if (!l->lamps[i]) ADD_FAILURE() << "lamp " << i;
      else if (get_case_child(l->lamps[i]) == 1) out.lit = i;
    }
    still();
    frame();
    const Picture shown = picture(scene);
    for (vrNode* lamp : l->lamps) if (lamp) lamp->flags |= NODE_HIDDEN;
    still();
    frame();
    const Picture without = picture(scene);
    for (vrNode* lamp : l->lamps) if (lamp) lamp->flags &= ~NODE_HIDDEN;
    if (shown.rgb.size() != without.rgb.size() || shown.rgb.empty() || out.lit < 0) {
      ADD_FAILURE() << "pictures of different sizes, or no lamp lit";
      return out;
    }
    const size_t upper = size_t(shown.width) * size_t(shown.height * 2 / 5) * 3;
    for (size_t p = 0; p + 2 < upper; p += 3) {
      const uint8_t* a = &shown.rgb[p];
      const uint8_t* b = &without.rgb[p];
      if (lit_coloured(out.lit, a[0], a[1], a[2]) && !lit_coloured(out.lit, b[0], b[1], b[2])) ++out.litColoured;
    }
    return out;
  }
};

// In the race, from the cab: a truck on the grid 16 m behind the line, facing the light, and one
// 12 m past the line turned round to look back at it.
TEST_F(StartLightLenses, TheRaceShowsTheLitLampFromEitherSideOfTheGantry) {
  set_ini_keys({"aicar=0"});
  start();
  ASSERT_NE(light(), nullptr);
  // Past the picture's fade in from black, and still red.
  for (int f = 0; f < 30; ++f) frame();
  _Vehicle* truck = current_viewer()->truck_object();
  ASSERT_NE(truck, nullptr);
  const T_Matrix pole = truck->matrix;  // on the line, under the light
  const T_Vector ahead = pole.row[1];
  struct Side {
    const char* what;
    float along;  // from the pole pose along the race's heading
    bool turned;  // facing back along the road
  };
  for (const Side& side : {Side{"on the grid", -16.0f, false}, Side{"past the line", 14.0f, true}}) {
    T_Matrix pose = pole;
    pose.row[3] = pole.row[3] + ahead * side.along;
    if (side.turned) {
      pose.row[0] = pole.row[0] * -1.0f;
      pose.row[1] = pole.row[1] * -1.0f;
    }
    vrNode* room = FindTreeCollision(truck->item_space, truck->matrix.row[3], pose.row[3]);
    auto still = [&] {
      truck->place_at(room ? room : truck->item_space, pose);
      truck->set_velocity(T_Vector(0, 0, 0));
    };
    const Lamps seen = lamps_drawn(*app->raceScene, still);
    EXPECT_EQ(seen.lit, 0) << side.what << ": red while the race waits";
    EXPECT_GT(seen.litColoured, 50) << side.what;
  }
}

// In the replay of a race with no rivals: its first shot, while the pole truck waits, films the
// truck from the road ahead with the gantry over it; the lamp the recorded light has lit shows.
TEST_F(StartLightLenses, TheReplaysFirstShotShowsTheRecordedLitLamp) {
  set_ini_keys({"aicar=0"});
  install_recording();
  game_settings().recording = 1;
  start();
  key(platform::vk::up, true);
  for (int f = 0; f < 300; ++f) frame();
  key(platform::vk::up, false);
  app->raceScene->history_close();
  ASSERT_TRUE(start_replay(*app));
  ReplayAppl& r = *app->replayScene;
  for (int f = 0; f < 400 && r.frameCounter < 100; ++f) frame();
  ASSERT_GE(r.frameCounter, 100u);
  r.replaySpeed = 0.0;  // held at this tick: the same camera for both pictures
  frame();
  const Lamps seen = lamps_drawn(r, [] {});
  ASSERT_GE(seen.lit, 0) << "the recorded light has a lamp lit at this tick";
  EXPECT_GT(seen.litColoured, 50) << "lamp " << seen.lit;
}

}  // namespace
