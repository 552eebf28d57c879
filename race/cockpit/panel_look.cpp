// The race's panel boxes.
#include "race/cockpit/panel_look.h"

#include "engine/sys_appl.h"

namespace {

// Every nonzero look takes the second fill, colour 16 at opacity 0.6, while look 0 takes colour 1
// at 0.4; the light and dark colours are shared.
itVisuals look_of(int look) {
  itVisuals v;
  v.colour = look ? 16 : 1;
  v.light = 7;
  v.dark = 0;
  v.opacity = look ? 0.6f : 0.4f;
  return v;
}

}  // namespace

void draw_panel_box(ibSurface* surface, const itRect& rect, int look) {
  if (!surface) return;
  draw_visual_box(surface, rect, kStyleFillTranslucent | kStyleBevel, look_of(look));
}

const ibFont* panel_font() {
  vrSysAppl* sys = sys_appl();
  return sys ? sys->menuFont : nullptr;
}
