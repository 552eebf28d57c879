// Where the race's later parts join it: the camera director and referee a restart starts, the
// cockpit panel and race overlay drawn over the scene, the pause banner, and the handlers of
// received records (race messages, moving boxes, trucks). Each is empty until its part exists.
#pragma once

#include <cstddef>
#include <cstdint>

class vrSceneAppl;

struct RaceHooks {
  // A race is about to be built (its recording starts here) and has been built.
  void (*race_restarting)(vrSceneAppl* scene) = nullptr;
  void (*race_built)(vrSceneAppl* scene) = nullptr;
  void (*start_director)(vrSceneAppl* scene) = nullptr;
  void (*draw_panel)(vrSceneAppl* scene) = nullptr;
  void (*draw_overlay)(vrSceneAppl* scene) = nullptr;
  void (*draw_pause_banner)() = nullptr;
  void (*tv_camera_off)() = nullptr;
  // The route's TV cameras, placed from the scene's start room and camera pose.
  void (*setup_track_cameras)(vrSceneAppl* scene) = nullptr;
  // Offered a received record in turn; 1 when one handled it.
  int (*message_handlers[3])(vrSceneAppl* scene, int id, const uint8_t* data, size_t length) = {};
};

RaceHooks& race_hooks();
