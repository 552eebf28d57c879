// The front end's CD music: used when [INSTALL] `mode` is not "minimal"; a race plays its route's
// tracks one after another from the game disc's drive ([INSTALL] SOURCE), and stays silent when
// no drive, disc or audio track answers.
#pragma once

#include <cstdint>

// Reads [INSTALL] mode and, when the music is in use, readies the CD layer. Called once at start.
void cd_music_start_up();
bool cd_music_in_use();
// The music of a race mode (401..405): its first track, then the next ones as each ends.
void cd_music_race_start(int32_t raceMode);
// The music's level (main x music / 10000 of the audio screen's levels).
void cd_music_set_level(float level);
// Stops the race's music (leaving a race).
void cd_music_close();
// Closes and releases the CD layer (the main menu going away, the program's end).
void cd_music_shut_down();

// The track after `counter` of a race mode's row (the counter moves on, 0..4), or 0 for a mode
// outside 401..405.
int cd_music_track(int32_t raceMode, int32_t& counter);
