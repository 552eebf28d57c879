// The race world's environment: set up when a race scene starts its tasks (sky, fog, view
// distance and weather by route, the route's extra nodes, the language sign), the effects options
// applied to it, and the scene events that concern the sky and the checkpoints.
#pragma once

#include <cstdint>

class Task;
class vrNode;
class vrSceneAppl;
class CareerPlayer;
class River;
class _LightOnGlass;
class _Wipers;
class _LightOnGlass2;

// What a route's mode gives the glare objects: the screen row they measure elevation from, the
// light percentage and factor, and the monitor window's row.
struct EnvironmentRow {
  int32_t centreRow = 0;
  int32_t percentage = 0;
  double factor = 0.0;
  int32_t monitorCentreRow = 0;
};
// Changes `row` by the mode's entry of the table; modes outside it change nothing.
void environment_mode_row(int32_t mode, EnvironmentRow& row);

// The references of the current race's environment.
struct RaceEnvironment {
  void* skyClusters[2] = {};  // overlay clusters
  int32_t pictureSet = 0;  // 0 "msk", 1 "m15", 2 "m16"
  int32_t exhaustSmoke = 0, exhaustVapour = 0, vehicleOption = 0;
  int32_t shadows = 0, drops = 0, blinding = 0, tyreMarks = 0;
  int32_t lastCheckpoint = 0;
  EnvironmentRow row;
  River* river = nullptr;        // tasks of the scene, which deletes them
  _LightOnGlass* glare = nullptr;
  _Wipers* wiper = nullptr;      // the rain on the glass
  _LightOnGlass2* glare3d = nullptr;  // the glare with scene nodes (hardware rendering)
  vrSceneAppl* scene = nullptr;
};

RaceEnvironment& race_environment();

void setup_race_environment(vrSceneAppl* scene);
void apply_display_options(uint32_t eff);
void free_environment();
// The dealer's new truck: a new shadow set holding its shadow.
void renew_shadows(Task* truck);
// A scene event of the race scene: 1 when consumed.
int set_sky_visibility_for_view(int32_t code, int32_t value);
// The sky a sky test node (value 0: the first sky, else the second) gives a scene's view: none in
// rain; the chosen sky's pictures paged in.
void switch_sky(vrSceneAppl* scene, int32_t value);

// A checkpoint event for the own driver: counted (and posted as race message 19) only when it is the
// next in order and the driver has not finished.
bool pass_checkpoint(CareerPlayer& own, int32_t value);

// Scene events.
enum SceneEvent : int32_t {
  event_moon_azimuth = 3,
  event_hide_sun = 4,
  event_sky = 6,
  event_checkpoint = 7,
  event_depot = 666,
  event_leave_world = 3264,
};
// The race message that a passed checkpoint posts.
constexpr int32_t kCheckpointMessage = 19;
