// The replay scene's seam: without a player a recording is not played.
#include "menus/replay_start.h"

#include "engine/diagnostics.h"
#include "menus/game_display.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "menus/race_start.h"
#include "race/game_settings.h"

namespace {
RecordingPlayer g_player = nullptr;
void (*g_back)() = nullptr;
}

void set_recording_player(RecordingPlayer player) { g_player = player; }

bool play_recording(const char* name, int32_t raceMode, int32_t rain, bool demonstration) {
  return g_player && g_player(name, raceMode, rain, demonstration);
}

void tell_recording_refused(const char* name, const std::string& why) {
  // In code page 1251: " не воспроизводится." The reason comes in the game's language.
  const char* verdict = is_english() ? " is not replayed." : " \355\345 \342\356\361\357\360\356\350\347\342\356\344\350\362\361\377.";
  message_box((std::string(name ? name : "") + verdict + "\n" + why + ".").c_str());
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
