// The race's sound set and the level-scaled play calls.
#include "race/sounds/race_sounds.h"

#include "engine/name_registry.h"
#include "scene/node_access.h"

namespace {

// The audio screen's fixed fifth level.
constexpr float kCabLevel = 50.0f;

// The setting is a percentage: level 0.8 at 50 gives 0.4. Nothing is clamped here.
float scaled(const int32_t* volume, float level) { return volume ? level * float(*volume) / 100.0f : level; }

float cab_level(float level) { return race_volumes().engvol ? level * kCabLevel / 100.0f : level; }

SoundVoice* named(const char* name) { return static_cast<SoundVoice*>(findSound(name)); }

}  // namespace

RaceSounds& race_sounds() {
  static RaceSounds sounds;
  return sounds;
}

// The play calls read through these pointers each time, so a changed setting counts from the next
// call, and the integers must outlive that use.
RaceVolumes& race_volumes() {
  static RaceVolumes volumes;
  return volumes;
}

void LoadRaceSounds() {
  RaceSounds& s = race_sounds();
  s.breakSound = named("breakSound");
  s.hitSound = named("hitSound");
  s.crash2Sound = named("crash2Sound");
  s.crash4aSound = named("crash4aSound");
  s.crash9Sound = named("crash9Sound");
  s.shakeSound = named("shakeSound");
  s.startSound = named("startSound");
  s.explosSound = named("explosSound");
  s.idleSound = named("idleSound");
  s.fullSound = named("fullSound");
  s.gearSound = named("gearSound");
  s.hornSound = named("hornSound");
  s.extcarSound = named("extcarSound");
  s.stonesSound = named("stonesSound");
  s.waterSound = named("waterSound");
  // Lets the engine's start be heard again: update_sounds plays startSound and sets flag 0 once
  // elapsed passes 2.0, and skips brakes, skids and engine loops while it is clear.
  s.cabFlags[0] = s.cabFlags[1] = 0;
}

void PlayEngineSound(SoundVoice* sound, float level) {
  if (!sound) return;
  const float v = scaled(race_volumes().engvol, level);
  PlaySoundSafe(sound, v, v, 0);
}

void PlayEngineSoundRate(SoundVoice* sound, float level, float rate) {
  if (!sound) return;
  // The level goes on unscaled, since this call scales it; doing so here too would apply the
  // setting twice.
  PlayEngineSound(sound, level);
  SetSoundRateSafe(sound, rate);
}

void PlayEngineSoundOnce(SoundVoice* sound, float level) {
  if (!sound) return;
  const float v = scaled(race_volumes().engvol, level);
  PlaySoundOnceSafe(sound, v, v);
}

void PlaySkidSound(SoundVoice* sound, float level) {
  if (!sound) return;
  const float v = scaled(race_volumes().skivol, level);
  PlaySoundSafe(sound, v, v, 0);
}

void PlaySkidSoundRate(SoundVoice* sound, float level, float rate) {
  if (!sound) return;
  PlaySkidSound(sound, level);
  SetSoundRateSafe(sound, rate);
}

void PlayCabSound(SoundVoice* sound, float level) {
  if (!sound) return;
  const float v = cab_level(level);
  PlaySoundSafe(sound, v, v, 0);
}

// The direction is relative to the camera: update_sounds applies cameraInverse before calling.
void PlayCabSoundAt(SoundVoice* sound, float level, const T_Vector& direction) {
  if (sound) PlayDirectionalSound(sound, cab_level(level), direction, 0);
}

// Differs from PlayCabSoundAt only in the last argument, -1 for 0; update_sounds plays impacts
// through it.
void PlayCabSoundAtOnce(SoundVoice* sound, float level, const T_Vector& direction) {
  if (sound) PlayDirectionalSound(sound, cab_level(level), direction, -1);
}

void PlayCabSoundOnce(SoundVoice* sound, float level) {
  if (!sound) return;
  const float v = cab_level(level);
  PlaySoundOnceSafe(sound, v, v);
}
