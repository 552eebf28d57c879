// The program: the game's application object with its window and frame loop, reading truck.ini;
// its start-up shows the intro and the main menu (HAULWAY_START=race starts straight on the
// circuit's start grid instead, as the end-to-end tests do; race:<route> on another route's).
#include <cstdlib>
#include <cstring>
#include <utility>

#include "collision/scene_car_world.h"
#include "display/gl_device.h"
#include "engine/application.h"
#include "menus/bindings.h"
#include "menus/install.h"
#include "platform/process.h"
#include "world/effects/thrown_objects.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/racer_truck.h"
#include "race/recording.h"
#include "world/race_world_install.h"
#include "scene/scene_appl.h"
#include "sound/sound_install.h"

namespace {

// The game's application object. It ends before the static destructors run, however the program
// ends: by returning from main, or from inside a frame (a lost display, a fatal error) through
// exit_process, or through a library's own exit (the process's teardown runs first on any exit of
// the main thread). Its teardown reaches statics that the game makes only as it runs (the trees'
// materials of the first frame the OpenGL device draws, among others), which are destroyed before
// those made ahead of them: so it is never left to a static destructor. An exit from another thread
// leaves it as it is.
__CarvSysAppl* g_game = nullptr;

// The scenes go while everything they use still exists, then the application itself.
void end_game() {
  if (!g_game) return;
  g_game->delete_shells();
  delete std::exchange(g_game, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_large_heap_pages();  // before the first load's tens of megabytes
  g_game = new __CarvSysAppl;
  platform::set_exit_teardown(&end_game);
  __CarvSysAppl& application = *g_game;
  install_scene_font_services();
  install_gl_device();  // the hardware drawing device, for d3d=on
  install_sound_library();
  // Truck models drive on the scene's own road and object trees.
  install_scene_car_world();
  install_race_world();  // the start light, the race environment and the scene events
  install_thrown_objects();  // the trucks' dirt and sparks, shared with the others and the recording
  install_recording();   // races recorded to "tr.tr" with RECORD on; after the truck maker is chosen
  const char* start = std::getenv("HAULWAY_START");
  // HAULWAY_START=race:<route> starts on another route by its folder (night, count, mount, trial).
  const bool race = start && std::strncmp(start, "race", 4) == 0 && (start[4] == 0 || start[4] == ':');
  if (race && start[4] == ':') application.firstRaceRoute = start + 5;
  if (!race) install_menus();
  // HAULWAY_RECORD=file records the first race (the generator makes the demonstration so).
  if (const char* record = std::getenv("HAULWAY_RECORD"); race && record && *record)
    application.firstRaceRecording = record;
  // HAULWAY_DRIVER=computer: the computer's driver drives the player's truck (the demonstration's run).
  if (const char* driver = std::getenv("HAULWAY_DRIVER"); race && driver && std::strcmp(driver, "computer") == 0)
    computer_drives_player() = true;
  // HAULWAY_DRAW=off: the scene's meshes are not drawn (what the F11 key switches). The race runs
  // as drawn, its recording byte for byte the same: the generator records its demonstration so,
  // without paying for pictures nobody sees.
  if (const char* draw = std::getenv("HAULWAY_DRAW"); draw && std::strcmp(draw, "off") == 0)
    segmentDrawingEnabled = 0;
  if (!application.InitInstance(argc, argv)) {
    end_game();
    return 1;
  }
  if (race) {
    // Straight into a race the driving device chosen on the options screen ([EFFECTS] control)
    // drives too, as it does in a race the menus start: its bindings and analog modes are put in
    // place, and the truck already on the grid takes them.
    MenuBindings& bindings = menu_bindings();
    bindings.device = game_settings().control;
    apply_bindings(bindings);
  }
  const int code = application.Run();
  end_game();
  return code;
}
