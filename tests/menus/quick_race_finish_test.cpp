// The main menu's quick race played to its finish in process, headless: the referee's finish
// notice stands on the picture, and the way back leads through the finished race's save screen to
// the main menu, not into a town.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../race/race_fixture.h"
#include "display/surface.h"
#include "engine/name_registry.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "menus/race_menu.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "menus/town_menu.h"
#include "race/career/career.h"
#include "race/front_end.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/cockpit/mess.h"
#include "race/race_clock.h"
#include "race/race_scene.h"
#include "race/scene_apps.h"
#include "scene/node_test.h"
#include "scene/roads/room_roads.h"

namespace {

double g_clock = 0.0;

class QuickRaceFinish : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    // The front end's hooks into the race, as the program installs them.
    FrontEndHooks& hooks = front_end_hooks();
    hooks.open_race_menu = open_race_menu;
    hooks.race_menu_command = race_menu_command;
    hooks.race_quit = race_to_menu_scene;
    hooks.race_save = [](int mode) { open_save_screen(mode, true, false); };
    hooks.race_over = show_race_over;
    hooks.open_town_menu = open_town_menu;
    hooks.town_menu_command = town_menu_command;
    hooks.town_race = town_to_race;
  }
  void TearDown() override {
    set_race_clock(nullptr);
    front_end_hooks() = FrontEndHooks{};
    menu_screens() = MenuScreens{};
    RaceFixture::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
};

TEST_F(QuickRaceFinish, TheFinishNoticeShowsAndTheWayBackLeadsToTheMainMenu) {
  // Laps a minute apart on the race clock, so that each lap's notice has gone before the next.
  set_race_clock([] { return g_clock; });
  g_clock = 1000.0;
  start();
  frames(2);
  MainMenu* menu = add_screen(new MainMenu());
  menu_screens().mainMenu = menu;
  menu->open();
  menu->on_event(main_quick_race);  // QUICK RACE
  frames(3);
  ASSERT_FALSE(menu->shown());
  ASSERT_EQ(app->currentApp, app->raceScene);
  // The race the program started before the menu was opened has gone, with its world-part loader:
  // the route's module is the scene's own, first in its list, and no other is left beside it.
  ASSERT_EQ(app->raceScene->modules.front().get(), app->raceScene->module);
  for (const auto& m : app->raceScene->modules)
    EXPECT_TRUE(m.get() == app->raceScene->module || m->name != app->raceScene->module->name) << m->name;
  EXPECT_EQ(game_settings().raceMode, race_circuit);
  CareerGame* game = current_game().get();
  ASSERT_NE(game, nullptr);
  CareerPlayer& own = game->players[game->ownIndex];
  ASSERT_EQ(own.lapsToGo, 3);

  // The truck is carried round: past the checkpoint, into the finish room, three times.
  auto* finishRoom = static_cast<vrNode*>(findObject(nullptr, "room_099"));
  ASSERT_NE(finishRoom, nullptr);
  vrNode* gridRoom = player()->space_node->getRoot();
  const T_Vector gridAt = player()->body_matrix.row[3];
  const T_Vector finishAt = room_road_list(finishRoom)->first->point(0) + T_Vector{0, 0, 1.5f};
  vrEventRecord checkpoint;
  checkpoint.word0 = 7;
  checkpoint.word1 = 1;
  for (int f = 0; f < 2000 && !game->raceStarted; ++f) frames(1);
  ASSERT_TRUE(game->raceStarted);

  ibSurface* screen = app->rootWindow->surface->surface();
  ASSERT_EQ(screen->bytesPerPixel, 1);
  // The notice banner's two lines: the pixels of the notices' colour in each line's band.
  auto line_ink = [&](int line) {
    int n = 0;
    for (int y = 10 + 10 * line; y < 20 + 10 * line; ++y)
      for (int x = 10; x < screen->width - 10; ++x) n += screen->page()[size_t(y) * size_t(screen->pitch) + size_t(x)] == 6;
    return n;
  };
  frames(2);
  const int quiet[2] = {line_ink(0), line_ink(1)};
  int ink[2] = {-1, -1};
  for (int lap = 1; lap <= 3; ++lap) {
    g_clock += 60000.0;
    player()->space_node = gridRoom;
    player()->body_matrix.row[3] = gridAt;
    frames(3);
    ASSERT_NE(current_viewer(), nullptr);
    current_viewer()->on_test_node(checkpoint);
    frames(1);
    player()->space_node = finishRoom;
    player()->body_matrix.row[3] = finishAt;
    for (int f = 0; f < 5; ++f) {
      frame();
      Mess* m = race_messages();
      if (m && m->pending == 6 && ink[0] < 0) {
        frame();  // the frame after the finish's tick draws its notice
        ink[0] = line_ink(0), ink[1] = line_ink(1);
      }
    }
  }
  ASSERT_NE(own.flags & player_finished, 0);
  // "You finished ! " over "At the base it will be reported on your results".
  ASSERT_GE(ink[0], 0) << "no finish notice";
  EXPECT_GT(ink[0], quiet[0] + 50);
  EXPECT_GT(ink[1], quiet[1] + 100);

  // Escape's MAIN MENU: the finished race's save screen, whose EXIT goes to the main menu; the town
  // is not shown.
  key(27, true);
  key(27, false);
  frames(2);
  ASSERT_NE(app->raceScene->sceneMenu.menuShell, nullptr);
  race_menu_command(app->raceScene, race_menu_main);
  frames(1);
  auto* save = dynamic_cast<vrShell*>(app->focusShell);
  ASSERT_NE(save, nullptr);
  ASSERT_EQ(dynamic_cast<_ViewAppl*>(app->focusShell), nullptr) << "the save screen has the focus";
  save->on_event(4);  // EXIT
  frames(3);
  EXPECT_TRUE(menu->shown());
  EXPECT_FALSE(app->raceScene->flags & window_visible);
  EXPECT_NE(app->currentApp, static_cast<vrApplication*>(app->menuScene));
  EXPECT_FALSE(app->menuScene->flags & window_visible);
}

}  // namespace
