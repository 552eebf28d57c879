// Window drawing utilities: a centred image and text placed in a box.
#include "display/window_draw.h"

#include "display/draw2d.h"
#include "display/image.h"
#include "display/text.h"
#include "engine/window.h"

// Places an image or a line of text on a window's surface by measuring it and sharing out the
// space left over; without a surface nothing is drawn.
void draw_image_centred(vrWindow& window, const ibImage& image) {
  ibSurface* s = window.surface ? window.surface->surface() : nullptr;
  if (!s) return;
  draw_image(s, (window.surface->width() - image.width) / 2, (window.surface->height() - image.height) / 2, &image);
}

void draw_text_in_box(vrWindow* window, int left, int right, int y, const ibFont* font, const char* text,
                      int colour, uint32_t flags) {
  ibSurface* s = window && window->surface ? window->surface->surface() : nullptr;
  if (!s || !text) return;
  const int width = text_width(font, text);
  int x = left;
  switch (flags & 0xFF) {
    // A box from 10 to 110 with text 40 wide starts at 40. Text wider than the box begins left of
    // it.
    case 1: x = left + (right - left - width) / 2; break;
    case 2: x = right - width; break;
    default: break;
  }
  if (flags & 0x100) draw_text(s, x, y, font, text, 0);
  draw_text(s, x, y, font, text, colour);
}
