// The start light's sequence.
#include "world/traffic_light.h"

#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/participants.h"
#include "race/race_truck.h"
#include "race/cockpit/viewer.h"
#include "scene/node_access.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"

namespace {
// The lamp at index i is the one show lights for state i + 1, so the order matters.
constexpr const char* kLampNames[3] = {"RedSvetKey", "YellowSvetKey", "GreenSvetKey"};
}

_Traffic_Light::_Traffic_Light(vrSceneAppl* scene_) : Task(kPriority), scene(scene_) { common_setup(); }

_Traffic_Light::_Traffic_Light(vrSceneAppl* scene_, int32_t id) : Task(kPriority), scene(scene_), syncId(id) {
  common_setup();
}

// Both constructors end here, with red shown. The phase times set here are plain clock values
// until resetPhases counts them from the present.
void _Traffic_Light::common_setup() {
  const int32_t kind = game_settings().gameKind;
  computes = kind == game_single || kind == game_server ? 1 : 0;
  replaying = 0;  // the replay scene comes with the recordings
  startsRace = 0;
  for (int i = 0; i < 3; ++i) lamps[i] = static_cast<vrNode*>(findObject(nullptr, kLampNames[i]));
  alarm = static_cast<SoundVoice*>(findSound("alarmSound"));
  waitEnd = 2.0f;
  yellowStart = 2.0f;
  yellowEnd = 5.0f;
  phase = phase_wait;
  if (_Viewer* viewer = current_viewer()) {
    RaceTruck* truck = viewer->vehicle;
    // A viewer with race input is held until green. Another viewer's truck may go at once, since
    // run, outside a replay, returns before the sequence for it.
    if (viewer->flags & viewer_race_input) {
      show(0);
      if (truck) truck->set_start_permission(0);
    } else if (truck) {
      truck->set_start_permission(1);
    }
  }
  state = 1;
  show(state);
}

void _Traffic_Light::show(int32_t s) {
  for (int i = 0; i < 3; ++i)
    if (lamps[i]) set_case_child(lamps[i], s == i + 1 ? 1 : 0);
}

void _Traffic_Light::resetPhases() {
  const float now = AbsoluteTime();
  waitEnd = now + 2.0f;
  // This and yellowEnd are provisional: run sets both afresh when the wait ends, giving yellow 3.5
  // s.
  yellowStart = now + 4.0f;
  yellowEnd = now + 6.0f;
  phase = phase_wait;
  greenSounded = 0;
  post_restart(1);
}

void _Traffic_Light::let_the_player_go() {
  if (_Viewer* viewer = current_viewer(); viewer && viewer->vehicle) viewer->vehicle->set_start_permission(1);
  start_racers();
}

void _Traffic_Light::start_racers() {
  RaceVehicles& vehicles = race_vehicles();
  // Entry 0 is passed over; let_the_player_go releases the viewer's truck separately.
  for (int i = 1; i < vehicles.count; ++i)
    if (vehicles.list[i]) vehicles.list[i]->set_start_permission(1);
  if (CareerGame* game = current_game().get()) game->mark_race_start();
}

void _Traffic_Light::run() {
  _Viewer* viewer = current_viewer();
  if (!viewer) return;
  if (!replaying && !(viewer->flags & viewer_race_input)) {
    if (startsRace) let_the_player_go();
    return;
  }
  // Only the computing station moves the phases, at most one step per run; a copy goes by its
  // state word.
  if (computes && !replaying && phase < phase_done) {
    const float now = AbsoluteTime();
    if (phase == phase_green) {
      if (now > greenEnd) {
        state = -1;
        phase = phase_done;
      } else {
        state = 3;
      }
    } else if (phase == phase_yellow) {
      if (now > yellowEnd) {
        state = 3;
        yellowEnd = now;
        greenEnd = now + 5.0f;
        phase = phase_green;
      } else {
        // k counts thirds of a second; the 0.01 keeps rounding from dropping an exact third to the
        // one below. Yellow is lit at k = 2, 5 and 8: 0.8 s gives int(2.41) = 2, lit, and 1.2 s
        // gives 3, dark.
        const int k = int((now - yellowStart) * 3.0f + 0.01f);
        state = k % 3 == 2 && k < 9 ? 2 : 0;
      }
    } else if (phase == phase_wait && now >= waitEnd) {
      phase = phase_yellow;
      state = 0;
      waitEnd = yellowStart = now;
      yellowEnd = now + 3.5f;
    }
  }
  if (state == 2) PlaySoundSafe(alarm, 1.0f, 1.0f, 0);
  if (state == -1) {
    // A copy made after the server's green has ended: the race is on.
    if (!computes && !replaying && !greenSounded && startsRace) {
      greenSounded = 1;
      let_the_player_go();
    }
    // State -1 matches no lamp, so 3 is passed to keep green lit. Outside a replay the task is not
    // posted again.
    show(3);
    if (replaying) post(1);
    return;
  }
  if (state == 3) {
    // State 3 lasts many runs; the flag lets the start happen once.
    if (!greenSounded) {
      PlaySoundOnceSafe(alarm, 1.0f, 1.0f);
      greenSounded = 1;
      if (startsRace) let_the_player_go();
    }
    show(3);
    post(1);
    return;
  }
  show(state);
  post(1);
}
