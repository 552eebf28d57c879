// Playing a recording in the replay scene: the seam where the replay scene joins the menus.
#pragma once

#include <cstdint>
#include <string>

// Plays the recording of a race mode (rain switch as its header gave it) in the replay scene;
// false when the replay scene cannot play it (the caller's screen stays).
using RecordingPlayer = bool (*)(const char* name, int32_t raceMode, int32_t rain, bool demonstration);
void set_recording_player(RecordingPlayer player);
bool play_recording(const char* name, int32_t raceMode, int32_t rain, bool demonstration);

// Where a replay that is not the demonstration returns when it ends (the town); without a
// return the main menu shows.
void set_replay_return(void (*back)());
void replay_return();

// A recording the player asked for that is there but cannot be played: why, in a notice in the
// game's picture (the game goes on where it was once it is left, the file stays as it is). Every
// refusal of a recording is told through here.
void tell_recording_refused(const char* name, const std::string& why);
