// The race scene: the scene application in which a race is driven. Every race is a restart of it,
// which builds the start grid, the player's truck, the viewer, the trash boxes, the start light
// and the computer racers, and routes what other stations send to the game's handlers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "race/net/net_bases.h"

struct vrModule;

class _ViewAppl : public MPAppl {
 public:
  explicit _ViewAppl(const ibRect& rect);
  ~_ViewAppl() override;

  void create_viewer() override;
  void stop() override;
  void start_tasks() override;
  void restart() override;
  void on_input(KBMOQueueEntry& message) override;
  // The engine's free camera is off in the race: the viewer places the camera.
  void move_viewer() override {}
  void render_foreground() override;
  // The shot is the whole window: the cab's panel lies below the scene's view.
  bool write_screenshot(FILE* file) override;
  int receive_message(int id, const uint8_t* data, size_t length) override;
  Task* make_remote_object(const Announcement& a) override;
  Task* make_remote_trash(const Announcement& a) override;
  // The front end's in-scene menu and commands when it has installed them.
  void open_menu() override;
  int on_menu_command(int code) override;

  // The computer racers and the rest of the participants' set-up.
  void setup_racers();
  // The room a pose of the grid stands in: the start room, or the one the doors lead to.
  vrNode* room_at(const T_Matrix& pose) const;

  vrModule* raceModule = nullptr;  // the module the start-up made (the loading pictures)
  int32_t leaveMenuRequest = 0;
  vrNode* gridRoom = nullptr;  // the start room of the set-up
  T_Matrix gridPose;
};

// The race scene of the program (made by the game application's start-up), null before.
_ViewAppl*& race_scene();

// The game's input routing of a scene the player drives in: pause and Escape (which also closes
// the overlay's panels) to the scene, F5-F7 to it as well when the debugging keys are on, the
// rest to the driver's keys.
void scene_game_input(MPAppl& scene, KBMOQueueEntry& message);
// The whole window as the scene's shot: the cab's panel lies below the scene's view.
bool write_window_screenshot(MPAppl& scene, FILE* file);

// The route's lighting as it is loaded into a scene: the night route (and the trial with the
// drawing device) switches the render flag "intensity" on, which lets the lamps light the faces,
// and lowers the view's light level (0.1 at night, 0.6 on the device's trial); other routes
// switch it off.
void set_route_intensity(vrSceneAppl* scene, int32_t raceMode);

// The first rectangle of the race scene for a screen size.
ibRect race_first_rect(int width, int height);
// The restart's rectangle (0, 40, 640, 300), kept inside the screen.
itRect race_restart_rect(int width, int height);
