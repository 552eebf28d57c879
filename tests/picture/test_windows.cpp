// Engine windows: sub-windows of the root, their place through mode changes and moves, the frame
// size, and text placed in a box.
#include <gtest/gtest.h>

#include "display/font.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/text.h"
#include "display/widget_paint.h"
#include "display/window_draw.h"
#include "engine/app_fixture.h"
#include "engine/widgets/dialog.h"
#include "engine/window_frame.h"

namespace {

class Windows : public AppFixture {
 protected:
  vrWindow* add(const itRect& r, uint32_t anchoring = 0) {
    auto* w = new vrWindow(app->rootWindow, r, 0);
    w->flags |= anchoring;
    app->add_shell(w);
    return w;
  }
  static itRect rect(const vrWindow* w) {
    itRect r;
    w->get_rect(r);
    return r;
  }
};

TEST_F(Windows, EmptyRectangleCoversTheParentThroughModeChanges) {
  start();
  vrWindow* w = add(itRect{});
  EXPECT_EQ(w->width(), 320);
  EXPECT_EQ(w->height(), 200);
  app->change_video_mode(640, 480, 1, -1);
  EXPECT_EQ(w->width(), 640);
  EXPECT_EQ(w->height(), 480);
  app->change_video_mode(320, 200, 1, -1);
  EXPECT_EQ(w->width(), 320);
}

TEST_F(Windows, AWindowOutsideTheShellsThatFollowsTheModeLiesInTheNewRootSurface) {
  start();
  vrWindow over(app->rootWindow, itRect{}, 0);  // no shell: drawn over the scene by its owner
  app->follow_video_mode(&over);
  app->change_video_mode(640, 480, 1, -1);
  EXPECT_EQ(over.width(), 640);
  EXPECT_EQ(over.height(), 480);
  app->forget_video_mode(&over);
}

TEST_F(Windows, AfterASmallerModeAWindowBeyondTheEdgeEndsAtIt) {
  start("[ENV]\nxres=640\nyres=480\n");
  vrWindow* beyond = add(itRect{400, 300, 499, 349});  // starts past 320 x 200
  vrWindow* partly = add(itRect{250, 150, 349, 249});  // only sticks out
  vrWindow* anchored = add(itRect{100, 100, 199, 149}, window_anchor_left);
  app->change_video_mode(320, 200, 1, -1);
  const itRect b = rect(beyond), p = rect(partly), a = rect(anchored);
  EXPECT_EQ(b.x1, 319);
  EXPECT_EQ(b.y1, 199);
  EXPECT_GE(b.x0, 0);
  EXPECT_EQ(p.x0, 250);
  EXPECT_EQ(p.y0, 150);
  EXPECT_EQ(a.x0, 0);  // anchored left: moved to the edge keeping its width
  EXPECT_EQ(a.x1 - a.x0, 99);
  EXPECT_EQ(a.y0, 100);
}

TEST_F(Windows, SetRectMovesSubWindowsButNotTheRoot) {
  start();
  vrWindow* w = add(itRect{0, 0, 99, 99});
  w->setRect(itRect{10, 20, 59, 69});
  EXPECT_EQ(rect(w).x0, 10);
  EXPECT_EQ(w->width(), 50);
  app->rootWindow->setRect(itRect{10, 20, 59, 69});
  EXPECT_EQ(app->rootWindow->width(), 320);
}

TEST_F(Windows, FrameExtentsAnswerOnlyForWidthAndHeight) {
  start();
  int bw = 0, bh = 0;
  platform::window_border_size(bw, bh);
  EXPECT_EQ(window_adjust_rect(2), bw);
  EXPECT_EQ(window_adjust_rect(4), bh);
  for (int which : {1, 3, 0, 7}) EXPECT_EQ(window_adjust_rect(which), 0);
}

TEST_F(Windows, TextInABoxIsPlacedLeftCentredOrRight) {
  start();
  // A display surface and a fixed-width font of 8-pixel cells.
  vrWindow window(std::make_unique<ibWindowSurface>(64, 16, 1, 0));
  ibPalette palette;
  palette.set_grey_ramp();
  window.surface->surface()->set_palette(&palette);
  ibFont font;
  font.first = 'A';
  font.last = 'A';
  font.glyphHeight = 8;
  font.cellWidth = 8;
  font.widths.assign(1, 8);
  font.glyphBits.assign(8, 0x80);  // the glyph's left column
  struct Case {
    uint32_t flags;
    int column;  // where the glyph's left column lands
  };
  const Case cases[] = {{0, 10}, {1, 10 + (40 - 10 - 8) / 2}, {2, 40 - 8}, {0x102, 40 - 8}};
  for (const Case& c : cases) {
    window.surface->clear(0);
    draw_text_in_box(&window, 10, 40, 10, &font, "A", 9, c.flags);  // y is the bottom row
    ibSurface* s = window.surface->surface();
    int first = -1;
    for (int x = 0; x < 64 && first < 0; ++x)
      for (int y = 0; y < 16; ++y)
        if (s->page()[size_t(y) * size_t(s->pitch) + size_t(x)] != 0) {
          first = x;
          break;
        }
    EXPECT_EQ(first, c.column) << c.flags;
    EXPECT_EQ(text_width(&font, "A"), 8);
  }
}

}  // namespace
