// The program: the system application with its window and frame loop, reading truck.ini; until
// the game's own application exists it shows the circuit route through one scene application.
#include <string>

#include "display/gl_device.h"
#include "engine/sys_appl.h"
#include "platform/file.h"
#include "scene/scene_appl.h"

int main(int argc, char** argv) {
  static vrSysAppl application("truck.ini");
  install_scene_font_services();
  install_gl_device();  // the hardware drawing device, for d3d=on
  if (!application.InitInstance(argc, argv)) return 1;
  // The free camera flies from the route's start pose; without the world only the frame runs.
  // The 8-bit software renderer has its own scene file.
  const char* route = application.cres == 1 ? "circ.b3d" : "circ2.b3d";
  if (platform::file_exists((std::string("circuit\\") + route).c_str())) {
    auto* scene = new vrSceneAppl();
    scene->load_scene("circuit\\", route, 0);
    scene->create_viewer();
    application.set_application(scene);
    scene->open_menu();  // Escape shows RESTART and QUIT
  }
  return application.Run();
}
