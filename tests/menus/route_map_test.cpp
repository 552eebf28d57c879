// The navigation map (Tab) in races played in process on every route and at every colour depth:
// the route's roads drawn as lines, whatever the depth's scene file calls its rooms; and in a
// replay, the trucks that are copies on the map and in the TV camera's next-truck key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../race/race_fixture.h"
#include "new_game_race.h"
#include "display/palette.h"
#include "display/surface.h"
#include "menus/race_start.h"
#include "menus/replay_panel.h"
#include "platform/keys.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/participants.h"
#include "race/race_truck.h"
#include "scene/module.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"
#include "race/game_settings.h"
#include "race/cockpit/overlay.h"
#include "race/cockpit/panel_look.h"
#include "race/race_hooks.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "race/referee.h"
#include "race/replay_scene.h"
#include "race/cameras/tv_camera.h"
#include "vehicle/vehicle.h"

namespace {


class MapFixture : public RaceFixture {
 protected:
  static void set_depth(int cres) {
    std::ifstream in("truck.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    const size_t at = ini.find("cres=");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, ini.find('\n', at) - at, "cres=" + std::to_string(cres));
    std::ofstream("truck.ini") << ini;
  }
  // The rooms of the race scene whose roads the map leaves out: those with road points in the
  // map's box of which not even a quarter show as a pixel of the road lines' colour (or next to one;
  // the flags' icons cover a few; the trucks' icons are left out).
  static std::vector<std::string> rooms_left_out(vrSceneAppl* scene, int32_t mode, int& rooms) {
    std::vector<std::string> out;
    rooms = 0;
    // The map's world rectangles, by race mode.
    static const int kWorld[5][4] = {
        {-112, -24, 82, 116}, {-125, -300, 515, 440}, {-270, -150, 880, 2000}, {1875, 1125, 4750, 2250}, {-30, 0, 160, 150}};
    ibSurface* s = scene->surface->surface();
    const int w = s->width, h = s->height;
    const int x0 = int(w - 10 - 0.9 * h) + 4, y0 = 14, x1 = w - 14, y1 = int(0.9 * h) - 4;
    const MapFit fit = fit_map_to_box(kWorld[mode - race_trial], x0 - 4, y0 - 4, x1 + 4, y1 + 4);
    const double scale = fit.scale * (mode == race_mountain ? 0.1 : 1.0);  // the mountain's map is drawn a tenth
    uint32_t road = colour_label;
    if (s->bytesPerPixel > 1) {
      const ibPalette* p = s->root_palette();
      if (!p) return {"no palette"};
      road = p->pixel_value(colour_label);
    }
    const auto is_road = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      uint32_t pixel = 0;
      std::memcpy(&pixel, s->page() + size_t(y) * size_t(s->pitch) + size_t(x) * size_t(s->bytesPerPixel),
                  size_t(s->bytesPerPixel));
      return pixel == road;
    };
    // Where the trucks' icons stand, over the roads.
    std::vector<std::pair<int, int>> icons;
    const double truckScale = mode == race_mountain ? fit.scale / 10 : fit.scale;
    for (int i = 0; i < race_vehicles().count; ++i)
      if (const _Car_V* car = race_vehicles().list[i]->physics())
        icons.emplace_back(int(fit.ox + truckScale * car->body_matrix.row[3].x),
                           int(fit.oy - truckScale * car->body_matrix.row[3].y));
    const auto under_an_icon = [&](int x, int y) {
      for (const auto& [ix, iy] : icons)
        if (std::abs(x - ix) <= 6 && std::abs(y - iy) <= 6) return true;
      return false;
    };
    for (const auto& module : scene->modules)
      module->forEachRoom([&](vrNode* room) {
        int points = 0, shown = 0;
        const RoadList* roads = room_road_list(room);
        for (const _Road* path = roads ? roads->first : nullptr; path; path = path->nextInChain())
          for (int32_t k = 0; k < path->count(); ++k) {
            const int x = int(fit.ox + scale * path->point(k).x), y = int(fit.oy - scale * path->point(k).y);
            if (x < x0 || x > x1 || y < y0 || y > y1 || under_an_icon(x, y)) continue;
            ++points;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) near = near || is_road(x + dx, y + dy);
            shown += near;
          }
        if (points) ++rooms;
        if (points && 4 * shown < points) out.push_back(room->name() + std::string(" ") + std::to_string(shown) + "/" + std::to_string(points));
        return 0;
      });
    return out;
  }
  void show_the_map() {
    CareerGame* game = current_game().get();
    ASSERT_NE(game, nullptr);
    game->players[game->ownIndex].upgrades |= 0x10;  // the navigation system
    key(platform::vk::tab, true);
    frame();
    key(platform::vk::tab, false);
    frame();
    ASSERT_NE(game_settings().overlayWords[panel_map], 0);
  }
};

class RouteMap : public MapFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    set_depth(GetParam());
  }
};

// The map's own pixels in the frames the game draws: the overlay the race draws over its picture is
// drawn a second time on the same picture with the map off, and every pixel in which the two
// differ is the map's: counted outside the map's box; the road lines' among them kept.
struct MapPixels {
  static MapPixels& seen() {
    static MapPixels pixels;
    return pixels;
  }
  static void draw(vrSceneAppl* scene) {
    ibSurface* s = scene && scene->surface ? scene->surface->surface() : nullptr;
    int32_t* panels = game_settings().overlayWords;
    if (!s || !panels[panel_map]) return draw_race_overlay(scene);
    const size_t bytes = size_t(s->pitch) * size_t(s->height);
    const std::vector<uint8_t> under(s->page(), s->page() + bytes);
    panels[panel_map] = 0;
    draw_race_overlay(scene);
    const std::vector<uint8_t> without(s->page(), s->page() + bytes);
    std::memcpy(s->page(), under.data(), bytes);
    panels[panel_map] = 1;
    draw_race_overlay(scene);
    const itRect box = overlay_panel_box(panel_map, s->width, s->height, s->height);
    MapPixels& out = seen();
    out.outside = 0;
    out.drawn = true;
    out.w = s->width;
    out.mask.assign(size_t(s->width) * size_t(s->height), false);
    uint32_t road = colour_label;  // the road lines' pixel
    if (s->bytesPerPixel > 1 && s->root_palette()) road = s->root_palette()->pixel_value(colour_label);
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) {
        const size_t at = size_t(y) * size_t(s->pitch) + size_t(x) * size_t(s->bytesPerPixel);
        const bool map = std::memcmp(s->page() + at, without.data() + at, size_t(s->bytesPerPixel)) != 0;
        if (map && (x < box.x0 || x > box.x1 || y < box.y0 || y > box.y1)) ++out.outside;
        uint32_t pixel = 0;
        std::memcpy(&pixel, s->page() + at, size_t(s->bytesPerPixel));
        out.mask[size_t(y) * size_t(s->width) + size_t(x)] = map && pixel == road;
      }
  }
  bool near(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const size_t at = size_t(y + dy) * size_t(w) + size_t(x + dx);
        if (x + dx >= 0 && x + dx < w && y + dy >= 0 && at < mask.size() && mask[at]) return true;
      }
    return false;
  }
  int outside = 0, w = 0;
  bool drawn = false;
  std::vector<bool> mask;
};

// The depot lanes (paths typed for one truck) whose far ends show on the map, where no route road
// passes within 8 m.
int depot_lanes_drawn(int32_t mode) {
  static const int kWorld[5][4] = {
      {-112, -24, 82, 116}, {-125, -300, 515, 440}, {-270, -150, 880, 2000}, {1875, 1125, 4750, 2250}, {-30, 0, 160, 150}};
  ibSurface* s = race_scene()->surface->surface();
  const itRect box = overlay_panel_box(panel_map, s->width, s->height, s->height);
  const MapFit fit = fit_map_to_box(kWorld[mode - race_trial], box.x0, 10, s->width - 10, box.y1);
  const double scale = fit.scale * (mode == race_mountain ? 0.1 : 1.0);
  std::vector<T_Vector> route, ends;
  for (const auto& module : race_scene()->modules)
    module->forEachRoom([&](vrNode* room) {
      const RoadList* roads = room_road_list(room);
      for (const _Road* path = roads ? roads->first : nullptr; path; path = path->nextInChain())
        if (path->typeMask == 0)
          for (int32_t k = 0; k < path->count(); ++k) route.push_back(path->point(k));
        else if (path->count() > 0)
          ends.push_back(path->point(path->count() - 1));
      return 0;
    });
  int drawn = 0;
  for (const T_Vector& e : ends) {
    bool byTheRoute = false;
    for (const T_Vector& p : route) byTheRoute = byTheRoute || std::hypot(p.x - e.x, p.y - e.y) < 8.0;
    const int x = int(fit.ox + scale * e.x), y = int(fit.oy - scale * e.y);
    if (!byTheRoute && x > box.x0 && x < box.x1 && y > box.y0 && y < box.y1 && MapPixels::seen().near(x, y)) ++drawn;
  }
  return drawn;
}

TEST_P(RouteMap, TabShowsEveryRoutesRoads) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  start();
  for (int32_t mode : {race_trial, race_circuit, race_night_city, race_country, race_mountain}) {
    SCOPED_TRACE(mode);
    enter_new_game_race(mode);
    for (int i = 0; i < 5; ++i) frame();
    show_the_map();
    int rooms = 0;
    const std::vector<std::string> missing = rooms_left_out(app->raceScene, mode, rooms);
    EXPECT_GT(rooms, 0);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << rooms << " rooms, the first " << missing.front() << " on " << mode;
    // The map stays inside its box, over the cab too.
    const auto overlay = race_hooks().draw_overlay;
    race_hooks().draw_overlay = MapPixels::draw;
    MapPixels::seen() = {};
    frame();
    race_hooks().draw_overlay = overlay;
    EXPECT_TRUE(MapPixels::seen().drawn);
    EXPECT_EQ(MapPixels::seen().outside, 0) << "map pixels outside the map's box on " << mode;
    EXPECT_EQ(depot_lanes_drawn(mode), 0) << "depot lanes drawn on " << mode;
    if (const char* dump = std::getenv("ROUTE_MAP_DUMP")) {
      app->raceScene->take_screenshot(dump);
    }
  }
  s = saved;
}

// A world part the circuit loads once the race runs: the map, open before it came, adds its roads.
using PartMap = MapFixture;

TEST_F(PartMap, APartLoadedLaterAddsItsRoads) {
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  start();
  enter_new_game_race(race_circuit);
  const auto part = [&](const char* name) {
    for (const auto& m : app->raceScene->modules)
      if (m && m->name == name) return true;
    return false;
  };
  constexpr const char* kPart = "circuit\\circ_05";  // the part the grid's camera asks for
  ASSERT_FALSE(part(kPart)) << "already there before the map opened";
  show_the_map();
  ASSERT_FALSE(part(kPart)) << "already there when the map first drew";
  for (int f = 0; f < 200 && !part(kPart); ++f) frame();
  ASSERT_TRUE(part(kPart));
  frame();
  int rooms = 0;
  const std::vector<std::string> missing = rooms_left_out(app->raceScene, race_circuit, rooms);
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << rooms << " rooms, the first " << missing.front();
  s = saved;
}

class ReplayMap : public RaceFixture {};

TEST_F(ReplayMap, AReplaysTrucksAreOnTheMapAndInTheNextTruckKey) {
  install_recording();
  GameSettings& s = game_settings();
  const GameSettings saved = s;
  s.recording = 1;
  start();
  enter_new_game_race(race_circuit);
  for (int i = 0; i < 60; ++i) frame();
  app->raceScene->history_close();
  race_to_main_menu();
  ASSERT_TRUE(play_recording_with_panel("tr.tr", race_circuit, 0, false));
  for (int i = 0; i < 10; ++i) frame();
  ReplayAppl* replay = app->replayScene;
  std::vector<_Vehicle*> copies;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
    if (v->received) copies.push_back(v);
  ASSERT_GE(copies.size(), 2u);

  // Drawn with the copies, then with them taken for this station's own: the icons are theirs.
  ibSurface* surface = replay->surface->surface();
  const std::vector<uint8_t> under(surface->page(), surface->page() + size_t(surface->pitch) * size_t(surface->height));
  const auto picture = [&] {
    std::memcpy(surface->page(), under.data(), under.size());
    draw_map_panel(surface, surface->width, surface->height, race_circuit, replay);
    const uint8_t* page = surface->page();
    return std::vector<uint8_t>(page, page + size_t(surface->pitch) * size_t(surface->height));
  };
  const std::vector<uint8_t> with = picture();
  for (_Vehicle* v : copies) v->received = 0;
  const std::vector<uint8_t> without = picture();
  for (_Vehicle* v : copies) v->received = 1;
  EXPECT_NE(with, without);

  // The camera's next-truck key goes round every copy.
  TV_Camera& tv = tv_camera();
  ASSERT_NE(tv.state, tv_off);
  std::vector<RaceTruck*> followed;
  for (size_t i = 0; i < copies.size(); ++i) {
    tv.next_vehicle();
    followed.push_back(tv.vehicle);
  }
  for (_Vehicle* v : copies)
    EXPECT_NE(std::find(followed.begin(), followed.end(), dynamic_cast<RaceTruck*>(v)), followed.end());
  replay_panel_command(replay_off);
  s = saved;
}

INSTANTIATE_TEST_SUITE_P(Depths, RouteMap, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "cres" + std::to_string(info.param); });

}  // namespace
