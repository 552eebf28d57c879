// The render-statistics overlay of the scene application: time bars and face counter rows.
#include <cstdio>

#include "display/render_context.h"
#include "display/surface.h"
#include "display/text.h"
#include "display/draw2d.h"
#include "engine/render_stats.h"
#include "engine/sys_appl.h"
#include "scene/room_view.h"
#include "scene/scene_appl.h"

namespace {

// Draws rows of labels, time bars and counters upward from y, each row 10 pixels above the last,
// and returns the next free y so that further output can be stacked on top. Times become pixel
// lengths through the system's bar scale, starting at x = 100. A bar also grows upward: its first
// line is at y and the others above it.
void bar(ibSurface* s, int y, int rows, int x0, int x1, int colour) {
  for (int r = 0; r < rows; ++r) draw_hline(s, y - r, x0, x1, colour, 0);
}

}  // namespace

int vrSceneAppl::statistics(vrWindow* root, int y) {
  vrSysAppl* sys = sys_appl();
  // Every bit of the option mask must be set. When nothing can be drawn y comes back unchanged, so
  // the caller's layout keeps no gap.
  if (!sys || (sys->options & option_full_statistics) != option_full_statistics || !root || !root->surface ||
      !sys->menuFont || !roomContext)
    return y;
  ibSurface* s = root->surface->surface();
  if (!s) return y;
  const ibFont* font = sys->menuFont;
  const double scale = sys->timeBarScale;
  draw_text(s, 50, y, font, "ch", 5);
  const int total = int(totalTime * scale);
  const int prepare = int(prepareTime * scale);
  const int drawn = int((totalTime - prepareTime - endSceneTime) * scale);
  bar(s, y, 3, 100, 100 + total, 7);
  bar(s, y - 3, 2, 100, 100 + prepare, 5);
  bar(s, y - 3, 2, 105 + prepare, 105 + drawn, 5);
  bar(s, y - 3, 2, 110 + drawn, 110 + total, 5);
  draw_text(s, 50, y - 10, font, "tree", 5);
  // Tree time includes geometry time, which includes fill time, so each bar shows only its own
  // share: 9, 6 and 4 give 3, 2 and 4 before scaling.
  bar(s, y - 10, 3, 100, 100 + int((treeTime - geometryTime) * scale), 5);
  draw_text(s, 50, y - 20, font, "geom", 5);
  bar(s, y - 20, 3, 100, 100 + int((geometryTime - fillTime) * scale), 5);
  draw_text(s, 50, y - 30, font, "fill", 5);
  bar(s, y - 30, 3, 100, 100 + int(fillTime * scale), 5);
  for (int row = 0; row < 4; ++row) {
    // Eight counters make a row, so row 2 starts at word 16.
    const uint32_t* c = roomContext->frameWords + row * 8;
    char text[128];
    std::snprintf(text, sizeof text, "%s %5d %5d %5d %5d %5d %5d %5d %5d", face_counter_rows[row], int(c[0]),
                  int(c[1]), int(c[2]), int(c[3]), int(c[4]), int(c[5]), int(c[6]), int(c[7]));
    draw_text(s, 50, y - 40 - 10 * row, font, text, 7);
  }
  // The heading stands above the rows it names: from y = 400 the rows are at 360 to 330, the
  // heading at 320, and 310 is returned.
  draw_text(s, 50, y - 80, font, face_counter_heading, 7);
  return y - 90;
}
