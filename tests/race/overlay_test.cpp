// The overlay's figures: the key help's rows, the standings' order and rows, the map's fit into its
// box, the cargo colours, and the shop board that shows for the frame its zone set it in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/palette.h"
#include "display/surface.h"
#include "race/career/career.h"
#include "race/game_text.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/overlay.h"
#include "race/priced_catalogue.h"
#include "race/cockpit/shop_board.h"

namespace {

class Overlay : public PricedCareer {};

// Each row of the key help names the key that works its action, as the options screen binds it:
// reverse and first gear, the seat's two ways and the two steering ways are not swapped.
TEST_F(Overlay, KeyHelpNamesTheKeyOfEachRowsAction) {
  KeyState ks;
  KeyTableInit(ks);
  std::map<std::string, std::string> shown;
  char key[16];
  int k = 0;
  for (; const char* label = help_entry(k, ks, key, sizeof key); ++k) shown[label] = key;
  EXPECT_EQ(k, 34);  // the binding list's rows, then the pause
  help_entry(0, ks, key, sizeof key);
  EXPECT_STREQ(key, "F1");  // the list's top row, the help itself

  struct Case {
    int text;
    const char* key;
  };
  const Case cases[] = {{132, "X"}, {133, "S"}, {120, "8"}, {121, "7"}, {140, "Right"}, {141, "Left"},
                        {131, "Ctrl"}, {134, "G"}, {137, "B"}, {129, "W"}, {114, "Gray-"}, {107, "Pause"}};
  for (const Case& c : cases) EXPECT_EQ(shown[game_text(c.text)], c.key) << c.text;
  EXPECT_EQ(help_entry(-1, ks, key, sizeof key), nullptr);
}

TEST_F(Overlay, StandingsOrderAndRows) {
  CareerGame g;
  for (const char* n : {"ANNA", "BOB", "CAROL", "DAN"}) g.add_player(n, 2);
  g.humanCount = 2;
  // Nobody finished: every key 0, slot order kept.
  int order[8];
  ASSERT_EQ(standings_order(g, false, order), 4);
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 1, 2, 3}));
  g.players[2].flags = player_finished;
  g.players[2].finishTime = 83.456;
  g.players[3].flags = player_finished | player_record_received;
  g.players[3].finishTime = 80.0;
  g.players[1].flags = player_overlay;
  standings_order(g, false, order);
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{3, 2, 0, 1}));

  char row[96];
  standings_row(g, 2, false, false, row, sizeof row);
  EXPECT_STREQ(row, "* CAROL     T2       1:23.45");  // truncated, not rounded
  standings_row(g, 3, false, false, row, sizeof row);
  EXPECT_STREQ(row, "* DAN       T2       1:20.00 r");
  standings_row(g, 3, false, true, row, sizeof row);  // a client shows no record mark
  EXPECT_STREQ(row, "* DAN       T2       1:20.00");
  standings_row(g, 1, false, false, row, sizeof row);  // out of the race, no time
  EXPECT_STREQ(row, "x BOB       T2     ");
  g.players[0].money = 5000;
  standings_row(g, 0, true, false, row, sizeof row);  // score: the net gain
  EXPECT_STREQ(row, "  ANNA      T2        7000");
}

// A finish is the difference of two readings of the race clock, each a whole number of 20 ms frames
// taken through the clock's single precision: the standings show the race's own hundredths for every
// such time over ten minutes, never one low; a time between hundredths is still cut, not rounded.
TEST_F(Overlay, StandingsShowTheRacesOwnHundredthsOfEveryFinish) {
  CareerGame g;
  g.add_player("ANNA", 2);
  g.players[0].flags = player_finished;
  const auto shown = [&](double finishTime) {
    g.players[0].finishTime = finishTime;
    char row[96];
    standings_row(g, 0, false, false, row, sizeof row);
    const std::string text = row;
    return text.substr(text.find(':') - 2);
  };
  const struct {
    double finishTime;
    const char* shown;
  } cases[] = {{488.47999999999996, " 8:08.48"}, {83.456, " 1:23.45"}, {59.999, " 0:59.99"},
               {3599.995, "59:59.99"},         {0.0, " 0:00.00"},     {600.0, "10:00.00"}};
  for (const auto& c : cases) EXPECT_EQ(shown(c.finishTime), c.shown) << c.finishTime;

  // The scene's time summed frame by frame, read in single precision and in milliseconds.
  std::vector<double> readings(32000);
  double absolute = 0.0;
  for (double& r : readings) r = double(float(absolute += 0.02)) * 1000.0;
  int low = 0;
  for (const size_t start : {150u, 1237u}) {
    for (size_t f = start + 1; f < start + 30000; ++f) {
      const double finishTime = readings[f] / 1000.0 - readings[start] / 1000.0;
      const int hundredths = 2 * int(f - start);
      char expected[16];
      std::snprintf(expected, sizeof expected, "%2d:%02d.%02d", hundredths / 6000, hundredths / 100 % 60,
                    hundredths % 100);
      if (shown(finishTime) != expected && low++ < 3) ADD_FAILURE() << finishTime << " shown " << shown(finishTime);
    }
  }
  EXPECT_EQ(low, 0);
}

TEST_F(Overlay, MapFitsTheWorldIntoItsBox) {
  // The circuit's rectangle into the map box of a 640x480 picture.
  const int world[4] = {-125, -300, 515, 440};
  const MapFit fit = fit_map_to_box(world, int(640 - 10 - 0.9 * 480), 10, 630, int(0.9 * 480));
  const double scale = std::min(0.9 * 432 / 640.0, 0.9 * 422 / 740.0);
  EXPECT_DOUBLE_EQ(fit.scale, scale);
  EXPECT_EQ(fit.ox, int((432 - int(640 * scale)) / 2 + 198 + 125 * scale));
  EXPECT_EQ(fit.oy, int(-300 * scale + 432 - (422 - int(740 * scale)) / 2));
  const int empty[4] = {5, 5, 5, 9};
  EXPECT_EQ(fit_map_to_box(empty, 0, 0, 100, 100).scale, 0.0);  // no width: nothing to scale
}

TEST_F(Overlay, TruckPanelStandsAboveTheCabsDashboard) {
  const struct {
    int h, sceneTop, dashboardTop, foot;
  } cases[] = {
      {381, 10, -1, 381},   // no dashboard (chase view): the picture's foot
      {381, 10, 288, 278},  // the cab view at 640x480
      {381, 40, 318, 278},  // the view and the panel swayed down together
      {381, 10, 600, 381},  // a dashboard below the picture
      {381, 10, 60, 145},   // a dashboard high up: the panel stays whole in the picture
      {100, 0, 50, 100},    // a picture lower than the panel
  };
  for (const auto& c : cases)
    EXPECT_EQ(truck_panel_foot(c.h, c.sceneTop, c.dashboardTop), c.foot) << c.h << " " << c.sceneTop << " " << c.dashboardTop;
}

TEST_F(Overlay, CargoColoursOnSixteenAndThirtyTwoBitSurfaces) {
  const int32_t layout = display_device().current16Layout;
  display_device().current16Layout = 2;  // 565
  ibSurface sixteen(8, 8, 2, 0);
  init_hud_colours(&sixteen);
  EXPECT_EQ(hud_colour_of_line(0), 0xF81Fu);  // magenta
  EXPECT_EQ(hud_colour_of_line(1), 0x07E0u);  // green
  EXPECT_EQ(hud_colour_of_line(8), hud_colour_of_line(0));  // the ninth line takes the first colour
  ibSurface thirtyTwo(8, 8, 4, 0);
  init_hud_colours(&thirtyTwo);
  EXPECT_EQ(hud_colour_of_line(6), 0xFF8000u);
  display_device().current16Layout = layout;
}

// A scene is set up before its first frame gives its 8-bit surface the module's palette: the cargo
// colours come from that palette then, not from an empty one (every line black).
TEST_F(Overlay, CargoColoursOnAnEightBitSurfaceBeforeItHoldsItsPalette) {
  ibPalette scene, other;
  scene.colours[9][0] = 250, scene.colours[9][2] = 250;     // near magenta
  scene.colours[12][1] = 250;                               // near green
  other.colours[3][0] = 255, other.colours[3][2] = 255;
  ibSurface eight(8, 8, 1, 0);
  init_hud_colours(&eight, &scene);
  EXPECT_EQ(hud_colour_of_line(0), 9u);
  EXPECT_EQ(hud_colour_of_line(1), 12u);
  eight.set_palette(&other);  // a surface with its own palette keeps to it
  init_hud_colours(&eight, &scene);
  EXPECT_EQ(hud_colour_of_line(0), 3u);
  eight.set_palette(nullptr);
}

TEST_F(Overlay, ShopBoardShowsForOneFrame) {
  catalogue_.goods[4 * 2 + 1] = std::make_unique<GoodsRecord>(GoodsRecord{"Glass", "MIRRORS", 40, 0.3, 0.5, 500});
  catalogue_.goods[4 * 2 + 2] = std::make_unique<GoodsRecord>(GoodsRecord{"Glass", "BOLTS", 40, 0.3, 1.0, 50});
  ShopBoard board;
  board.boardCode = 999;
  board.boardIndex = 2;
  board.chosenGood[2] = 1;
  BoardRow rows[5];
  char name[48];
  ASSERT_EQ(shop_board_rows(board, rows, name), 5);
  EXPECT_STREQ(rows[0].value, "MIRRORS");
  EXPECT_STREQ(rows[1].value, "$500");
  EXPECT_STREQ(rows[4].value, "50%");
  // The units are the language's.
  const int32_t english = game_settings().english;
  game_settings().english = 1;
  shop_board_rows(board, rows, name);
  EXPECT_STREQ(rows[2].value, "40.00kg");
  EXPECT_STREQ(rows[3].value, "0.30m3");
  game_settings().english = 0;
  shop_board_rows(board, rows, name);
  EXPECT_STREQ(rows[2].value, "40.00\352\343");  // кг
  EXPECT_STREQ(rows[3].value, "0.30\3543");       // м3
  game_settings().english = english;
  board.chosenGood[2] = 2;
  shop_board_rows(board, rows, name);
  EXPECT_STREQ(rows[4].value, "0%");
  board.boardCode = 888;
  board.boardIndex = 6;
  ASSERT_EQ(shop_board_rows(board, rows, name), 2);
  EXPECT_STREQ(rows[1].value, "$6400");

  shop_board() = &board;
  ibSurface surface(320, 200, 1, 0);
  draw_shop_board(&surface, nullptr);
  EXPECT_EQ(board.boardCode, -1);  // shown once; the zone sets it again each frame
  board.boardCode = 999;
  board.boardIndex = 7;  // no such goods category
  EXPECT_EQ(shop_board_rows(board, rows, name), 0);
  shop_board() = nullptr;
}

}  // namespace
