// What the race asks of the world layer above it (the start light, the race environment, the
// road network's start offsets, the scene events about sky and checkpoints). The world layer
// installs these calls at start; without them the race runs with none of these.
#pragma once

#include <cstdint>

class Task;
class vrNode;
class vrSceneAppl;
struct vrEventRecord;

struct RaceWorldCalls {
  // The owner's start light on the scene (announced to the other stations), added to its tasks.
  Task* (*make_traffic_light)(vrSceneAppl* scene) = nullptr;
  // A copy of another station's light under the announced sync identifier.
  Task* (*make_traffic_light_copy)(vrSceneAppl* scene, int32_t id) = nullptr;
  // Sets the light's state word (1 in the race scene) and whether it starts the race.
  void (*set_light_starts_race)(Task* light, int32_t state, int32_t startsRace) = nullptr;
  // Starts the light's phases from now.
  void (*reset_light_phases)(Task* light) = nullptr;
  // Gives the road paths of the finish room their start offsets; a room without a network is skipped.
  void (*chain_start_times)(vrNode* finishRoom) = nullptr;
  void (*setup_race_environment)(vrSceneAppl* scene) = nullptr;
  void (*apply_display_options)(uint32_t eff) = nullptr;
  void (*free_environment)() = nullptr;
  // The dealer's new truck: the shadow set made again, with the new truck's shadow in it.
  void (*renew_shadows)(Task* truck) = nullptr;
  // A scene event the viewer does not handle itself: 1 when consumed.
  int (*scene_event)(int32_t code, int32_t value) = nullptr;
  // A sky test node met by a scene's view: its sky and sky pictures.
  void (*switch_sky)(vrSceneAppl* scene, int32_t value) = nullptr;
};

RaceWorldCalls& race_world_calls();
