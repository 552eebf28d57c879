// The scene layer's font reader for the system application's menu font and the scene menu.
#include <memory>

#include "display/display_services.h"
#include "display/font.h"
#include "display/widget_paint.h"
#include "engine/scene_menu.h"
#include "engine/sys_appl.h"
#include "scene/formats/readers.h"
#include "scene/scene_appl.h"

namespace {

ibFont* load_font(const char* name) { return font_load(name).release(); }
void release_font(ibFont* font) {
  // The glyph surface a device made goes with the font.
  if (font) free_font(*font);
  delete font;
}

// The display device's services with fonts read by the scene layer's reader.
class SceneDisplayServices : public DisplayDeviceServices {
 public:
  ibFont* load_menu_font() override {
    if (ibFont* font = load_font("menu.sft")) return font;
    return load_font("menu.fon");
  }
  void free_font(ibFont* font) override { release_font(font); }

};

}  // namespace

void install_scene_font_services() {
  if (vrSysAppl* sys = sys_appl()) sys->set_display_services(std::make_unique<SceneDisplayServices>());
  install_widget_display_services();
  set_menu_font_reader({load_font, release_font});
}
