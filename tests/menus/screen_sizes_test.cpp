// Every kind of screen a race shows, drawn whole at the window sizes the settings accept (320 x 200,
// 400 x 225, 640 x 480, 800 x 600, 1600 x 1200), in software and through the OpenGL device, played
// in process: the race at its own size, the overlay's panels above the cab, the race's settings,
// save and race-over screens inside the window, the save screen's notices clear of its buttons, the
// town's menu and the replay panel. HAULWAY_SHOTS=<folder> keeps each frame there as a
// PPM picture to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../race/sized_race.h"
#include "town_hooks.h"
#include "shown_notice.h"
#include "display/device.h"
#include "display/gl_device.h"
#include "display/palette.h"
#include "display/surface.h"
#include "engine/input.h"
#include "engine/widgets/dialog.h"
#include "engine/widgets/widget_item.h"
#include "menus/driver_names.h"
#include "menus/install.h"
#include "menus/main_menu.h"
#include "damaged_slot.h"
#include "menus/menu_looks.h"
#include "menus/net_menus.h"
#include "menus/player_menu.h"
#include "race/front_end.h"
#include "menus/menu_screen.h"
#include "menus/race_menu.h"
#include "menus/race_screens.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "menus/town_menu.h"
#include "platform/keys.h"
#include "race/career/career.h"
#include "race/career/profile_file.h"
#include "race/game_settings.h"
#include "race/cockpit/cab_channel.h"
#include "race/cockpit/shop_board.h"
#include "race/cockpit/overlay.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/panel_look.h"
#include <cstring>
#include "race/race_scene.h"
#include "race/town_scene.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/scene_apps.h"
#include "race/referee.h"

namespace {

using Size = WindowSize;
constexpr Size kSizes[] = {{320, 200}, {400, 225}, {640, 480}, {800, 600}, {1600, 1200}};

void keep_shot(const std::string& name) {
  const char* folder = std::getenv("HAULWAY_SHOTS");
  if (!folder) return;
  const platform::FrameCopy& f = platform::last_frame();
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << f.width << " " << f.height << "\n255\n";
  for (uint32_t p : f.rgb) out.put(char(p >> 16 & 0xFF)).put(char(p >> 8 & 0xFF)).put(char(p & 0xFF));
}

// Each widget of a tree whose rectangle (in the window) is not inside the window (the layouts
// give x1, y1 one past the last pixel, as the shell has the window's width and height).
// `slack` pixels past the edges are let pass (the front end's screens stand in a frame two pixels
// outside the window).
void widgets_outside(const itItem* item, int dx, int dy, int W, int H, std::vector<std::string>& out, int slack = 0) {
  const int x0 = dx + item->x0, y0 = dy + item->y0, x1 = dx + item->x1, y1 = dy + item->y1;
  if (x0 < -slack || y0 < -slack || x1 > W + slack || y1 > H + slack)
    out.push_back(std::string(item->label() ? item->label() : "?") + " at " + std::to_string(x0) + "," + std::to_string(y0) +
                  " to " + std::to_string(x1) + "," + std::to_string(y1));
  if (const auto* parent = dynamic_cast<const itParent*>(item))
    for (const itItem* c = parent->children; c; c = c->next()) widgets_outside(c, x0, y0, W, H, out, slack);
}

// The window rectangle of the widget with the id in a tree (x1, y1 its last pixel); an empty one
// when none has it.
itRect window_rect_of(const itItem* item, int id, int dx = 0, int dy = 0) {
  const int x0 = dx + item->x0, y0 = dy + item->y0;
  if (item->id == id && !dynamic_cast<const itParent*>(item)) return itRect{x0, y0, dx + item->x1, dy + item->y1};
  if (const auto* parent = dynamic_cast<const itParent*>(item))
    for (const itItem* c = parent->children; c; c = c->next())
      if (itRect r = window_rect_of(c, id, x0, y0); r.x0 < r.x1) return r;
  return itRect{0, 0, 0, 0};
}

class ScreenSizes : public SizedRace {
 protected:
  void finish() override {
    free_menu_fonts();  // this test's own load, while the device that made their glyphs is there
    SizedRace::finish();
  }
  // Starts the race at the size (16 bits through the device, 8 in software) with its screens.
  void run_at(Size size, int bytesPerPixel = 0) {
    // The race recorded, for the town's replay of it.
    install_recording();
    game_settings().recording = 1;
    start_at(size, bytesPerPixel);
    load_menu_fonts();  // the front end's, which the race's screens write with
    create_game_menus();
    for (int i = 0; i < 30; ++i) frame();
  }
  void click(int x, int y) {
    for (int message : {kbmo_mouse_move, kbmo_lbutton_down, kbmo_lbutton_up})
      kbmo_queue_push({int16_t(message), int16_t(x), int16_t(y), 0});
    frame();
    frame();
  }
  void press(int code) {
    key(code, true);
    key(code, false);
    frame();
    frame();
  }
  std::string shot_name(Size size, const char* kind) const {
    return std::string(kind) + "-" + std::to_string(size.width) + "x" + std::to_string(size.height) +
           (GetParam() ? "-gl" : "-sw");
  }
  // The truck panel (F3, on) over a town, read from the frames drawn on a clock that stands still:
  // every pixel it draws near its outer box lies inside it (the money's figure stood across its
  // top edge; the world's waving flags farther off change from one drawing to the next), and an
  // upgrade's code (the traction control's, as bought) inside the box and off the bars' box (it
  // stood over the money bar). Without cargo, whose names stand above the box by their lines.
  void expect_truck_panel_text_inside(vrApplication* town) {
    CareerPlayer* own = own_career_player();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->cargo.empty());
    int32_t* panels = game_settings().overlayWords;
    itRect at{};
    town->get_rect(at);  // the picture's place in the window
    const auto drawn = [&](const char* kind) {
      app->step();
      keep_shot(std::string(kind) + "-" + std::to_string(at.x1 - at.x0 + 1) + "-" + std::to_string(8 * sys_appl()->cres));
      return platform::last_frame();
    };
    const auto upgrades = own->upgrades;
    own->upgrades = 0;
    panels[panel_truck] = 0;
    const platform::FrameCopy off = drawn("truckoff");
    panels[panel_truck] = 1;
    const platform::FrameCopy on = drawn("truckon");
    const itRect box = shown_truck_panel();
    ASSERT_LT(box.x0, box.x1);
    // The code alone: an upgrade adds to the truck's value, whose bar and figure are drawn only
    // with the race's assets to scale them.
    const int32_t assets = overlay_town().raceStartAssets;
    overlay_town().raceStartAssets = 0;
    const platform::FrameCopy uncoded = drawn("truckunscaled");
    own->upgrades = 1u << 1;
    const platform::FrameCopy coded = drawn("truckcode");
    own->upgrades = upgrades;
    overlay_town().raceStartAssets = assets;
    app->step();
    // The outer box, and the bars' box inside it, in the window.
    const itRect outer{at.x0 + box.x0, at.y0 + box.y0, at.x0 + box.x1, at.y0 + box.y1};
    const itRect bars{outer.x0 + 10, outer.y1 - 96, outer.x0 + 210, outer.y1 - 36};  // 96 to 36 rows above its foot
    ASSERT_EQ(off.rgb.size(), on.rgb.size());
    // The world under the panel is not quite the same picture from one drawing to the next (its
    // flags wave): the panel's own pixels are those of its opaque colours, the labels', the
    // figures' and the title's (16 bits keep five or six of each colour's eight).
    // In 8 bits the screen shows its palette's colours as the town's light has them now.
    const ibPalette* palette = town->surface->surface()->root_palette();
    ASSERT_NE(palette, nullptr);
    const bool indexed = town->surface->surface()->bytesPerPixel == 1;
    const auto of_colour = [&](uint32_t pixel, int colour) {
      for (int k = 0; k < 3; ++k) {
        const int shown = indexed ? display_device().palette[colour][k] : palette->colours[colour][k];
        if (std::abs(int(pixel >> (16 - 8 * k) & 0xFF) - shown) > 8) return false;
      }
      return true;
    };
    const auto of_panel = [&](uint32_t pixel) {
      return of_colour(pixel, colour_label) || of_colour(pixel, colour_value) || of_colour(pixel, colour_title);
    };
    int outside = 0, onBars = 0, letters = 0;
    for (int y = std::max(outer.y0 - 20, 0); y <= std::min(outer.y1 + 6, on.height - 1); ++y)
      for (int x = std::max(outer.x0 - 6, 0); x <= std::min(outer.x1 + 6, on.width - 1); ++x) {
        const size_t i = size_t(y) * size_t(on.width) + size_t(x);
        const bool inside = x >= outer.x0 && x <= outer.x1 && y >= outer.y0 && y <= outer.y1;
        if (of_panel(on.rgb[i]) && !of_panel(off.rgb[i]) && !inside && outside++ == 0)
          ADD_FAILURE() << "the truck panel draws at " << x << "," << y << ", outside its box " << outer.x0 << "," << outer.y0
                        << " to " << outer.x1 << "," << outer.y1;
        if (!inside || !of_colour(coded.rgb[i], colour_title) || of_colour(uncoded.rgb[i], colour_title)) continue;
        ++letters;
        if (x >= bars.x0 && x <= bars.x1 && y >= bars.y0 && y <= bars.y1 && onBars++ == 0)
          ADD_FAILURE() << "an upgrade's code at " << x << "," << y << ", over the bars' box " << bars.x0 << "," << bars.y0
                        << " to " << bars.x1 << "," << bars.y1;
      }
    EXPECT_GT(letters, 0) << "no upgrade's code drawn";
  }
  // The shown screen over the race: its widgets inside the window.
  void expect_screen_whole(Size size, const char* kind) {
    const auto* shown = dynamic_cast<const MenuScreen*>(app->focusShell);
    ASSERT_TRUE(shown && shown->shown()) << kind;
    std::vector<std::string> outside;
    widgets_outside(shown, 0, 0, size.width, size.height, outside);
    for (const std::string& o : outside) ADD_FAILURE() << kind << ": " << o;
    keep_shot(shot_name(size, kind));
  }
};

// The standings' rows drawn in the race's font over the box alone, for the race's drivers and for
// a full race of eight, above the cab and in the shortest panel: every letter inside the box,
// below its top edge (with eight rows in a short panel the rows were drawn close and the first
// one's letters stood across the edge).
void expect_standings_inside(int cab, int w, int h, CareerGame& game) {
  if (sys_appl()->cres != 1) return;  // the palette's pixels compare as they are in 8 bits only
  const int drivers = game.playerCount;
  // Over the cab's dashboard, and over a cab standing as high as the panel's shortest allows.
  for (int foot : {cab, 0})
  for (int count : {drivers, kCareerSlots}) {
    SCOPED_TRACE(std::to_string(count) + " drivers, foot " + std::to_string(foot));
    const itRect box = overlay_panel_box(panel_standings, w, h, foot);
    game.playerCount = count;
    ibSurface alone(w, h, 1, 0), drawn(w, h, 1, 0);
    for (ibSurface* s : {&alone, &drawn}) std::memset(s->page(), 255, size_t(s->pitch) * size_t(h));
    draw_panel_box(&alone, box);
    draw_standings_panel(&drawn, panel_font(), w, foot, game);
    game.playerCount = drivers;
    int letters = 0, outside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (alone.page()[y * alone.pitch + x] == drawn.page()[y * drawn.pitch + x]) continue;
        ++letters;
        if (!(x > box.x0 && x < box.x1 && y > box.y0 && y < box.y1) && outside++ == 0)
          ADD_FAILURE() << "standings letter at " << x << "," << y;
      }
    EXPECT_GT(letters, 0);
  }
}

TEST_P(ScreenSizes, EveryScreenOfTheRaceIsWholeAtEverySize) {
  for (Size size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    run_at(size);
    const platform::FrameCopy& f = platform::last_frame();
    ASSERT_EQ(f.width, size.width);
    ASSERT_EQ(f.height, size.height);
    keep_shot(shot_name(size, "race"));

    struct Panel {
      const char* kind;
      int key, panel;
    } panels[] = {{"help", platform::vk::f1, panel_help},
                  {"standings", platform::vk::f1 + 1, panel_standings},
                  {"truck", platform::vk::f1 + 2, panel_truck},
                  {"map", platform::vk::tab, panel_map}};
    // The map is the navigation upgrade's.
    CareerGame* game = current_game().get();
    ASSERT_TRUE(game && game->ownIndex >= 0);
    game->players[game->ownIndex].upgrades |= 1u << 4;
    for (const Panel& p : panels) {
      press(p.key);
      ASSERT_TRUE(game_settings().overlayWords[p.panel]) << p.kind;
      keep_shot(shot_name(size, p.kind));
      // The software cab's dashboard top (the device's cab is a model drawn with the world).
      const _Viewer* v = current_viewer();
      ASSERT_NE(v, nullptr);
      const int cab = v->dashboardTop >= 0 ? v->dashboardTop : size.height;
      EXPECT_EQ(v->dashboardTop >= 0, !GetParam());
      const itRect box = overlay_panel_box(p.panel, size.width, size.height, cab);
      EXPECT_GE(box.x0, 0) << p.kind;
      EXPECT_GE(box.y0, 0) << p.kind;
      EXPECT_LT(box.x1, size.width) << p.kind;
      // Over the world, not over the cab's dashboard and gauges (the standings ran 190 rows down,
      // over the dashboard of a 200-pixel window); the key help's 34 rows and the map (0.9 of the
      // height) are large panels that cover the cab while shown.
      const bool large = p.panel == panel_help || p.panel == panel_map;
      EXPECT_LE(box.y1, large ? size.height - 1 : std::min(cab, size.height - 1)) << p.kind;
      if (p.panel == panel_standings) expect_standings_inside(cab, size.width, size.height, *game);
      press(p.key);
    }

    // The race's own menu (Escape; the town's has as many rows), built as the front end builds it
    // at the race's start: its column of buttons inside.
    open_race_menu(app->raceScene);
    press(platform::vk::escape);
    {
      const viewShell* menu = app->raceScene->sceneMenu.menuViewShell;
      ASSERT_NE(menu, nullptr);
      ASSERT_TRUE(app->raceScene->sceneMenu.menuShell->flags & window_visible);
      std::vector<std::string> outside;
      widgets_outside(menu, 0, 0, size.width, size.height, outside);
      for (const std::string& o : outside) ADD_FAILURE() << "race menu: " << o;
      keep_shot(shot_name(size, "racemenu"));
      close_scene_menu(app->raceScene);
      frame();
    }

    struct Screen {
      const char* kind;
      std::function<void()> open;
    } screens[] = {
        {"effects", [&] { open_race_screen(118, app->raceScene); }},
        {"audio", [&] { open_race_screen(119, app->raceScene); }},
        {"controls", [&] { open_race_screen(120, app->raceScene); }},
        {"save", [] { open_save_screen(0, false, false); }},
        {"raceover", [] { show_race_over(); }},
    };
    for (const Screen& s : screens) {
      s.open();
      frame();
      frame();
      expect_screen_whole(size, s.kind);
      close_race_screens();
      frame();
    }

    // The save screen's notices, as the game shows them: Enter on a damaged slot asks before
    // saving over it, and a save the driver's file refuses (here a folder) says so. Each is whole
    // in the window and clear of the names and buttons (at 320 pixels the sentence ran past both
    // edges, over SAVE and EXIT).
    {
      current_driver_name() = "TOM";
      std::filesystem::remove_all("TOM.pl");
      std::string error;
      ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
      save_a_damaged_game("TOM.pl", 9);
      ASSERT_TRUE(profile_slot_damaged("TOM.pl", 9));
      CareerPlayer* own = own_career_player();
      ASSERT_NE(own, nullptr);
      own->flags |= player_finished;
      own->finishTime = 100.0;
      open_save_screen(0, false, false);
      frame();
      frame();
      auto enter = [&] {
        key(platform::vk::return_, true);
        frame();
        key(platform::vk::return_, false);
        frame();
        frame();
      };
      auto expect_notice_whole = [&](const char* kind) {
        itRect box;
        const std::vector<std::string> lines = save_notice_lines(box);
        ASSERT_FALSE(lines.empty()) << kind;
        EXPECT_GE(box.x0, 0) << kind;
        EXPECT_GE(box.y0, 0) << kind;
        EXPECT_LE(box.x1, size.width) << kind;
        EXPECT_LE(box.y1, size.height) << kind;
        for (const std::string& line : lines)
          EXPECT_LE(it_text_width(menu_resources().menuFont, line.c_str()), box.x1 - box.x0) << kind << ": " << line;
        // No name entry or button under the notice.
        const auto* shown = dynamic_cast<const itParent*>(app->focusShell);
        ASSERT_NE(shown, nullptr) << kind;
        auto walk = [&](auto& self, const itItem* item, int dx, int dy) -> void {
          const int x0 = dx + item->x0, y0 = dy + item->y0, x1 = dx + item->x1, y1 = dy + item->y1;
          if (const auto* parent = dynamic_cast<const itParent*>(item)) {
            for (const itItem* c = parent->children; c; c = c->next()) self(self, c, x0, y0);
            return;
          }
          if (x0 < box.x1 && box.x0 < x1 && y0 < box.y1 && box.y0 < y1)
            ADD_FAILURE() << kind << ": the notice (" << box.x0 << "," << box.y0 << " to " << box.x1 << "," << box.y1
                          << ") lies over " << (item->label() ? item->label() : "?") << " at " << x0 << "," << y0 << " to " << x1
                          << "," << y1;
        };
        for (const itItem* c = shown->children; c; c = c->next()) walk(walk, c, shown->x0, shown->y0);
        expect_screen_whole(size, kind);
      };
      enter();
      expect_notice_whole("savedamaged");
      std::filesystem::rename("TOM.pl", "TOM.keep");
      std::filesystem::create_directory("TOM.pl");
      enter();
      expect_notice_whole("savefailed");
      std::filesystem::remove("TOM.pl");
      std::filesystem::rename("TOM.keep", "TOM.pl");
      close_race_screens();
      frame();
    }

    // The town the race is left for: its menu (a network town's has one row more) inside the
    // window; and from it the replay of the race, whose panel stands inside the replay's picture.
    {
      app->raceScene->history_close();
      ASSERT_TRUE(std::filesystem::exists("tr.tr"));
      // The town and the replay at the window's size: the video setting of that size where there
      // is one (320 x 200 is a full frame), else none, which leaves the window as it is. (The
      // default 640 x 360 picture would show every size's town and replay in that one in
      // software.)
      GameSettings& s = game_settings();
      const int32_t video = s.video;
      const std::map<int, int32_t> codes = {{320, 0x110}, {400, 0x010}, {640, 0x120}, {800, 0x130}};
      s.video = (codes.count(size.width) ? codes.at(size.width) : 0) | (video & 0xF);
      hook_the_town();
      MenuAppl* town = app->menuScene;
      race_to_menu_scene();
      for (int i = 0; i < 20; ++i) frame();
      ASSERT_EQ(app->currentApp, town);
      // The device's cab channel, made over the race's window, follows the town's mode: a
      // channel left on the replaced root surface draws through freed memory.
      if (_CabChan* cab = cab_channel(); cab && cab->surface && cab->surface->surface()) {
        EXPECT_EQ(cab->surface->surface()->parent, app->rootWindow->surface->surface());
        EXPECT_EQ(cab->width(), app->rootWindow->width());
        EXPECT_EQ(cab->height(), app->rootWindow->height());
      }
      for (int kind : {game_single, game_server}) {
        const int32_t single = game_settings().gameKind;
        game_settings().gameKind = kind;
        open_town_menu(town);
        game_settings().gameKind = single;
        press(platform::vk::escape);  // built hidden, shown by Escape as in the race
        const viewShell* menu = town->sceneMenu.menuViewShell;
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(town->sceneMenu.menuShell->flags & window_visible);
        // Inside the town's frame.
        const platform::FrameCopy& f = platform::last_frame();
        ASSERT_EQ(f.width, size.width);
        ASSERT_EQ(f.height, size.height);
        std::vector<std::string> outside;
        widgets_outside(menu, 0, 0, f.width, f.height, outside);
        for (const std::string& o : outside) ADD_FAILURE() << "town menu (" << f.width << "x" << f.height << "): " << o;
        keep_shot(shot_name(size, kind == game_single ? "townmenu" : "nettownmenu"));
        close_scene_menu(town);
        frame();
      }
      set_recording_player(play_recording_with_panel);  // as the front end installs it
      ASSERT_EQ(town_menu_command(town, town_menu_replay), 1);
      for (int i = 0; i < 10; ++i) frame();
      const ReplayMenu* panel = replay_panel();
      ASSERT_NE(panel, nullptr);
      const platform::FrameCopy& f = platform::last_frame();
      ASSERT_EQ(f.width, size.width);
      ASSERT_EQ(f.height, size.height);
      std::vector<std::string> outside;
      widgets_outside(panel->item, 0, 0, f.width, f.height, outside);
      for (const std::string& o : outside) ADD_FAILURE() << "replay panel (" << f.width << "x" << f.height << "): " << o;
      keep_shot(shot_name(size, "replay"));
      // Its buttons are hit where they stand: STOP, then PLAY, clicked at their middles.
      ReplayAppl* replay = app->replayScene;
      for (const auto& [id, speed] : {std::pair{int(replay_stop), 0.0}, std::pair{int(replay_play), 1.0}}) {
        const itRect b = window_rect_of(panel->item, id);
        ASSERT_LT(b.x0, b.x1) << id;
        // The buttons' pictures shrink with the panel (20 pixels wide at 400 and more).
        EXPECT_EQ(b.x1 - b.x0 + 1, size.width < 400 ? 16 : 20) << id;
        replay->replaySpeed = 0.5;
        click((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
        EXPECT_EQ(replay->replaySpeed, speed) << id;
      }
      replay_panel_command(replay_off);
      frame();
      set_recording_player(nullptr);
      s.video = video;
    }
  }
}

// The first and the last window row over which at least half of the columns x0 to x1 differ
// between two frames: the rows a box covers that came or went between them (the world's own
// changes from one frame to the next touch a few pixels of a row). -1, -1 for none.
std::pair<int, int> rows_changed(const platform::FrameCopy& a, const platform::FrameCopy& b, int x0, int x1) {
  std::pair<int, int> rows{-1, -1};
  if (a.width != b.width || a.height != b.height) return rows;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, a.width - 1);
  for (int y = 0; y < a.height; ++y) {
    int apart = 0;
    for (int x = x0; x <= x1; ++x) apart += a.rgb[size_t(y) * size_t(a.width) + size_t(x)] != b.rgb[size_t(y) * size_t(a.width) + size_t(x)];
    if (2 * apart < x1 - x0 + 1) continue;
    if (rows.first < 0) rows.first = y;
    rows.second = y;
  }
  return rows;
}

// The boxes over a race and its town at every size the options offer (and 1024 x 768), in the cab
// and in the chase view, whose software picture a taller window letterboxes between bars: the key
// help (F1) and the TV monitor (M) drawn whole inside the picture, not cut at its edge nor over a
// bar, and the message boxes (the timing report, F6, and the town's REPLAY without a recording)
// standing inside it with their OK. Before, the monitor's frame ran down into the bar below a
// 640 x 480 chase view, the help was cut at the foot of a small window's band, and a message box
// stood 20 rows down the window, in the bar above the band.
TEST_P(ScreenSizes, TheBoxesOverTheRaceLieWholeInsideItsPicture) {
  struct Case {
    Size size;
    int32_t video;  // the town's video setting at that size (0: none, the window stays)
  } const cases[] = {{{320, 200}, 0x110}, {{400, 225}, 0x010}, {{640, 360}, 0x020}, {{640, 480}, 0x120},
                     {{800, 450}, 0x030}, {{800, 600}, 0x130}, {{1024, 768}, 0}};
  ini.replace(ini.find("f5f6f7=off"), 10, "f5f6f7=on");  // F6's report
  for (const Case& c : cases) {
    // The device's chase view fills the window (no bars): its smallest window, where boxes are
    // tightest.
    if (GetParam() && c.size.width != 320) continue;
    run_at(c.size);
    const int W = c.size.width, H = c.size.height;
    // The picture: the whole window in the cab (its panel is drawn below the view) and on the
    // device; the software chase view's band, with the bars drawn above and below it.
    auto picture = [&](const vrApplication* scene) {
      const _Viewer* v = current_viewer();
      itRect r{0, 0, app->xres - 1, app->yres - 1};
      if (!GetParam() && v && v->cameraMode != camera_cab) scene->get_rect(r);
      return r;
    };
    auto set_view = [&](bool chase) {
      for (int i = 0; i < 3 && (current_viewer()->cameraMode != camera_cab) != chase; ++i) press('V');
      ASSERT_EQ(current_viewer()->cameraMode != camera_cab, chase);
      for (int i = 0; i < 3; ++i) frame();
    };
    // A key that shows a box at the right of the picture: the rows it covers lie inside it.
    // Drawn on a clock that stands still, so that the world is the same picture before and after.
    auto toggle = [&](int code) {
      key(code, true);
      key(code, false);
      app->step();
      app->step();
    };
    auto expect_box_inside = [&](const char* kind, int code, int x0, int x1, const itRect& pic, bool clipped) {
      app->step();
      const platform::FrameCopy before = platform::last_frame();
      toggle(code);
      const platform::FrameCopy after = platform::last_frame();
      keep_shot(shot_name(c.size, kind));
      const auto [top, bottom] = rows_changed(before, after, x0, x1);
      EXPECT_GE(top, 0) << kind << ": not shown";
      // A box drawn on the picture's own surface is cut at its edges: one cut short covers the
      // picture's first or last row. The monitor is drawn on the window: it may reach them.
      const int margin = clipped ? 1 : 0;
      EXPECT_GE(top, pic.y0 + margin) << kind << " (picture rows " << pic.y0 << " to " << pic.y1 << ")";
      EXPECT_LE(bottom, pic.y1 - margin) << kind << " (picture rows " << pic.y0 << " to " << pic.y1 << ")";
      toggle(code);
      frame();
    };
    // The message box with the focus: inside the picture, OK too; left with Escape.
    auto expect_notice_inside = [&](const char* kind, const itRect& pic) {
      const ShownNotice notice = shown_notice();
      ASSERT_TRUE(notice.shown()) << kind;
      itRect r{};
      notice.shell->window()->get_rect(r);
      keep_shot(shot_name(c.size, kind));
      EXPECT_GE(r.y0, pic.y0) << kind << " (picture rows " << pic.y0 << " to " << pic.y1 << ")";
      EXPECT_LE(r.y1, pic.y1) << kind << " (picture rows " << pic.y0 << " to " << pic.y1 << ")";
      EXPECT_GE(r.x0, pic.x0) << kind;
      EXPECT_LE(r.x1, pic.x1) << kind;
      EXPECT_TRUE(notice.ok.y0 >= pic.y0 && notice.ok.y1 <= pic.y1) << kind << ": OK at " << notice.ok.y0;
      leave_notice(notice, LeaveBy::escape);
      frame();
      frame();
    };

    for (bool chase : {false, true}) {
      SCOPED_TRACE(testing::Message() << W << "x" << H << (chase ? " chase" : " cab"));
      set_view(chase);
      const itRect pic = picture(app->raceScene);
      // A window taller than the chase view's 640 x 350 shape letterboxes it in software.
      if (chase && !GetParam() && H * 640 > W * 350) {
        EXPECT_GT(pic.y0, 0);
      }
      expect_box_inside(chase ? "helpchase" : "helpcab", platform::vk::f1, W - 310, W - 10, pic, true);
      if (chase) expect_box_inside("monitor", 'M', W - 200, W - 1, pic, false);
      press(platform::vk::f1 + 5);
      expect_notice_inside(chase ? "reportchase" : "reportcab", pic);
    }

    // The town at that size; from it the race's replay, its monitor and report in its picture.
    app->raceScene->history_close();
    GameSettings& s = game_settings();
    const int32_t video = s.video;
    s.video = c.video | (video & 0xF);
    hook_the_town();
    MenuAppl* town = app->menuScene;
    race_to_menu_scene();
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_EQ(app->currentApp, town);
    // REPLAY without a recording, and with one that has nothing to play (refused while the town
    // is away, and told over the town when it is back), tells so in a message box.
    set_recording_player(play_recording_with_panel);
    set_replay_return(replay_to_menu_scene);
    for (bool chase : {true, false}) {
      SCOPED_TRACE(testing::Message() << W << "x" << H << " town" << (chase ? " chase" : " cab"));
      set_view(chase);
      const itRect pic = picture(town);
      expect_box_inside(chase ? "townhelpchase" : "townhelpcab", platform::vk::f1, app->xres - 310, app->xres - 10, pic, true);
      for (bool empty : {true, false}) {
        if (empty) std::filesystem::remove("tr.tr");
        else std::ofstream("tr.tr", std::ios::binary) << std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0\0\0\0", 16);
        town_menu_command(town, town_menu_replay);
        for (int i = 0; i < 5; ++i) frame();  // the town's picture back
        ASSERT_EQ(app->currentApp, town);
        expect_notice_inside(empty ? (chase ? "townnoreplaychase" : "townnoreplaycab") : (chase ? "townreplaychase" : "townreplaycab"), pic);
      }
    }
    set_recording_player(nullptr);
    set_replay_return(nullptr);
    s.video = video;
  }
}

// The pixels of the window's rows y0 to y1 and columns x0 to x1 (clipped to the frame) that differ
// between two frames of one size.
int pixels_apart(const platform::FrameCopy& a, const platform::FrameCopy& b, int x0, int y0, int x1, int y1) {
  int apart = 0;
  for (int y = std::max(y0, 0); y <= std::min(y1, a.height - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, a.width - 1); ++x)
      apart += a.rgb[size_t(y) * size_t(a.width) + size_t(x)] != b.rgb[size_t(y) * size_t(a.width) + size_t(x)];
  return apart;
}

// A race message (the checkpoint's one line, the wrong way's two, the finish's two or four) with
// the standings (F2) open, in the cab at the software sizes and depths: the message's box and
// letters as they are without the standings, nothing of the standings on or under them, and the
// standings' box with its first row below the message's box. Before, the standings' top rows were
// drawn under the message's translucent box, both unreadable.
TEST_P(ScreenSizes, TheStandingsStandBelowTheRacesMessage) {
  if (GetParam()) GTEST_SKIP() << "the pixels are read from the software frames";
  const Size sizes[] = {{640, 480}, {320, 200}, {800, 600}};
  for (Size size : sizes)
    for (int depth : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << 8 * depth << " bits");
      run_at(size, depth);
      Mess* messages = race_messages();
      ASSERT_NE(messages, nullptr);
      const int W = size.width;
      // Drawn on a clock that stands still: the world is the same picture from one step to the next.
      auto drawn = [&] {
        app->step();
        return platform::last_frame();
      };
      auto toggle_standings = [&] {
        key(platform::vk::f1 + 1, true);
        key(platform::vk::f1 + 1, false);
        app->step();
        app->step();
      };
      for (const auto& [n, first] : {std::pair{19, 1}, std::pair{18, 0}, std::pair{7, 0}}) {
        SCOPED_TRACE(testing::Message() << "message " << n);
        messages->post(0);
        app->step();
        const platform::FrameCopy none = drawn();
        messages->post(n, first);
        const platform::FrameCopy message = drawn();
        toggle_standings();
        ASSERT_TRUE(game_settings().overlayWords[panel_standings]);
        const platform::FrameCopy both = drawn();
        keep_shot(shot_name(size, "messagestandings") + "-" + std::to_string(n) + "-" + std::to_string(8 * depth));
        toggle_standings();
        messages->post(0);
        app->step();
        // The message's box: the rows it takes across the picture.
        const auto [top, bottom] = rows_changed(none, message, 10, W - 10);
        ASSERT_GE(top, 0) << "no message shown";
        // Nothing of the standings on the message's box or above it.
        EXPECT_EQ(pixels_apart(message, both, 0, 0, W - 1, bottom), 0) << "message box rows " << top << " to " << bottom;
        // The standings' box below it, with room for its first row (20 rows to its foot).
        const auto [from, to] = rows_changed(message, both, W - 200, W - 20);
        EXPECT_GT(from, bottom) << "standings rows " << from << " to " << to;
        EXPECT_GE(to - from, 25) << "standings rows " << from << " to " << to;
      }
    }
}

// The town's shop boards with the truck panel (F3) on, at the sizes the options give a race and at
// each screen depth: the panel's box, money line and cargo names stand clear of the board (beside
// it, or in its own place, or not at all while no place leaves the board clear), inside the
// picture. Before, the panel was lifted above the cab's dashboard into the board's place, both
// unreadable.
TEST_P(ScreenSizes, TheTruckPanelStandsClearOfTheTownsShopBoards) {
  struct Case {
    Size size;
    int32_t video;  // the town's video setting at that size
  } const cases[] = {{{640, 480}, 0x120}, {{320, 200}, 0x110}, {{800, 600}, 0x130}, {{400, 225}, 0x010}};
  for (const Case& c : cases)
    for (int depth : {1, 2, 4}) {
      if (GetParam() && (depth != 2 || c.size.width > 640)) continue;  // the device draws in 16 bits
      SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " " << 8 * depth << " bits");
      run_at(c.size, depth);
      int32_t* panels = game_settings().overlayWords;
      std::fill(panels, panels + 4, 0);
      GameSettings& settings = game_settings();
      const int32_t video = settings.video;
      settings.video = c.video | (video & 0xF);
      hook_the_town();
      MenuAppl* town = app->menuScene;
      race_to_menu_scene();
      for (int i = 0; i < 20; ++i) frame();
      ASSERT_EQ(app->currentApp, town);
      town->town.confirmKey = 0;
      panels[panel_truck] = 1;
      frame();
      const itRect own = shown_truck_panel();  // where it stands without a board
      EXPECT_LT(own.x0, own.x1);
      if (!GetParam()) expect_truck_panel_text_inside(town);
      for (const auto& [kind, zone, param] : {std::tuple{"stall", 999, 2}, std::tuple{"bay", 888, 4}, std::tuple{"dealer", 777, 3}}) {
        SCOPED_TRACE(kind);
        itRect board{};
        town->on_zone(zone, param);
        ASSERT_TRUE(shop_board_box(board));
        app->step();
        keep_shot(shot_name(c.size, kind) + "-" + std::to_string(8 * depth));
        const itRect p = shown_truck_panel();
        if (p.x0 >= p.x1) continue;  // no room beside the board: the panel waits
        // Kept 15 rows clear above the box (the cargo lines' names stand above it).
        const auto meets = [&](const itRect& q) { return q.x0 <= board.x1 && board.x0 <= q.x1 && q.y0 - 15 <= board.y1 && board.y0 <= q.y1; };
        EXPECT_FALSE(meets(p)) << "board " << board.x0 << "," << board.y0 << " to " << board.x1 << "," << board.y1
                            << ", truck panel " << p.x0 << "," << p.y0 << " to " << p.x1 << "," << p.y1;
        EXPECT_TRUE(p.x1 < town->surface->surface()->width && p.y1 < town->surface->surface()->height);
        // Where it fits in its own place it stays there.
        if (!meets(own)) {
          EXPECT_EQ(p.x0, own.x0);
          EXPECT_EQ(p.y0, own.y0);
        }
      }
      // Each board stands for one frame: the panel goes back to its place.
      app->step();
      EXPECT_EQ(shown_truck_panel().x0, own.x0);
      panels[panel_truck] = 0;
      settings.video = video;
    }
}

// The front end's screens are laid out for 640 x 480 and shown at that size whatever size the game
// is set to (the window scales the frame): each screen's widgets inside it.
TEST_P(ScreenSizes, EveryFrontEndScreenIsWholeAtEverySize) {
  // Each screen's picture at 640 x 480, the others' reference: the same picture at every size (on
  // the device a game started at another size lost the palette with the switch, and its fills and
  // texts were not drawn: no name entry, no lists).
  std::map<std::string, std::vector<uint32_t>> reference;
  const Size sizes[] = {{640, 480}, {320, 200}, {400, 225}, {800, 600}, {1600, 1200}};
  for (Size size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    front_end_hooks().build = build_front_end;
    run_at(size);
    front_end_hooks().build = nullptr;
    ASSERT_EQ(app->xres, 640);
    ASSERT_EQ(app->yres, 480);
    ASSERT_EQ(app->rootWindow->surface->surface()->is_hardware(), GetParam());
    MenuScreens& m = menu_screens();
    const std::pair<const char*, MenuScreen*> screens[] = {
        {"main", static_cast<MenuScreen*>(m.mainMenu)},
        {"options", m.hardMenu},
        {"keys", m.chtMenu},
        {"keycard", m.chcMenu},
        {"help", m.helpMenu},
        {"profiles", static_cast<MenuScreen*>(m.playerMenu)},
        {"newgame", m.ldMenu[0]},
        {"netgame", m.ldMenu[1]},
        {"network", static_cast<MenuScreen*>(m.netMenu)},
        {"closing", m.finishMenu},
    };
    // One at a time (the first run opens the driver screen over the main menu).
    for (const auto& [kind, screen] : screens) {
      ASSERT_NE(screen, nullptr) << kind;
      screen->close();
    }
    for (const auto& [kind, screen] : screens) {
      switch_screen(nullptr, screen);
      frame();
      frame();
      const platform::FrameCopy& f = platform::last_frame();
      EXPECT_EQ(f.width, 640) << kind;
      EXPECT_EQ(f.height, 480) << kind;
      std::vector<std::string> outside;
      widgets_outside(screen, 0, 0, 640, 480, outside, 2);
      for (const std::string& o : outside) ADD_FAILURE() << kind << ": " << o;
      keep_shot(shot_name(size, kind));
      if (size.width == 640) {
        reference[kind] = f.rgb;
      } else if (f.rgb.size() == reference[kind].size()) {
        // The pointer and a caret may differ; a lost list or entry is thousands of pixels.
        int apart = 0;
        for (size_t i = 0; i < f.rgb.size(); ++i)
          for (int shift : {0, 8, 16})
            if (std::abs(int(f.rgb[i] >> shift & 0xFF) - int(reference[kind][i] >> shift & 0xFF)) > 24) {
              ++apart;
              break;
            }
        EXPECT_LT(apart, 640 * 480 / 200) << kind;
      }
      screen->close();
    }
    app.reset();
    menu_screens() = MenuScreens{};
  }
}

// The loading picture, as a race started straight shows it while its route loads (and a town gate
// in a career while the town loads), covers the whole window at every size and depth: drawn at its
// own 320 x 200 in the corner, it left the rest showing whatever the window held (stale bytes in
// stripes here). Each pixel the picture should cover is compared with the stripes as shown.
TEST_P(ScreenSizes, TheLoadingPictureCoversTheWholeWindow) {
  if (GetParam()) GTEST_SKIP() << "the software depths; the device draws the same picture as a texture";
  for (Size size : {Size{640, 480}, Size{800, 600}})
    for (int bytes : {1, 2, 4}) {
      const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height) + "_" + std::to_string(8 * bytes);
      SCOPED_TRACE(name);
      start_at(size, bytes);
      vrWindowSurface* root = app->rootWindow->surface.get();
      ibSurface* s = root->surface();
      ASSERT_EQ(s->bytesPerPixel, bytes);
      ASSERT_EQ(s->width, size.width);
      for (int y = 0; y < s->height; ++y)
        std::memset(s->page() + size_t(y) * size_t(s->pitch), y & 1 ? 0xA5 : 0x5A, size_t(s->pitch));
      root->present();
      const std::vector<uint32_t> stale = platform::last_frame().rgb;
      app->loadingPhase = app->loadingCounter = 1;
      __CarvSysAppl::loading_progress();
      const platform::FrameCopy& shown = platform::last_frame();
      ASSERT_EQ(shown.width, size.width);
      ASSERT_EQ(shown.rgb.size(), stale.size());
      keep_shot("loading_" + name);
      int outside = 0, kept = 0;
      for (int y = 0; y < size.height - 80; ++y)  // above the loading bar
        for (int x = 0; x < size.width; ++x) {
          if (x < 320 && y < 200) continue;
          ++outside;
          kept += shown.rgb[size_t(y) * size_t(size.width) + size_t(x)] == stale[size_t(y) * size_t(size.width) + size_t(x)];
        }
      EXPECT_LT(kept, outside / 20) << kept << " of " << outside << " pixels outside the corner still stale";
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, ScreenSizes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Device" : "Software"; });

}  // namespace
