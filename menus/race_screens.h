// The six screens a race keeps ready (effects, save, race over, load, audio, driving controls):
// rebuilt before each race; the driving-controls screen goes after the frame in which the race
// display is left. Opening them from the in-scene menus and the race's requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct itRect;

class vrApplication;

void create_game_menus();
// A screen that is being deleted: the table no longer holds it.
class vrWindow;
void forget_race_screen(const vrWindow* screen);
void destroy_race_screens_after_frame();
// Opens the effects, audio or driving-controls screen (the in-scene menu's 118, 119, 120) with
// the scene to give the focus back to.
void open_race_screen(int code, vrApplication* scene);
// Hides whichever of the race's screens stands open (a scene they draw over is going).
void close_race_screens();
// Opens the save screen of a mode (0 single play, 1 network) over the frozen race picture.
void open_save_screen(int mode, bool escapeLocked, bool resume);
// The shown save screen's notice (a damaged slot's question, a failed save's message): its lines
// and the box they are drawn in, in the window; none when no notice is shown.
std::vector<std::string> save_notice_lines(itRect& box);
// The race is over: the race-over screen over its last picture.
void show_race_over();
// The game's race is over while the race is shown: whatever race screen is open closes and the
// race is left for the main menu.
void race_over_to_main_menu();
