// The race's sound set, looked up by name when a scene is loaded, and the level-scaled play calls
// the cockpit uses for them.
#pragma once

#include <cstdint>

#include "engine/math.h"

struct SoundVoice;

struct RaceSounds {
  SoundVoice* breakSound = nullptr;
  SoundVoice* hitSound = nullptr;
  SoundVoice* crash2Sound = nullptr;
  SoundVoice* crash4aSound = nullptr;
  SoundVoice* crash9Sound = nullptr;
  SoundVoice* shakeSound = nullptr;
  SoundVoice* startSound = nullptr;
  SoundVoice* explosSound = nullptr;
  SoundVoice* idleSound = nullptr;
  SoundVoice* fullSound = nullptr;
  SoundVoice* gearSound = nullptr;
  SoundVoice* hornSound = nullptr;
  SoundVoice* extcarSound = nullptr;
  SoundVoice* stonesSound = nullptr;
  SoundVoice* waterSound = nullptr;
  uint8_t cabFlags[2] = {};
};

RaceSounds& race_sounds();
// Fills the set from the name registry; a name not found leaves its sound null.
void LoadRaceSounds();

// Each does nothing for a null sound; the level is scaled by its volume setting of the audio
// screen (1.0 while that screen does not exist).
void PlayEngineSound(SoundVoice* sound, float level);
void PlayEngineSoundRate(SoundVoice* sound, float level, float rate);
void PlayEngineSoundOnce(SoundVoice* sound, float level);
void PlaySkidSound(SoundVoice* sound, float level);
void PlaySkidSoundRate(SoundVoice* sound, float level, float rate);
void PlayCabSound(SoundVoice* sound, float level);
void PlayCabSoundAt(SoundVoice* sound, float level, const T_Vector& direction);
void PlayCabSoundAtOnce(SoundVoice* sound, float level, const T_Vector& direction);
void PlayCabSoundOnce(SoundVoice* sound, float level);

// The audio screen's volumes as the play calls read them: null until the menus give them.
struct RaceVolumes {
  const int32_t* engvol = nullptr;
  const int32_t* skivol = nullptr;
};
RaceVolumes& race_volumes();
