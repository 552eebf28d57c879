// How the front end starts things: the start-up step after the intro (the last driver's main
// menu, or the first run's settings and the driver-profile screen), and the main menu's ways to
// the screens that may not exist in every build of the front end.
#pragma once

#include <cstdint>
#include <string>

class MenuScreen;

void start_after_intro();
// The first run's settings for a fast or a slow processor, written and shown by the options screen.
void first_start_settings(bool fast);
void open_new_game_screen(MenuScreen* from);
void open_options_screen(MenuScreen* from);
void open_reels_screen(MenuScreen* from);
// The demonstration: "demo.tr" in the replay scene; nothing when it cannot be played.
void start_demonstration();

// The race mode of a recording's header word: above 900 it carries the rain switch in its
// thousands (rain becomes 1); otherwise it is the mode itself, driven dry (rain becomes 0). 0 when the
// mode is no race mode or the replay scene would not play the header (2000 and above).
int recording_race_mode(int32_t header, int32_t& rain);
// The race mode the header word of the recording file names, as recording_race_mode; 0 when the
// file is shorter than the smallest recording (12 bytes) or names no race (noted in warn.log; the
// refusal says why, in the game's language, for the player), -1 when there is no such file.
int recording_file_mode(const char* name, int32_t& rain, uint32_t& header, std::string& refusal);
