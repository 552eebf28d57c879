// The scene application's render context stops the frame clock around blocking work, such as
// paging a room's overlays in.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "scene/module.h"
#include "scene/overlay.h"
#include "scene/room_view.h"
#include "scene/scene_appl.h"
#include "tests/picture/scene_fixture.h"

namespace {

class ClockPause : public SceneFixture {};

TEST_F(ClockPause, TimeBetweenTheContextsPauseAndResumeIsNotFrameTime) {
  start_display();
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  scene->make_code_scene(0, 0, 0, 0);
  scene->create_viewer();
  scene->renderFrame();
  struct Case {
    bool paused;
    double frameLength;  // 0.1 s of drawing and 0.5 s of work; 0.3 s caps a long frame
  };
  for (Case c : {Case{false, 0.3}, Case{true, 0.1}, Case{false, 0.3}}) {
    platform::advance_virtual_clock(100);
    if (c.paused) scene->roomContext->pauseClock();
    platform::advance_virtual_clock(500);
    if (c.paused) scene->roomContext->resumeClock();
    scene->renderFrame();
    EXPECT_NEAR(scene->frameLength, c.frameLength, 1e-3) << c.paused;
  }
}

// Records what the palette request was when the clock stopped and when it went on.
class WatchingView : public roomView {
 public:
  using roomView::roomView;
  void pauseClock() override { log += "pause:" + std::to_string(currentModule->overlays->paletteRequest) + " "; }
  void resumeClock() override { log += "resume:" + std::to_string(currentModule->overlays->paletteRequest); }
  std::string log;
};

TEST(RoomOverlays, EnteringARoomsOverlaysRunsBetweenPauseAndResume) {
  vrModule module("m");
  module.overlays = std::make_unique<OverlaySystem>(&module);
  OverlayRoom room;
  room.paletteMask = 6;
  WatchingView view(nullptr);
  EXPECT_EQ(view.useOverlayRoom(&room), 0);  // no module yet: nothing entered, no pause
  EXPECT_EQ(view.log, "");
  view.currentModule = &module;
  EXPECT_EQ(view.useOverlayRoom(&room), 1);
  EXPECT_EQ(view.log, "pause:4294967295 resume:6");
}

}  // namespace
