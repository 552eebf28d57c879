// The front end's start-up step after the intro and its ways into the other screens.
#include "menus/game_start.h"

#include <cstdio>
#include <string>

#include "display/raster.h"
#include "engine/diagnostics.h"
#include "menus/bindings.h"
#include "menus/driver_names.h"
#include "menus/main_menu.h"
#include "menus/menu_settings.h"
#include "menus/options_menu.h"
#include "menus/player_menu.h"
#include "menus/replay_start.h"
#include "platform/file.h"
#include "race/game_settings.h"
#include "race/recording.h"
#include "race/replay_scene.h"

void start_after_intro() {
  MenuScreens& screens = menu_screens();
  if (current_profile_exists()) {
    if (screens.mainMenu) screens.mainMenu->open();
    load_key_bindings();
    return;
  }
  first_start_settings(is_fast_cpu(cpu_features()) != 0);
  if (screens.playerMenu) screens.playerMenu->open();
}

void first_start_settings(bool fast) {
  write_first_start_settings(fast);
  // The options screen was built before: it shows (and its OK writes back) what was just written.
  // Its device came from the old `control`: the keyboard now, in the radios and in the tables
  // that drive the truck and that the new driver's profile takes.
  if (auto* options = static_cast<HardMenu*>(menu_screens().hardMenu)) {
    options->take_video(game_settings().video, false);
    options->take_device(0);
  }
  menu_bindings().device = 0;
  apply_bindings(menu_bindings());
}

void open_new_game_screen(MenuScreen* from) {
  if (MenuScreen* screen = menu_screens().ldMenu[0]) switch_screen(from, screen);
}

void open_options_screen(MenuScreen* from) {
  if (MenuScreen* screen = menu_screens().hardMenu) switch_screen(from, screen);
}

void open_reels_screen(MenuScreen* from) {
  if (MenuScreen* screen = menu_screens().flcMenu) switch_screen(from, screen);
}

int recording_race_mode(int32_t header, int32_t& rain) {
  // A recording carries its own weather: dry below the thousands, whatever the last race's was.
  rain = header > 900 ? 1 : 0;
  // The replay scene's own reading of the header: what the menus start, it plays.
  int32_t mode = 0, setting = 0;
  return read_recording_header(header, mode, setting) ? mode : 0;
}

int recording_file_mode(const char* name, int32_t& rain, uint32_t& header, std::string& refusal) {
  refusal.clear();
  FILE* f = platform::open_file(name, "rb");
  if (!f) return -1;
  uint8_t b[12] = {};
  const size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  header = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  const int mode = n >= 4 ? recording_race_mode(int32_t(header), rain) : 0;
  // As the replay scene reads it: a recording shorter than its header and first mark plays nothing.
  RecordingFault fault = RecordingFault::none;
  std::string evidence;
  if (n < 4 || (mode && n < sizeof b)) {
    fault = RecordingFault::too_short;
    evidence = std::to_string(n) + " bytes";
  } else if (!mode) {
    fault = RecordingFault::no_race;
    evidence = "header " + std::to_string(int32_t(header));
  }
  if (fault == RecordingFault::none) return mode;
  note_recording_refused(name, fault, evidence);
  refusal = recording_fault_text(fault, is_english());
  return 0;
}

namespace {

// Why a recording's name gives no file to read: there is none, it is a folder, or it is not an
// ordinary file (a pipe or a device, which is never opened: reading one could hold the game for
// good), or one that cannot be read.
struct Unreadable {
  const char* english;
  const char* russian;  // in code page 1251
  const char* evidence;
};

Unreadable unreadable_recording(const char* name) {
  if (!platform::file_exists(name))
    // "Такой записи нет в папке игры"
    return {"There is no recording of that name in the game's folder",
            "\322\340\352\356\351 \347\340\357\350\361\350 \355\345\362 \342 \357\340\357\352\345 \350\343\360\373",
            "no such file"};
  if (platform::is_directory(name))
    // "Это папка, а не запись"
    return {"It is a folder, not a recording",
            "\335\362\356 \357\340\357\352\340, \340 \355\345 \347\340\357\350\361\374", "a folder"};
  // "Это не обычный файл, который игра может прочесть"
  return {"It is not an ordinary file that the game can read",
          "\335\362\356 \355\345 \356\341\373\367\355\373\351 \364\340\351\353, \352\356\362\356\360\373\351 "
          "\350\343\360\340 \354\356\346\345\362 \357\360\356\367\345\361\362\374",
          "not a readable ordinary file"};
}

}  // namespace

void start_demonstration() {
  int32_t rain = 0;
  uint32_t header = 0;
  std::string refusal;
  const int mode = recording_file_mode("demo.tr", rain, header, refusal);
  if (mode < 0) {
    // Told as a damaged recording is: in warn.log and in a notice over the main menu, which stays.
    const Unreadable why = unreadable_recording("demo.tr");
    warn_log_line((std::string("\"demo.tr\" is not replayed: ") + why.english + " (" + why.evidence + ")").c_str());
    tell_recording_refused("demo.tr", is_english() ? why.english : why.russian);
    return;
  }
  if (!mode) {
    tell_recording_refused("demo.tr", refusal);
    return;
  }
  play_recording("demo.tr", mode, rain, true);
}
