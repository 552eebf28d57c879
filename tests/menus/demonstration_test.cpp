// The main menu's DEMO in a fresh default world, played in process: the world holds the game's
// own recording of a race, and the demonstration shows its trucks racing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "../race/race_fixture.h"
#include "shared_world.h"
#include "display/surface.h"
#include "menus/game_start.h"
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

}  // namespace
