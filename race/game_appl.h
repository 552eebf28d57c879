// The game's application object: the start-up of the game (the three scenes, the loading screen,
// the first race), its additions to every frame (the fixed-step clock, the driver's keys, the
// joystick, the end of the key frame) and its handling of menu requests after each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "race/net/net_bases.h"

struct ibImage;
struct vrModule;
class _ViewAppl;
class ReplayAppl;
class MenuAppl;

class __CarvSysAppl : public vrNetSysAppl {
 public:
  __CarvSysAppl();
  ~__CarvSysAppl() override;

  void startup_hook(int argc, char** argv) override;
  void delete_shells() override;
  void step() override;
  void frame_hook() override;
  void show_fps() override;
  void movie_hook() override;

  // The loading screen's callback, installed in each scene.
  static void loading_progress();
  void process_menu_requests();
  // The game's race-over word: the race scene or the town, whichever is current, is left for the
  // main menu (the menus do it; without them the word stays).
  void leave_finished_game();
  void clear_joystick_latches();
  // The joystick's buttons into key entries 259..262 and its axes into axis records 3..6.
  void read_joystick();

  // The front end's palette, the loading pictures' own: the root surface draws in it and, at 8 bits,
  // the screen shows it (a surface's palette alone colours only what is read back from it).
  void show_loading_palette();
  // The first race: the circuit (or firstRaceRoute) for the last driver with the configured rivals,
  // shown and restarted.
  void start_first_race();

  _ViewAppl* raceScene = nullptr;
  ReplayAppl* replayScene = nullptr;
  MenuAppl* menuScene = nullptr;
  std::unique_ptr<vrModule> loadingModule;  // "load.res"
  ibImage* loadingPictures[2] = {};
  // The first loading picture stretched to the window's size (made when the size first differs).
  const ibImage* fitted_loading_picture(int width, int height);
  std::unique_ptr<ibImage> loadingPictureFitted;

  // Joystick buttons 1..4: held at the previous frame, and when last pressed (simulation time).
  bool buttonLatch[4] = {};
  float buttonPressed[4] = {};
  double fixedClock = 0.0;
  int32_t loadingPhase = 0, loadingCounter = 1;

  // Deferred menu requests, consumed once per frame.
  int32_t openGameMenuRequest = 0, hideGameWindowRequest = 0, saveGameRequest[2] = {};
  int32_t menuReturnRequest = 0;
  // The race's requests the front end takes after the frame: leave, save (mode + 1), race over.
  int32_t raceQuitPending = 0, raceSavePending = 0, raceOverPending = 0;
  int32_t menuScenePending = 0;  // a network screen leads to the town after the frame
  // The first race recorded into this file (empty: not recorded), the player's truck behind the
  // rivals' grid: the world's demonstration is made so.
  std::string firstRaceRecording;
  // The route of the first race by its folder ("trial", "circuit", "night", "count", "mount");
  // empty: the circuit.
  std::string firstRaceRoute;
};

// The game's application object, null before it is built.
__CarvSysAppl* game_application();

// The route of the first race for a colour depth: the 8-bit software renderer has its own scene.
const char* first_race_scene(int cres);

// The loading bar's rectangles for a screen height and a loader call's step k (0..19).
struct LoadingBar {
  int frameX0, frameY0, frameX1, frameY1;
  int barX0, barY0, barX1, barY1;
};
LoadingBar loading_bar(int height, int k);
// One call of the loading screen: the step k to draw (the bar grows by two nineteenths a call and
// the tenth call ends the screen), or -1 when the screen draws nothing any more.
int loading_step(int32_t& phase, int32_t& counter);
