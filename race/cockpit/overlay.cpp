// The in-race overlay.
#include "race/cockpit/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "display/draw2d.h"
#include "display/font.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/surface.h"
#include "display/text.h"
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/panel_look.h"
#include "race/participants.h"
#include "race/race_clock.h"
#include "race/race_hooks.h"
#include "race/race_truck.h"
#include "race/referee.h"
#include "race/cockpit/shop_board.h"
#include "race/cockpit/viewer.h"
#include "scene/module.h"
#include "scene/node.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"

namespace {

// The truck panel's rows. Above the bars' box its outer box holds two text rows: the driver's row,
// then the money's and the truck value's figures above their bars (the money's stood across the
// box's top edge). The upgrades' codes stand in the lower box, which held nothing (they stood over
// the money bar). Its bottom edge stands 4 rows below the lower box, so that the whole box fits in
// the 121 rows a 320 x 200 cab leaves above its dashboard, below the picture's first row. The cargo
// lines' names stand above the box.
constexpr int kTruckPanelTop = 144;      // the outer box's top edge above the foot
constexpr int kTruckPanelBottom = 24;    // and its bottom edge
constexpr int kTruckPanelHeight = 145;   // the truck panel's rows above its foot
constexpr int kTruckTitleFoot = 133;     // the driver's row
constexpr int kTruckFiguresFoot = 122;   // the money's and the truck value's figures
constexpr int kTruckCodesFoot = 34;      // the upgrades' codes, in the lower box (rows 50 to 28)

constexpr int kHudRgb[8][3] = {{255, 0, 255}, {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                               {0, 255, 255}, {255, 255, 255}, {255, 128, 0}, {0, 128, 255}};
uint32_t g_hudColours[8] = {};
bool g_hudColoursAreIndexes = true;  // palette indexes (8-bit) or packed pixels

// The name of a key code as the help shows it.
void key_name(int code, char* out, size_t size) {
  static const struct {
    int code;
    const char* name;
  } named[] = {{0x08, "Backspace"}, {0x09, "Tab"},   {0x11, "Ctrl"},  {0x10, "Shift"}, {0x21, "PgUp"},
               {0x22, "PgDn"},      {0x23, "End"},   {0x24, "Home"},  {0x25, "Left"},  {0x26, "Up"},
               {0x27, "Right"},     {0x28, "Down"},  {0x2D, "Ins"},   {0x2E, "Del"},   {0x6B, "Gray+"},
               {0x6D, "Gray-"},     {0xBC, ","},     {0xBE, "."},     {0x20, "Space"}, {0x0D, "Enter"}};
  for (const auto& n : named)
    if (n.code == code) {
      std::snprintf(out, size, "%s", n.name);
      return;
    }
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
    std::snprintf(out, size, "%c", code);
  else if (code >= 0x70 && code <= 0x87)
    std::snprintf(out, size, "F%d", code - 0x6F);
  else if (code >= 256 && code <= 262)
    std::snprintf(out, size, "%s", code >= kJoystickButtonEntry ? "Joy" : "Mouse");
  else
    std::snprintf(out, size, "-");
}

void text(ibSurface* s, const ibFont* font, int x, int y, const char* t, int colour) {
  if (font) draw_text(s, x, y, font, t, colour);
}

void hud_line(ibSurface* s, int x0, int y0, int x1, int y1, uint32_t colour) {
  draw_line(s, x0, y0, x1, y1, int(colour), g_hudColoursAreIndexes ? 0 : 1);
}

// A bar covers rows y0 to y1 and columns x0 up to x1, not x1 itself (the fill's rectangle holds
// both of its corners): a full bar ends where the legends at its right begin (it covered their
// first letters), and a bar that follows another on its row begins where the first ended.
void bar(ibSurface* s, int x0, int y0, int x1, int y1, int colour, int flag) {
  if (x1 < x0) std::swap(x0, x1);
  if (x1 == x0) return;
  fill_rect(s, ibRect{int16_t(x0), int16_t(y0), int16_t(x1 - 1), int16_t(y1)}, colour, flag);
}

// The map's data per race mode: its world rectangle and the white and red flags.
struct RouteMap {
  int world[4];
  double white[2], red[2];
};
constexpr RouteMap kRouteMaps[5] = {
    {{-112, -24, 82, 116}, {0, -24}, {-16, 0}},        {{-125, -300, 515, 440}, {50, 0}, {-50, 0}},
    {{-270, -150, 880, 2000}, {0, -150}, {880, 1570}}, {{1875, 1125, 4750, 2250}, {1875, 2250}, {2000, 1600}},
    {{-30, 0, 160, 150}, {-30, 0}, {160, 50}},
};

// The race's road polylines, from the road networks of every room the race scene holds, whatever
// the rooms are called (each depth's scene file names them its own way). Each world part is
// gathered once, when it is first seen: a part loaded later adds its roads, one dropped and loaded
// again adds nothing twice, and a part without roads is not searched again every frame. The
// paths that lead each truck alone to its own depot bay (typed paths) are no part of the route.
std::vector<std::vector<double>>& route_lines(vrSceneAppl* scene) {
  static std::vector<std::vector<double>> lines;
  static std::vector<std::string> gathered;  // the world parts' names
  static const Mess* gatheredFor = nullptr;  // a new race has a new message task
  static const vrSceneAppl* gatheredIn = nullptr;
  if (gatheredFor != race_messages() || gatheredIn != scene) {
    gatheredFor = race_messages();
    gatheredIn = scene;
    lines.clear();
    gathered.clear();
  }
  if (!scene) return lines;
  // A scene loaded anew (another route) holds none of the parts gathered so far.
  const bool another = std::none_of(scene->modules.begin(), scene->modules.end(), [](const std::unique_ptr<vrModule>& m) {
    return m && std::find(gathered.begin(), gathered.end(), m->name) != gathered.end();
  });
  if (another && !gathered.empty()) {
    lines.clear();
    gathered.clear();
  }
  const auto gather = [](vrNode* room) {
    const RoadList* roads = room_road_list(room);
    for (const _Road* path = roads ? roads->first : nullptr; path; path = path->nextInChain()) {
      if (path->typeMask != 0) continue;
      std::vector<double> line;
      for (int32_t k = 0; k < path->count(); ++k) {
        line.push_back(path->point(k).x);
        line.push_back(path->point(k).y);
      }
      line.push_back(90000.0);
      line.push_back(0.0);
      lines.push_back(std::move(line));
    }
    return 0;
  };
  for (const std::unique_ptr<vrModule>& module : scene->modules) {
    if (!module || std::find(gathered.begin(), gathered.end(), module->name) != gathered.end()) continue;
    gathered.push_back(module->name);
    module->forEachRoom(gather);
  }
  return lines;
}

// A map icon centred on a world point; left out where it would not lie wholly inside the map's box
// (a truck on a grid behind a start on the map's edge).
void flag_icon(ibSurface* s, const MapFit& fit, const itRect& box, double x, double y, const char* name) {
  char path[40];
  std::snprintf(path, sizeof path, "%s\\%s", mask_set_folder(get_mask_set()), name);
  auto* icon = static_cast<ibMask*>(findMask(path));
  if (!icon) return;
  const int ix = int(fit.ox + fit.scale * x - 3), iy = int(fit.oy - fit.scale * y - 3);
  if (ix < box.x0 || iy < box.y0 || ix + int(icon->width) - 1 > box.x1 || iy + int(icon->height) - 1 > box.y1) return;
  blit_mask(s, ix, iy, icon, 0);
}

}  // namespace

OverlayTown& overlay_town() {
  static OverlayTown town;
  return town;
}

uint32_t hud_colour(const ibSurface* surface, int r, int g, int b) {
  if (!surface) return 0;
  if (surface->bytesPerPixel == 1) {
    const ibPalette* palette = surface->palette_of();
    return palette ? palette->nearest_colour(uint8_t(r), uint8_t(g), uint8_t(b)) : 0;
  }
  // 32-bit surfaces hold x8r8g8b8 pixels (the 16-bit packing answers 0 for them).
  if (surface->bytesPerPixel == 4) return (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
  return pack_rgb16(uint32_t(r), uint32_t(g), uint32_t(b));
}

void init_hud_colours(const ibSurface* surface, const ibPalette* scenePalette) {
  g_hudColoursAreIndexes = !surface || surface->bytesPerPixel == 1;
  const bool fromScene = surface && surface->bytesPerPixel == 1 && !surface->palette_of() && scenePalette;
  for (int k = 0; k < 8; ++k)
    g_hudColours[k] = fromScene ? scenePalette->nearest_colour(uint8_t(kHudRgb[k][0]), uint8_t(kHudRgb[k][1]), uint8_t(kHudRgb[k][2]))
                                : hud_colour(surface, kHudRgb[k][0], kHudRgb[k][1], kHudRgb[k][2]);
}

uint32_t hud_colour_of_line(int k) { return g_hudColours[((k % 8) + 8) % 8]; }

int standings_order(const CareerGame& game, bool scoreMode, int order[8]) {
  const int n = std::clamp(game.playerCount, 0, kCareerSlots);
  // The finishers by their times as such: cut to whole seconds, two times within one second ranked
  // equal and kept slot order, and the list could show 8:11.63 above 8:11.61.
  double key[8] = {};
  for (int i = 0; i < n; ++i) {
    order[i] = i;
    const CareerPlayer& p = game.players[i];
    if (scoreMode)
      key[i] = p.net_gain(game.humanCount);
    else
      key[i] = (p.flags & player_finished) ? 30000.0 - p.finishTime : 0.0;
  }
  // A bubble sort that swaps only on a strictly smaller key: equal keys keep slot order.
  for (int pass = 0; pass < n; ++pass)
    for (int j = 0; j + 1 < n; ++j)
      if (key[order[j]] < key[order[j + 1]]) std::swap(order[j], order[j + 1]);
  return n;
}

void standings_row(const CareerGame& game, int slot, bool scoreMode, bool client, char* out, int size) {
  const CareerPlayer& p = game.players[slot];
  const char* mark = (p.flags & player_overlay) ? "x" : slot < game.humanCount ? " " : "*";
  const Catalogue* c = shop_catalogue();
  const TruckRecord* truck = c ? c->truck(p.truck) : nullptr;
  int at = std::snprintf(out, size_t(size), "%s %-9s %-7s", mark, p.name, truck ? truck->code.c_str() : "");
  if (at < 0 || at >= size) return;
  if (scoreMode) {
    at += std::snprintf(out + at, size_t(size - at), " %6d", p.net_gain(game.humanCount));
  } else if (p.flags & player_finished) {
    // The race's own time, to the hundredth as the clock counted it.
    const int64_t t = race_time_hundredths(p.finishTime);
    const long long m = t / 6000;
    const int s = int(t / 100 % 60), h = int(t % 100);
    at += std::snprintf(out + at, size_t(size - at), " %2lld:%02d.%02d", m, s, h);
  }
  if (at < size && (p.flags & player_record_received) && !client) std::snprintf(out + at, size_t(size - at), " r");
}

MapFit fit_map_to_box(const int world[4], int bx0, int by0, int bx1, int by1) {
  MapFit fit;
  const double ww = world[2] - world[0], wh = world[3] - world[1];
  const int bw = bx1 - bx0, bh = by1 - by0;
  if (ww <= 0 || wh <= 0) return fit;
  fit.scale = std::min(0.9 * bw / ww, 0.9 * bh / wh);
  const int w = int(ww * fit.scale), h = int(wh * fit.scale);
  fit.ox = int((bw - w) / 2 + bx0 - world[0] * fit.scale);
  fit.oy = int(world[1] * fit.scale + by1 - (bh - h) / 2);
  return fit;
}

void draw_route_polyline(ibSurface* surface, int ox, int oy, double scale, const double* points, int colour,
                         const itRect* clip) {
  if (!points || points[0] >= 90000.0) return;
  // Ends far off the screen are held to a range whose clipping arithmetic cannot overflow.
  const auto screen = [](double v) { return int(std::clamp(v, -1e6, 1e6)); };
  for (const double* p = points; p[2] < 90000.0; p += 2) {
    int xa = screen(ox + scale * p[0]), ya = screen(oy - scale * p[1]);
    int xb = screen(ox + scale * p[2]), yb = screen(oy - scale * p[3]);
    if (clip && (clip_line_edge(0, clip->x0, &xa, &ya, &xb, &yb) || clip_line_edge(1, clip->y0, &xa, &ya, &xb, &yb) ||
                 clip_line_edge(2, clip->x1, &xa, &ya, &xb, &yb) || clip_line_edge(3, clip->y1, &xa, &ya, &xb, &yb)))
      continue;
    draw_line(surface, xa, ya, xb, yb, colour, 0);
  }
}

const char* help_entry(int k, const KeyState& ks, char* key, size_t size) {
  const int count = int(std::size(kBindingRows));
  if (k < 0 || k > count) return nullptr;
  if (k == count) {
    std::snprintf(key, size, "Pause");
    return game_text(107);
  }
  const KeyEntry* bound = ks.bindings[kBindingRows[k].action];
  key_name(bound ? int(bound - ks.keys) : -1, key, size);
  return game_text(kBindingRows[k].text);
}

void draw_help_panel(ibSurface* s, const ibFont* font, int w, int h) {
  const itRect box = overlay_panel_box(panel_help, w, h, h);
  draw_panel_box(s, box);
  // Rows 10 apart from row 10 (the text's foot); in a box shortened to a short picture closer, so
  // that the column's last row stays inside, yet never closer than a letter's height above the line.
  constexpr int kRows = 17;
  const int step = std::clamp((box.y1 - 2 - (box.y0 + 10)) / (kRows - 1), 8, 10);
  char name[16];
  for (int k = 0; const char* label = help_entry(k, key_state(), name, sizeof name); ++k) {
    const int x = box.x0 + 20 + 150 * (k / kRows), y = box.y0 + 10 + step * (k % kRows);
    text(s, font, x, y, label, colour_label);
    text(s, font, x + 100, y, name, colour_value);
  }
}

void draw_standings_panel(ibSurface* s, const ibFont* font, int w, int foot, const CareerGame& game, int below) {
  const itRect box = overlay_panel_box(panel_standings, w, foot, foot, below);
  draw_panel_box(s, box);
  const bool score = overlay_town().scoreMode && !overlay_town().raceFinished;
  const bool client = game_settings().gameKind == game_client;
  int order[8];
  const int n = standings_order(game, score, order);
  // Rows 20 apart from row 20 (the text's foot), closer where the panel is short (a small
  // window's cab stands high), down to the font's height; then the first row's foot moves up, yet
  // no higher than leaves its letters inside the box's top edge.
  const int line = font ? std::max(int(font->glyphHeight), 1) : 10;
  const int highest = box.y0 + 2 + line;
  const int step = n > 0 ? std::clamp((box.y1 - 2 - highest) / std::max(n - 1, 1), line, 20) : 20;
  const int top = n > 0 && box.y0 + 20 + step * (n - 1) > box.y1 - 2 ? std::min(highest, box.y0 + 20) : box.y0 + 20;
  char row[96];
  for (int r = 0; r < n; ++r) {
    // A panel too short for every row even at the font's height shows the leaders that fit.
    if (top + step * r > box.y1 - 2) break;
    standings_row(game, order[r], score, client, row, sizeof row);
    text(s, font, box.x0 + 10, top + step * r, row, colour_title);
  }
}

itRect& shown_truck_panel() {
  static itRect box{};
  return box;
}

void draw_truck_panel(ibSurface* s, const ibFont* font, int h, const CareerGame& game, int left) {
  const int dx = left - 40;  // the panel moved aside from its place, left edge at 40
  shown_truck_panel() = itRect{dx + 40, h - kTruckPanelTop, dx + 300, h - kTruckPanelBottom};
  if (game.ownIndex < 0 || game.ownIndex >= kCareerSlots) return;
  const CareerPlayer& own = game.players[game.ownIndex];
  draw_panel_box(s, itRect{dx + 40, h - kTruckPanelTop, dx + 300, h - kTruckPanelBottom});
  draw_panel_box(s, itRect{dx + 50, h - 50, dx + 250, h - 28});
  draw_panel_box(s, itRect{dx + 50, h - 120, dx + 250, h - 60});
  char line[64];
  std::snprintf(line, sizeof line, game_text(108), own.name);
  text(s, font, dx + 45, h - kTruckTitleFoot, line, colour_title);
  // Each code keeps its own place, 28 columns apart, inside the lower box's edges.
  const Catalogue* c = shop_catalogue();
  for (int b = 0; b < kUpgrades; ++b)
    if (own.upgrades & (1u << b))
      if (const UpgradeRecord* u = c ? c->upgrade(b) : nullptr)
        text(s, font, dx + 54 + 28 * b, h - kTruckCodesFoot, u->code.c_str(), colour_title);

  const int32_t assets = overlay_town().raceStartAssets;
  const double damage = own.current_cargo_damage();
  const RaceTruck* truck = own.vehicle;
  const double mass = truck ? truck->hold_limit(0) : -1.0, volume = truck ? truck->hold_limit(1) : -1.0;
  int a = 0;
  if (assets != 0 && !own.cargo.empty()) {
    const int n = int(own.cargo.size());
    double loadAt = 0, volumeAt = 0;
    for (int k = 0; k < n; ++k) {
      const loadItem& line_ = own.cargo[size_t(k)];
      const uint32_t colour = hud_colour_of_line(k);
      const int flag = g_hudColoursAreIndexes ? 0 : 1;
      bar(s, dx + 50 + a, h - 120, dx + 50 + a + int(int64_t(line_.value(damage)) * 200 / assets), h - 115, int(colour), flag);
      if (mass > 0) {
        const int from = int(loadAt);
        loadAt += line_.weight() * 200.0 / mass;
        bar(s, dx + 50 + from, h - 110, dx + 50 + int(loadAt), h - 105, int(colour), flag);
      }
      if (volume > 0) {
        const int from = int(volumeAt);
        volumeAt += line_.volume() * 200.0 / volume;
        bar(s, dx + 50 + from, h - 100, dx + 50 + int(volumeAt), h - 95, int(colour), flag);
      }
      const int top = h - kTruckPanelTop + 15 - 10 * (n + 1 - k);
      hud_line(s, dx + 50 + a, h - 120, dx + 50 + a, top, colour);
      if (line_.good) text(s, font, dx + 50 + a, top, line_.good->name.c_str(), colour_label);
      a += int(int64_t(line_.cost()) * 200 / assets);
    }
  }
  text(s, font, dx + 250, h - 113, " $", colour_label);
  for (int i = 0; i < 5; ++i) text(s, font, dx + 250, h - 103 + 10 * i, game_text(100 + i), colour_label);
  if (assets != 0) {
    // The money's figure ends at its line, the truck value's begins at its bar: the money bar ends
    // about where the truck value's begins, so the two stand side by side on one row, each held
    // inside the box's edges and clear of the other.
    const int x1 = dx + 50 + a + int(int64_t(own.money) * 200 / assets);
    bar(s, dx + 50 + a, h - 120, x1, h - 115, colour_value, 0);
    draw_line(s, x1, h - 120, x1, h - kTruckFiguresFoot - 8, colour_value, 0);
    std::snprintf(line, sizeof line, "%s %d", game_text(105), own.money);
    const int moneyWidth = font ? text_width(font, line) : 0;
    const int moneyAt = std::max(dx + 45, std::min(x1 - 2 - moneyWidth, dx + 295 - moneyWidth));
    text(s, font, moneyAt, h - kTruckFiguresFoot, line, colour_value);
    const int32_t value = own.truck_value();
    const int x0 = dx + 250 - int(int64_t(value) * 200 / assets);
    bar(s, x0, h - 120, dx + 250, h - 115, colour_label, 0);
    std::snprintf(line, sizeof line, "%s %d", game_text(106), value);
    const int valueWidth = font ? text_width(font, line) : 0;
    const int valueAt = std::max(moneyAt + moneyWidth + 6, std::min(x0 + 2, dx + 295 - valueWidth));
    if (valueAt + valueWidth <= dx + 295) text(s, font, valueAt, h - kTruckFiguresFoot, line, colour_label);
  }
  RaceTruck* driven = own.vehicle;
  const _Car_V* car = driven ? driven->physics() : nullptr;
  const double condition[3] = {driven ? 1.0 - driven->total_damage() : 1.0, car ? car->tyre_condition : 1.0,
                               car ? car->brake_condition : 1.0};
  for (int i = 0; i < 3; ++i)
    bar(s, dx + 50, h - 90 + 10 * i, dx + int(50 + 200 * std::clamp(condition[i], 0.0, 1.0)), h - 85 + 10 * i, colour_value, 0);
}

itRect overlay_panel_box(int panel, int w, int h, int foot, int below) {
  // The standings end above the cab's dashboard (where the cab stands high, in a small window)
  // yet no shorter than a few rows; the key help and the map are large panels over the cab too.
  const int bottom = std::max(std::min(foot, h) - 6, 60);
  switch (panel) {
    case panel_help: {
      // From row 10 to 190 where the picture holds that; a shorter one (a small window's chase
      // band) has it end above its foot and begin nearer its top.
      const int y1 = std::min(190, h - 3);
      return itRect{w - 310, std::clamp(y1 - 180, 2, 10), w - 10, y1};
    }
    case panel_standings: {
      // The race message spans the picture's top from row 5, drawn after the panels: while one
      // shows, the standings stand below its box as far down as it reaches (they were drawn under
      // it, their first rows seen through its translucent fill, and neither could be read), their
      // foot as far down with them where the cab leaves room, and the rows closer where it does not.
      const int shift = below > 0 ? std::max(below + 5 - 10, 0) : 0;
      const int y0 = 10 + shift;
      return itRect{w - 210, y0, w - 10, std::max(std::min(190 + shift, bottom), y0 + 50)};
    }
    case panel_truck: {
      const int standsOn = truck_panel_foot(h, 0, foot < h ? foot : -1);
      return itRect{40, standsOn - kTruckPanelTop, 300, standsOn - kTruckPanelBottom};
    }
    case panel_map:
      return itRect{int(w - 10 - 0.9 * h), 10, w - 10, int(0.9 * h)};
    default:
      return itRect{};
  }
}

int truck_panel_foot(int h, int sceneTop, int dashboardTop) {
  if (dashboardTop < 0) return h;
  return std::clamp(dashboardTop - sceneTop, std::min(h, kTruckPanelHeight), h);
}

void draw_map_panel(ibSurface* s, int w, int h, int32_t mode, vrSceneAppl* scene) {
  const itRect box = overlay_panel_box(panel_map, w, h, h);
  const int bx0 = box.x0, by1 = box.y1;
  draw_panel_box(s, box);
  if (mode < race_trial || mode > race_mountain) return;
  const RouteMap& map = kRouteMaps[mode - race_trial];
  MapFit fit = fit_map_to_box(map.world, bx0, 10, w - 10, by1);
  for (const std::vector<double>& line : route_lines(scene))
    draw_route_polyline(s, fit.ox, fit.oy, fit.scale * (mode == race_mountain ? 0.1 : 1.0), line.data(), colour_label,
                        &box);
  flag_icon(s, fit, box, map.white[0], map.white[1], "ic_flagw.msk");
  flag_icon(s, fit, box, map.red[0], map.red[1], "ic_flagr.msk");
  if (mode == race_mountain) fit.scale /= 10;  // the trucks' units are ten times smaller there
  const RaceVehicles& vehicles = race_vehicles();
  for (int i = 0; i < vehicles.count; ++i) {
    RaceTruck* t = vehicles.list[i];
    const _Car_V* car = t ? t->physics() : nullptr;
    if (!car) continue;
    flag_icon(s, fit, box, car->body_matrix.row[3].x, car->body_matrix.row[3].y, i == 0 ? "ic_trucy.msk" : "ic_trucw.msk");
  }
  // The trucks other stations drive (and every truck of a replay) are copies that move as their
  // records say; the one the view follows is the own one's colour.
  const _Viewer* viewer = current_viewer();
  const _Vehicle* followed = viewer ? viewer->truck_object() : nullptr;
  for (const _Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
    if (v->received)
      flag_icon(s, fit, box, v->matrix.row[3].x, v->matrix.row[3].y, v == followed ? "ic_trucy.msk" : "ic_trucw.msk");
}

void draw_race_overlay(vrSceneAppl* scene) {
  if (!scene || !scene->surface || !scene->surface->surface()) return;
  ibSurface* s = scene->surface->surface();
  const int w = s->width, h = s->height;  // the picture surface's own size
  const ibFont* font = panel_font();
  const int32_t* panels = game_settings().overlayWords;
  const CareerGame* game = current_game().get();
  // In the cab view the picture runs down behind the panel's dashboard and gauges.
  const _Viewer* viewer = current_viewer();
  itRect r{};
  scene->get_rect(r);
  const int dashboard = viewer && viewer->scene == scene ? viewer->dashboardTop : -1;
  const int cab = dashboard >= 0 ? std::clamp(dashboard - r.y0, 0, h) : h;
  if (panels[panel_help]) draw_help_panel(s, font, w, h);
  Mess* messages = race_messages();
  if (panels[panel_standings] && game) draw_standings_panel(s, font, w, cab, *game, messages ? messages->box_bottom() : 0);
  shown_truck_panel() = itRect{};
  if (panels[panel_truck] && game) {
    // The town's shop board holds the top left corner: the truck panel stands beside it, or in its
    // own place over the dashboard, and where neither leaves the board clear it waits for the truck
    // to drive on (both were drawn over each other, unreadable).
    const int foot = truck_panel_foot(h, r.y0, dashboard);
    itRect board{};
    const bool boarded = shop_board_box(board);
    // The cargo lines' names reach above the panel's box, ten rows a line.
    const int cargo = game->ownIndex >= 0 && game->ownIndex < kCareerSlots ? int(game->players[game->ownIndex].cargo.size()) : 0;
    const auto clear = [&](int left, int stand) {
      const int top = stand - kTruckPanelTop - 10 * std::min(cargo, 8) - 5;
      return !boarded || left > board.x1 + 4 || stand - kTruckPanelBottom < board.y0 - 4 || top > board.y1 + 4;
    };
    constexpr int kWidth = 260;
    if (clear(40, foot))
      draw_truck_panel(s, font, foot, *game);
    else if (board.x1 + 10 + kWidth < w - 1)
      draw_truck_panel(s, font, foot, *game, board.x1 + 10);
    else if (clear(40, h))
      draw_truck_panel(s, font, h, *game);
  }
  if (panels[panel_map]) draw_map_panel(s, w, h, game_settings().raceMode, scene);
  if (messages) messages->draw(s, font, w, h);
  draw_shop_board(s, font);
}

void draw_pause_banner_on(ibSurface* s, const ibFont* font, int w, int h, ibMask* picture) {
  if (picture) {
    const int bw = picture->width + 10;
    const itRect box{(w - bw) / 2, h / 3, (w - bw) / 2 + bw, h / 3 + picture->height + 10};
    draw_panel_box(s, box);
    blit_mask(s, box.x0 + 5, box.y0 + 5, picture, 0);
    return;
  }
  const int bw = (font ? text_width(font, "PAUSE") : 40) + 20;
  const itRect box{(w - bw) / 2, h / 3, (w - bw) / 2 + bw, h / 3 + 30};
  draw_panel_box(s, box);
  text(s, font, box.x0 + 10, box.y0 + 20, "PAUSE", colour_title);
}

void install_race_overlay() {
  race_hooks().draw_overlay = draw_race_overlay;
  race_hooks().draw_pause_banner = draw_pause_banner;
}

void draw_pause_banner() {
  vrSysAppl* sys = sys_appl();
  if (!sys || !sys->paused || !sys->rootWindow || !sys->rootWindow->surface) return;
  ibSurface* s = sys->rootWindow->surface->surface();
  if (!s) return;
  auto* picture = static_cast<ibMask*>(findMask(is_english() ? "e_msk\\pause.msk" : "r_msk\\pause.msk"));
  draw_pause_banner_on(s, panel_font(), s->width, s->height, picture);
}
