// Where the front end (the menu screens, a layer above the race) joins the game: it builds its
// screens at start-up in place of the first race, builds and answers the race scene's in-scene
// menu, and takes the race scene's quit request (the depot reached) after the frame. Without a
// front end the game starts straight into a race, as the in-process tests expect.
#pragma once

class _ViewAppl;
class MenuAppl;

struct FrontEndHooks {
  void (*build)() = nullptr;                             // start-up: the main menu and its screens
  void (*open_race_menu)(_ViewAppl* scene) = nullptr;   // the race scene's in-scene menu
  int (*race_menu_command)(_ViewAppl* scene, int code) = nullptr;  // 1 when handled
  void (*race_quit)() = nullptr;                         // after a frame that asked to leave the race
  // After a frame whose race asked for the save screen of a mode (0 single play, 1 network) at the
  // depot, or for the race-over screen (the race world was left).
  void (*race_save)(int mode) = nullptr;
  void (*race_over)() = nullptr;
  void (*movie_end)() = nullptr;  // the movie window's notice: a movie ended or paused
  // The town's in-scene menu and its commands, and the race a town gate chose (after the frame).
  void (*open_town_menu)(MenuAppl* scene) = nullptr;
  int (*town_menu_command)(MenuAppl* scene, int code) = nullptr;
  void (*town_race)() = nullptr;
  void (*enter_town)() = nullptr;  // after the frame in which a network screen's session began
  // The game's race is over (the server's notice, the ending shown): the race or the town is left
  // for the main menu.
  void (*race_over_to_main)() = nullptr;
  void (*town_over_to_main)() = nullptr;
  // A client's server has left: whatever it shows is left for the main menu, with a notice.
  void (*server_gone)() = nullptr;
};

FrontEndHooks& front_end_hooks();
