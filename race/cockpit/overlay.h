// The in-race overlay: over the 3D picture, whichever of the four panels is on (key help on F1,
// standings on F2, truck and cargo on F3, the navigation map on Tab), then the race message and
// the shop board; the pause banner; the eight cargo colours.
#pragma once

#include <cstddef>
#include <cstdint>

struct ibSurface;
struct ibPalette;
struct ibFont;
class vrSceneAppl;
class CareerGame;
struct ibMask;
struct KeyState;
struct itRect;

// The pixel of an RGB colour on a surface: the nearest palette entry on 8-bit surfaces, the
// x8r8g8b8 pixel on 32-bit ones, else the packed pixel of the display's 16-bit layout.
uint32_t hud_colour(const ibSurface* surface, int r, int g, int b);
// The eight cargo line colours for a surface. An 8-bit surface that holds no palette yet (a scene
// is set up before its first frame hands it the module's palette) takes them from `scenePalette`.
void init_hud_colours(const ibSurface* surface, const ibPalette* scenePalette = nullptr);
uint32_t hud_colour_of_line(int k);

// The town's words the overlay reads (null outside the town).
struct OverlayTown {
  int32_t raceStartAssets = 0;  // the own money and truck value at the race's set-up: the bars' scale
  int32_t raceFinished = 0;
  bool scoreMode = false;  // the town is the current scene: the standings rank net gains
};
OverlayTown& overlay_town();

// One standings row for a driver of the game ("%s %-9s %-7s" and a score or a time).
void standings_row(const CareerGame& game, int slot, bool scoreMode, bool client, char* out, int size);
// The drivers' order in the standings, best first; returns the count.
int standings_order(const CareerGame& game, bool scoreMode, int order[8]);

// A world rectangle's fit into a screen box: the scale and the screen origin.
struct MapFit {
  double scale = 0;
  int ox = 0, oy = 0;
};
MapFit fit_map_to_box(const int world[4], int bx0, int by0, int bx1, int by1);
// Lines between consecutive points (x, y pairs; a pair whose x is 90000 or more ends the list), cut
// to the clip box (corners included) when one is given.
void draw_route_polyline(ibSurface* surface, int ox, int oy, double scale, const double* points, int colour,
                         const itRect* clip = nullptr);

// Entry k of the key help: the text of the key-binding list's row k with the name of the key bound
// to its action written into `key`; after the list, the pause and its key; null past that.
const char* help_entry(int k, const KeyState& ks, char* key, size_t size);

// The panels on a surface of width w and height h.
void draw_help_panel(ibSurface* surface, const ibFont* font, int w, int h);
// The standings end above the cab's dashboard, picture row `foot` (h for none), and begin below
// row `below` (the race message's box while one shows; 0 for none).
void draw_standings_panel(ibSurface* surface, const ibFont* font, int w, int foot, const CareerGame& game, int below = 0);
// The outer box of the truck panel the last frame drew (empty when none).
itRect& shown_truck_panel();
// The truck panel standing on picture row h, its outer box's left edge at column `left`.
void draw_truck_panel(ibSurface* surface, const ibFont* font, int h, const CareerGame& game, int left = 40);
// The foot the truck panel stands on in a picture of height h whose top is window row sceneTop:
// above the cab's dashboard (window row dashboardTop, -1 for none), yet never so high that the
// panel leaves the picture.
int truck_panel_foot(int h, int sceneTop, int dashboardTop);
void draw_map_panel(ibSurface* surface, int w, int h, int32_t mode, vrSceneAppl* scene);
// The box a panel (OverlayPanel) takes on a picture of width w and height h whose cab dashboard
// begins at picture row `foot` (h for none). The truck panel's is the frame of its boxes. The
// standings begin below row `below` (the race message's box while one shows; 0 for none).
itRect overlay_panel_box(int panel, int w, int h, int foot, int below = 0);

// The overlay of one frame on a scene (the race scene's foreground drawing calls it).
void draw_race_overlay(vrSceneAppl* scene);
// The pause banner over the middle of a surface.
void draw_pause_banner_on(ibSurface* surface, const ibFont* font, int w, int h, ibMask* picture);
void draw_pause_banner();

// Hooks the overlay and the pause banner into the race scene's drawing.
void install_race_overlay();
