// The program: the system application with its window and frame loop, reading truck.ini.
#include "display/display_services.h"
#include "engine/sys_appl.h"
#include "scene/formats/readers.h"

namespace {

// The display device's services with the menu font read by the resource readers.
class GameDisplayServices : public DisplayDeviceServices {
 public:
  ibFont* load_menu_font() override { return font_load("menu.fon").release(); }
  void free_font(ibFont* font) override {
    if (!font) return;
    ::free_font(*font);
    delete font;
  }
};

}  // namespace

int main(int argc, char** argv) {
  static vrSysAppl application("truck.ini");
  application.set_display_services(std::make_unique<GameDisplayServices>());
  if (!application.InitInstance(argc, argv)) return 1;
  return application.Run();
}
