// The town's in-scene menu and the moves into and out of the town.
#include "menus/town_menu.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/diagnostics.h"
#include "engine/sys_appl.h"
#include "engine/widgets/dialog.h"
#include "menus/cd_music.h"
#include "menus/game_display.h"
#include "menus/game_start.h"
#include "menus/loading_pictures.h"
#include "menus/main_menu.h"
#include "menus/net_menus.h"
#include "menus/race_menu.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "menus/replay_start.h"
#include "platform/file.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/race_hooks.h"
#include "race/net/race_records.h"
#include "race/race_scene.h"
#include "race/scene_apps.h"
#include "sound/sound_interface.h"

namespace {


void master_level(int percent) { sound_set_master_level(float(std::clamp(percent, 0, 100)) / 100.0f); }

MenuAppl* town_scene() {
  __CarvSysAppl* app = game_application();
  return app ? app->menuScene : nullptr;
}

// The town's scene: "menu3d\menu3d.b3d" for the 8-bit software renderer, else "menu3d2.b3d".
void load_menu_scene(MenuAppl* town) {
  const char* file = (game_settings().video & 0xF) == 1 ? "menu3d.b3d" : "menu3d2.b3d";
  const std::string path = std::string("menu3d\\") + file;
  if (!platform::file_exists(path.c_str()))
    FatalErrorf("The town's scene file \"%s\" is not found: the game runs in the folder of its world", path.c_str());
  town->load_scene("menu3d\\", file, 0);
}

// The town shown over its loaded scene, its set-up run (the restart makes its truck). The loading
// picture that the caller installed runs while the scene loads.
void show_town(__CarvSysAppl* app, MenuAppl* town) {
  const bool device = drawing_with_device();
  if (device) enter_game_display(1);
  load_menu_scene(town);
  end_loading_picture();
  if (!device) enter_game_display(1);
  app->focusShell = app->currentApp = town;
  town->flags |= window_visible | window_drawn;
  town->create_viewer();
  if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  master_level(game_settings().sfxvol);
}

// The town taken down: its menu hidden, its tasks stopped, its scene unloaded.
void leave_town(MenuAppl* town) {
  // A screen opened from its menu draws with the town's pictures: it goes with them (the truck
  // rolls on under it, into a gate).
  close_race_screens();
  hide_window(town->sceneMenu.menuShell);
  town->stop();
  town->unload_scene();
  hide_window(town);
}

// The last race's recording, played from the town. Without a readable recording the town stays.
// The town goes before the replay's scene loads: unloading a scene empties the name registry, and
// the replay's world parts call models by the names its scene registered. A recording that then
// does not start brings the town back.
void replay_last_race(MenuAppl* town) {
  int32_t rain = 0;
  uint32_t header = 0;
  std::string refusal;
  const int mode = recording_file_mode("tr.tr", rain, header, refusal);
  if (mode < 0) {
    // The town stays, as without a recording it must; the player is told why REPLAY did nothing.
    message_box(is_english() ? "There is no race to replay. Switch RECORD on in this menu before a race: it "
                               "records the next race only."
                             : "\315\345\362 \347\340\357\350\361\350 \343\356\355\352\350. \302\352\353\376\367\350\362\345 RECORD \342 "
                               "\375\362\356\354 \354\345\355\376 \357\345\360\345\344 \343\356\355\352\356\351: \347\340\357\350\361\374 "
                               "\350\344\270\362 \356\344\355\363 \343\356\355\352\363.");
    return;
  }
  if (!mode) {
    tell_recording_refused("tr.tr", refusal);
    return;
  }
  leave_town(town);
  if (!play_recording("tr.tr", mode, rain, false)) {
    // A refusal is told while the town is away, placed in the window as it then stood; once the
    // town is back it is told again over it, inside the town's picture (a chase view letterboxed
    // between bars), keeping the focus and leading back to the town.
    vrSysAppl* app = sys_appl();
    auto* notice = app ? dynamic_cast<vrMBShell*>(app->focusShell) : nullptr;
    std::string text;
    if (notice) {
      for (size_t i = 0; i < notice->allLines.size(); ++i) text += (i ? "\n" : "") + notice->allLines[i];
      notice->previousShell = nullptr;  // the town comes back by itself
      notice->on_event(0x1B);
    }
    replay_to_menu_scene();
    if (notice) message_box(text.c_str());
  }
}

}  // namespace

void open_town_menu(MenuAppl* town) {
  const SceneMenuEntry entries[] = {
      {"vrec", "RECORD", town_menu_record_on, game_settings().recording ? 2 : 1},
      {"effect_", "EFFECTS", town_menu_effects},
      {"audio_", "AUDIO", town_menu_audio},
      {"contrl_", "CONTROLS", town_menu_controls},
      {"replay_", "REPLAY", town_menu_replay},
      {"restar_", "RESTART", town_menu_restart},
      {"main_", "MAIN MENU", town_menu_main},
      // A network town cannot be restarted (the others share it): an overturned truck is put back
      // on the road as in a race.
      {"recov_", "RECOVER TRUCK", town_menu_recover},
  };
  const int count = int(std::size(entries)) - (game_settings().gameKind == game_single ? 1 : 0);
  build_scene_menu(town, entries, count);
}

int town_menu_command(MenuAppl* town, int code) {
  GameSettings& s = game_settings();
  switch (code) {
    case town_menu_effects:
    case town_menu_audio:
    case town_menu_controls:
      hide_window(town->sceneMenu.menuShell);
      open_race_screen(code, town);
      return 1;
    case town_menu_record_on:
    case town_menu_record_off:
      s.recording = code == town_menu_record_on ? 1 : 0;
      return 1;
    case town_menu_replay:
      close_scene_menu(town);
      replay_last_race(town);
      return 1;
    case town_menu_restart:
      close_scene_menu(town);
      if (s.gameKind == game_single) town->restartRequest = 1;
      return 1;
    case town_menu_main:
      menu_scene_to_main_menu();
      return 1;
    case town_menu_recover:
      recover_truck(town);
      return 1;
    case town_menu_escape:
      close_scene_menu(town);
      return 1;
    default:
      return 0;
  }
}

void start_game() {
  if (game_settings().gameKind != game_single) start_network_game();
  else enter_menu_scene();
}

void enter_menu_scene() {
  __CarvSysAppl* app = game_application();
  MenuAppl* town = town_scene();
  if (!app || !town) return;
  install_menu_loading(town);
  show_town(app, town);
  // The town's effects, audio and controls screens are the race's, made once its scene is in:
  // their pictures (the pause, the buttons) come with it.
  create_game_menus();
}

void replay_to_menu_scene() {
  __CarvSysAppl* app = game_application();
  MenuAppl* town = town_scene();
  // Without a game (nothing to drive) the way back is the main menu.
  if (!app || !town || !current_game()) {
    end_loading_picture();
    leave_game_display();
    if (MainMenu* menu = menu_screens().mainMenu) menu->open();
    return;
  }
  install_race_loading(town);
  show_town(app, town);
  create_game_menus();
}

void race_to_menu_scene() {
  __CarvSysAppl* app = game_application();
  _ViewAppl* race = app ? app->raceScene : nullptr;
  master_level(0);
  cd_music_close();
  GameSettings& s = game_settings();
  s.recording = 0;
  if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  // A screen opened from the race's menu draws with the race's pictures: it goes with them (a
  // network race's end or the depot reached while it is open).
  close_race_screens();
  begin_loading_picture();
  if (race) {
    hide_window(race->sceneMenu.menuShell);
    race->history_close();
    race->stop();
    race->unload_scene();
    hide_window(race);
  }
  if (game_settings().gameKind == game_server) send_race_over_to_unfinished();
  replay_to_menu_scene();
}

void menu_scene_to_main_menu() {
  master_level(0);
  if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  if (MenuAppl* town = town_scene()) leave_town(town);
  if (MainMenu* menu = menu_screens().mainMenu) menu->open();
  leave_network_game();
  leave_game_display();
}

void town_to_race() {
  MenuAppl* town = town_scene();
  if (!town) return;
  leave_town(town);
  start_race();
  send_truck_choice();
}
