// The truck's sounds as the driver hears them: other trucks nearby, spray, gravel, horn, impacts,
// the engine's start, brakes and skids, and the engine loops.
#include <algorithm>
#include <cmath>

#include "collision/moving_box.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/race_scene.h"
#include "race/sounds/race_sounds.h"
#include "race/town_scene.h"
#include "race/sounds/truck_sound_levels.h"
#include "race/cockpit/viewer.h"
#include "vehicle/vehicle.h"

EngineLoops engine_loops(int gear, float r, float m, float t) {
  EngineLoops e;
  if (!(m > 0)) m = 20.0f;
  if (gear == 1) {
    e.idleLevel = t * 0.4f + 0.6f;
    e.idleRate = r * 0.5f / m + 0.8f;
    return e;
  }
  e.full = true;
  e.fullLevel = t * 0.8f + 0.2f;
  e.fullRate = r * 0.4f / m + 0.6f;
  e.idleLevel = std::min(r / m * 0.3f, 1.0f);
  e.idleRate = r / m * 0.3f + 0.8f;
  return e;
}

float brake_speed_factor(float v) {
  if (v < 5.0f) return 0.3f;
  if (v > 20.0f) return 1.0f;
  return (v - 5.0f) * 0.7f / 15.0f + 0.3f;
}

void _Viewer::update_sounds() {
  if (!vehicle) return;
  RaceSounds& sounds = race_sounds();
  _Vehicle* v = truck_object();
  _Car_V* car = physics();

  // 1. Other trucks: the first two neighbours that are boxes, heard by their nearness.
  if (v) {
    T_Vector where;
    float weight = 0;
    int found = 0;
    for (int i = 0; i < _MovingBox::kNeighbours && found < 2; ++i) {
      const _MovingBox* other = v->neighbours[i];
      if (!other || other->state != 2) continue;
      const float d = v->neighbour_dist2[i];
      // A neighbour at no distance has no direction to be heard from.
      if (!(d > 0) || !std::isfinite(d)) continue;
      const float w = 25.0f / d;
      where += (other->matrix.row[3] * cameraInverse) * w;
      weight += w;
      ++found;
    }
    if (weight > 0.05f) PlayCabSoundAt(sounds.extcarSound, weight, where / weight);
  }

  // 2. Water spray on a wet road, in every scene but the town's menu (the replay has it too).
  __CarvSysAppl* app = game_application();
  const bool menuScene = app && app->menuScene && scene == static_cast<vrSceneAppl*>(app->menuScene);
  if (road_is_wet(game_settings()) && !menuScene) {
    const float speed = v ? v->speed : car ? car->speed_abs : 0.0f;
    PlaySkidSound(sounds.waterSound, std::clamp(speed / 30.0f, 0.3f, 0.7f));
  }
  if (!car) return;

  // 3. Gravel.
  const bool stopped = car->parked != 0;
  if (!stopped && car->HIFI != 0) {
    float gravel = 0;
    for (const Ground& g : car->ground)
      if (g.contact && g.surface.kind == 1 && (g.surface.type == 6 || g.surface.type == 2)) gravel += 0.25f;
    if (gravel > 0 && car->speed_abs > 1.0f)
      PlaySkidSound(sounds.stonesSound, std::min(gravel * std::sqrt((car->speed_abs - 1.0f) / 7.0f), 1.0f));
  }

  // 4. Horn.
  if (key_state().action(action_horn) && !stopped) PlayCabSound(sounds.hornSound, 1.0f);

  // 5. Impacts.
  if (v) {
    static SoundVoice* RaceSounds::*const kHits[4] = {&RaceSounds::hitSound, &RaceSounds::crash2Sound,
                                                      &RaceSounds::crash4aSound, &RaceSounds::crash9Sound};
    ImpactEvents& e = v->impactEvents;
    for (int k = 0; k < 4; ++k) {
      if (!e.flag[k]) continue;
      SoundVoice* sound = sounds.*kHits[k];
      const float level = std::min(e.level[k], 1.0f);
      if (k == 3 && (!sound || (sound->active && level <= 0.5f))) continue;
      e.flag[k] = 0;
      PlayCabSoundAtOnce(sound, level, e.point[k] * cameraInverse);
    }
  }

  // 6. The engine's start.
  const float starter = car->elapsed;
  if (starter > 2.0f && !sounds.cabFlags[0]) {
    PlayCabSoundOnce(sounds.startSound, 1.0f);
    sounds.cabFlags[0] = 1;
  }
  if (!sounds.cabFlags[0] || starter < 2.5f) return;

  // 7. Brakes and skids, wheel by wheel: a wheel brakes when its own brake holds it against the
  // ground this step (one without load or without a working brake is silent, pedal or not).
  int braking[4] = {}, skids = 0, surface = 0;
  for (int k = 0; k < 4; ++k) {
    const Ground& g = car->ground[k];
    if (!g.contact || g.surface.kind != 1) continue;
    braking[k] = car->braking && carm::len2(car->brake_force_vec[k]) > 0 ? 1 : 0;
    skids += car->wheel_skid[k] ? 1 : 0;
    if (braking[k]) {
      if (g.surface.type == 1 || g.surface.type == 5) ++surface;
      if (g.surface.type == 2 || g.surface.type == 6) --surface;
    }
  }
  const bool anyBraking = braking[0] || braking[1] || braking[2] || braking[3];
  if ((anyBraking && car->speed_abs > 0.5f) || skids) {
    const float level = std::min((float(braking[0] + braking[2]) * 0.3f + float(braking[1] + braking[3]) * 0.2f) *
                                         brake_speed_factor(car->speed_abs) +
                                     float(skids) * 0.15f,
                                 1.0f);
    PlaySkidSoundRate(sounds.breakSound, level, surface < 0 ? 0.7f : 1.0f);
  }

  // 8. Engine loops.
  const float r = v ? v->dash.dashEngineRate : car->engine_speed;
  const float m = v ? v->dash.tachoScale : 20.0f;
  const float t = v ? v->dash.dashLoad : car->throttle;
  const int gear = v ? v->dash.dashGear : car->gear;
  const EngineLoops e = engine_loops(gear, r, m, t);
  if (e.full) PlayEngineSoundRate(sounds.fullSound, e.fullLevel, e.fullRate);
  PlayEngineSoundRate(sounds.idleSound, e.idleLevel, e.idleRate);
  if (car->shift_indicator) PlayCabSoundOnce(sounds.gearSound, 0.2f);
}
