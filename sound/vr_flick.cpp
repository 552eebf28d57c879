// vrFlick: advancing and showing the animation on the engine clock.
#include "sound/vr_flick.h"

#include "display/palette.h"
#include "display/window_draw.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/widgets/widget_item.h"

namespace {
// Inverted rectangles are refused, and so are ones larger than any frame the program makes.
bool valid(const itRect& r) {
  return r.x1 >= r.x0 && r.y1 >= r.y0 && int64_t(r.x1) - r.x0 < 4096 && int64_t(r.y1) - r.y0 < 4096;
}
}  // namespace

vrFlick::vrFlick(vrWindow* parent, const itRect& rect, const char* fileName, double intervalMs)
    : vrWindow(parent, valid(rect) ? rect : itRect{rect.x0, rect.y0, rect.x0, rect.y0}, 0),
      lastFrameTime(engine_time()),
      interval(intervalMs) {
  if (!valid(rect)) {
    warn_log("FLIC window refused: its rectangle is inverted or too large", 0);
    return;
  }
  flick = std::make_unique<Flick>(fileName, int(int64_t(rect.x1) - rect.x0 + 1), int(int64_t(rect.y1) - rect.y0 + 1));
}

void vrFlick::draw() {
  if (!flick) return;
  const double now = engine_time();
  if (now > lastFrameTime + interval) {
    lastFrameTime = now;
    const int answer = flick->go_to_frame(nextFrame++);
    if (answer == 2) {
      // After the last frame one interval passes with nothing new, then frame 0 again.
      nextFrame = 0;
      wrapped = true;
      return;
    }
    if (answer == 0) wrapped = false;
  }
  draw_image_centred(*this, *flick);
  if (flick->paletteChanged) {
    select_palette(*flick->palette);
    flick->paletteChanged = false;
  }
}
