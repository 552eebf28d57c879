// The world layer's calls into the race.
#include "world/race_world_install.h"

#include <new>

#include "engine/frame_timing.h"
#include "race/cockpit/overlay.h"
#include "race/race_world.h"
#include "race/referee.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "scene/roads/room_roads.h"
#include "world/effects/car_wiper.h"
#include "world/effects/effects_install.h"
#include "world/road_offsets.h"
#include "world/race_environment.h"
#include "world/traffic_light.h"
#include "world/traffic_light_net.h"

namespace {

// The nothrow new yields null instead of throwing, so CheckMemory has to see the pointer before
// share_light dereferences it.
Task* make_light(vrSceneAppl* scene) {
  auto* light = new (std::nothrow) _Traffic_Light(scene);
  CheckMemory(light);
  share_light(*light, scene);
  return light;
}

// Same order as make_light, but the light is built with the given id and registered through
// share_light_copy.
Task* make_light_copy(vrSceneAppl* scene, int32_t id) {
  auto* light = new (std::nothrow) _Traffic_Light(scene, id);
  CheckMemory(light);
  share_light_copy(*light, scene);
  return light;
}

// The cast is unchecked: the task must be a _Traffic_Light, such as make_light returns. The phases
// are not restarted here; that is the separate reset_phases call.
void set_starts_race(Task* task, int32_t state, int32_t startsRace) {
  auto* light = static_cast<_Traffic_Light*>(task);
  light->state = state;
  light->startsRace = startsRace;
}

void reset_phases(Task* task) { static_cast<_Traffic_Light*>(task)->resetPhases(); }

// The finish room's first path counts from 0; the paths leading in get their offsets once.
void chain_start_times(vrNode* finish) {
  // A finish room with no road list, or an empty one, leaves every offset as it was.
  RoadList* network = room_road_list(finish);
  if (!network || !network->first) return;
  network->first->startOffset = 0.0;
  // The walk starts from the path just set to 0, and the test accepts only links of kind 1 to the
  // path.
  road_set_offsets(network->first, [](_Road* link, _Road* path) { return road_link_kind(link, path) == 1; });
}

}  // namespace

void install_race_world() {
  RaceWorldCalls& calls = race_world_calls();
  calls.make_traffic_light = make_light;
  calls.make_traffic_light_copy = make_light_copy;
  calls.set_light_starts_race = set_starts_race;
  calls.reset_light_phases = reset_phases;
  calls.chain_start_times = chain_start_times;
  calls.setup_race_environment = setup_race_environment;
  install_glass_effects();
  calls.apply_display_options = apply_display_options;
  calls.free_environment = free_environment;
  calls.renew_shadows = renew_shadows;
  // Returns 1 only for the moon and sun events; sky, checkpoint, depot and leave-world events
  // return 0 even after acting.
  calls.scene_event = set_sky_visibility_for_view;
  calls.switch_sky = switch_sky;
  // The referee's forced start restarts the viewer's start light; the overlay draws over the race.
  referee_calls().restart_light = [] {
    // The viewer is looked up at each call, not captured, so a later change of viewer is followed;
    // without a viewer or a light nothing happens.
    if (_Viewer* viewer = current_viewer(); viewer && viewer->trafficLight)
      static_cast<_Traffic_Light*>(viewer->trafficLight)->resetPhases();
  };
  install_race_overlay();
  install_tv_camera();
  install_world_effects();
}
