// The program: the system application with its window and frame loop, reading truck.ini; until
// the game's own application exists it shows the circuit route through one scene application.
#include <string>

#include "collision/scene_car_world.h"
#include "display/gl_device.h"
#include "engine/diagnostics.h"
#include "engine/sys_appl.h"
#include "platform/file.h"
#include "scene/scene_appl.h"
#include "sound/sound_install.h"

namespace {

// The route's scene file for a colour depth: the 8-bit software renderer has its own.
const char* route_scene(int cres) { return cres == 1 ? "circ.b3d" : "circ2.b3d"; }

// Without the route there is nothing to show: a game started outside the folder of its world, or
// a world whose route is missing, stops by the file's name.
void require_route(int cres) {
  const std::string path = std::string("circuit\\") + route_scene(cres);
  if (!platform::file_exists(path.c_str()))
    FatalErrorf("The route's scene file \"%s\" is not found: the game runs in the folder of its world",
                path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  static vrSysAppl application("truck.ini");
  install_scene_font_services();
  install_gl_device();  // the hardware drawing device, for d3d=on
  install_sound_library();
  require_route(application.cres);  // before the title's wait
  // Truck models drive on the scene's own road and object trees.
  install_scene_car_world();
  if (!application.InitInstance(argc, argv)) return 1;
  require_route(application.cres);  // the mode check may have changed the depth
  // The free camera flies from the route's start pose.
  auto* scene = new vrSceneAppl();
  scene->load_scene("circuit\\", route_scene(application.cres), 0);
  scene->create_viewer();
  application.set_application(scene);
  scene->open_menu();  // Escape shows RESTART and QUIT
  return application.Run();
}
