// The replay scene's seam: without a player a recording is not played.
#include "menus/replay_start.h"

#include "engine/diagnostics.h"
#include "menus/game_display.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "menus/race_start.h"

namespace {
RecordingPlayer g_player = nullptr;
void (*g_back)() = nullptr;
}

void set_recording_player(RecordingPlayer player) { g_player = player; }

bool play_recording(const char* name, int32_t raceMode, int32_t rain, bool demonstration) {
  return g_player && g_player(name, raceMode, rain, demonstration);
}

void tell_recording_refused(const char* name, const std::string& why) {
  message_box((std::string(name ? name : "") + " is not replayed.\n" + why + ".").c_str());
}

void set_replay_return(void (*back)()) { g_back = back; }

void replay_return() {
  if (g_back) {
    g_back();
    return;
  }
  leave_game_display();
  if (MainMenu* menu = menu_screens().mainMenu) menu->open();
}
