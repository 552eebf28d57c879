// Checked scene-node access (a wrong node ends the program naming it) and guarded sound calls.
#pragma once

#include "engine/math.h"

class vrNode;
struct SoundVoice;

void SetCaseSwitch(vrNode* node, int index);
void SetCaseSwitchUnchecked(vrNode* node, int index);
int GetCaseSwitch(vrNode* node);
void ReplaceSpace(vrNode* node, const T_Matrix& m, int mode);
void GetAbsSpace(vrNode* node, T_Matrix& out);
void GetRelSpace(vrNode* node, T_Matrix& out);
void SetHideNode(vrNode* node, int hide);

// Ends the program with a message naming the node (or saying it is missing) and the operation.
[[noreturn]] void node_fatal(const vrNode* node, const char* text);

// The sound library's play operations, installed by the sound layer; without them nothing plays.
// The levels are 0..1 (the first drives the left side); of the priority only the low 16 bits count.
struct vrSoundPlay {
  void (*play)(SoundVoice* sound, float first, float second, int priority) = nullptr;
  void (*play_once)(SoundVoice* sound, float first, float second) = nullptr;
  void (*set_rate)(SoundVoice* sound, float factor) = nullptr;
};
void set_sound_play(const vrSoundPlay& calls);

void PlaySoundSafe(SoundVoice* sound, float first, float second, int priority);
void PlaySoundOnceSafe(SoundVoice* sound, float first, float second);
// The playing rate of a sound, as a factor of its own.
void SetSoundRateSafe(SoundVoice* sound, float factor);
// Stereo levels from the direction's angle off the y axis; a negative mode plays once, any other
// is the continuous sound's priority.
void PlayDirectionalSound(SoundVoice* sound, float volume, const T_Vector& direction, int mode);
// The two levels PlayDirectionalSound hands to the sound library.
void directional_levels(float volume, const T_Vector& direction, float& first, float& second);
