// The game application's rectangles and its loading screen's steps.
#include <gtest/gtest.h>

#include "engine/widgets/widget_item.h"
#include "race/game_appl.h"
#include "race/race_scene.h"

namespace {

TEST(GameApplication, FirstRectangleOfTheRaceScene) {
  struct Case {
    int w, h, top, bottom;
  };
  // The rectangle spans the full width and is 300 high unless the screen ends first: from 90 it
  // reaches 390 at height 480 but stops at 300 at height 300, and from 140 it stops at 200.
  for (Case c : {Case{320, 300, 90, 300}, Case{320, 200, 140, 200}, Case{640, 480, 90, 390}, Case{800, 600, 90, 390},
                 Case{320, 460, 10, 310}}) {
    const ibRect r = race_first_rect(c.w, c.h);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, c.w);
    EXPECT_EQ(r.y0, c.top) << c.h;
    EXPECT_EQ(r.y1, c.bottom) << c.h;
  }
}

TEST(GameApplication, RestartRectangleStaysOnTheScreen) {
  const itRect big = race_restart_rect(640, 480);
  EXPECT_EQ(big.x0, 0);
  EXPECT_EQ(big.y0, 40);
  EXPECT_EQ(big.x1, 640);
  EXPECT_EQ(big.y1, 300);
  // On a screen 200 high the bottom edge drops from 300 to 200, while the top stays at 40.
  const itRect small = race_restart_rect(320, 200);
  EXPECT_EQ(small.x1, 320);
  EXPECT_EQ(small.y1, 200);
  EXPECT_EQ(small.y0, 40);
}

TEST(GameApplication, LoadingBarGrowsThenEnds) {
  int32_t phase = 1, counter = 1;
  std::vector<int> steps;
  // Both variables are passed on from call to call, so the order matters: steps rise by two, 19
  // stands where 20 would come, and the eleventh call returns -1 with phase at 0.
  for (int call = 1; call <= 11; ++call) steps.push_back(loading_step(phase, counter));
  EXPECT_EQ(steps, (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 19, -1}));
  EXPECT_EQ(phase, 0);
  // The ninth call's bar is full, the same as the tenth's; the first fills three nineteenths.
  EXPECT_EQ(loading_bar(300, 18).barX1, 204 + 232);
  EXPECT_EQ(loading_bar(300, 19).barX1, 204 + 232);
  // Integer division: 232 * 3 / 19 is 36, so the bar ends at 240.
  EXPECT_EQ(loading_bar(300, 2).barX1, 204 + 232 * 3 / 19);
  const LoadingBar bar = loading_bar(300, 2);
  EXPECT_EQ(bar.frameY0, 224);
  EXPECT_EQ(bar.frameY1, 238);
  // The bar lies four inside the frame's top and bottom edges.
  EXPECT_EQ(bar.barY0, 228);
  EXPECT_EQ(bar.barY1, 234);
}

}  // namespace
