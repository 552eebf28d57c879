// The road into a race and back to the main menu.
#include "menus/race_start.h"

#include <algorithm>
#include <new>
#include <string>

#include "display/surface.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/sys_appl.h"
#include "menus/cd_music.h"
#include "menus/driver_names.h"
#include "menus/game_display.h"
#include "menus/loading_pictures.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "menus/net_menus.h"
#include "menus/race_screens.h"
#include "platform/file.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/race_hooks.h"
#include "race/cockpit/overlay.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "race/replay_scene.h"
#include "scene/module.h"
#include "sound/sound_interface.h"

namespace {

constexpr RouteFiles kRoutes[5] = {
    {"trial\\", "trial.b3d", "trial2.b3d", "\317\316\313\310\303\316\315"},           // ПОЛИГОН
    {"circuit\\", "circ.b3d", "circ2.b3d", "\312\316\313\334\326\316"},               // КОЛЬЦО
    {"night\\", "night.b3d", "night2.b3d", "\317\316\320\322\316\302\333\311"},       // ПОРТОВЫЙ
    {"count\\", "count.b3d", "count2.b3d", "\317\320\316\321\313\305\312\316\313"},   // ПРОСЕЛОК
    {"mount\\", "mount.b3d", "mount2.b3d", "\302\305\320\325\316\302\334\305"},       // ВЕРХОВЬЕ
};


void set_master_level(int percent) { sound_set_master_level(float(std::clamp(percent, 0, 100)) / 100.0f); }

}  // namespace

const RouteFiles* route_files(int32_t raceMode) {
  if (raceMode < race_trial || raceMode > race_mountain) return nullptr;
  return &kRoutes[raceMode - race_trial];
}

void load_route(vrSceneAppl* scene, int32_t raceMode) {
  const RouteFiles* route = route_files(raceMode);
  if (!scene || !route) return;
  GameSettings& s = game_settings();
  if (s.gameKind == game_single) {
    s.computerRacers = std::clamp(s.aicar, 0, kCareerSlots - 1);
    s.playerSlot = std::max(s.computerRacers - 2, 0);
  }
  s.night = raceMode == race_night_city ? 1 : 0;
  if (raceMode == race_trial) {
    s.computerRacers = 0;
    s.playerSlot = 0;
  }
  s.raceMode = raceMode;
  set_route_intensity(scene, raceMode);
  const char* file = (s.video & 0xF) == 1 ? route->scene8 : route->scene;
  const std::string path = std::string(route->folder) + file;
  if (!platform::file_exists(path.c_str())) {
    // The hint names the file: a world whose scene file went missing says which.
    char hint[120], text[320];
    std::snprintf(hint, sizeof hint, " (%s) The game runs in the folder of its world.",
                  printable_name(path.c_str()).c_str());
    std::snprintf(text, sizeof text, game_text(text_route_not_found), route->name, hint);
    FatalError(text);
  }
  scene->load_scene(route->folder, file, 0);
}

void start_race() {
  __CarvSysAppl* app = game_application();
  _ViewAppl* scene = app ? app->raceScene : nullptr;
  if (!scene) return;
  const GameSettings& s = game_settings();
  const bool device = drawing_with_device();
  if (device) enter_game_display(2);
  load_route(scene, s.raceMode);
  // The recording itself is opened as the race is built (its trucks announce themselves into it),
  // into the last race's file: a demonstration played before left its own name in the replay scene.
  if (s.recording) {
    if (app->replayScene) app->replayScene->recording = "tr.tr";
    put_effects_word("lastra", s.hardware ? "on" : "off");
  }
  // The loading picture goes black at once: the race comes up from a black screen.
  fade_screen_to_black(0);
  create_game_menus();
  scene->open_menu();
  app->focusShell = app->currentApp = scene;
  scene->flags |= window_visible | window_drawn;
  scene->create_viewer();
  if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  set_master_level(s.sfxvol);
  if (!device) enter_game_display(2);
  cd_music_race_start(s.raceMode);
}

void quick_race() {
  GameSettings& s = game_settings();
  if (MainMenu* menu = menu_screens().mainMenu) menu->close();
  auto game = std::unique_ptr<CareerGame>(new (std::nothrow) CareerGame("game"));
  CheckMemory(game.get());
  s.gameKind = game_single;
  game->setup_new_game(current_driver_name().c_str());
  game->isNew = 1;
  current_game() = std::move(game);
  s.raceMode = race_circuit;
  s.truckChoice = 0;
  s.weather = 0;
  if (__CarvSysAppl* app = game_application()) install_menu_loading(app->raceScene);
  start_race();
  // The race's starting worth: what a restart gives back and the scale of the money bars.
  CareerGame* started = current_game().get();
  for (int i = 0; started && i < started->playerCount && i < kCareerSlots; ++i) {
    CareerPlayer& p = started->players[i];
    p.reportedMoney = p.money;
    if (i == started->ownIndex && p.vehicle) p.vehicle->damage_values(p.damageValuesCopy);
  }
  if (CareerPlayer* own = own_career_player()) overlay_town().raceStartAssets = own->assets();
}

void race_to_main_menu() {
  __CarvSysAppl* app = game_application();
  _ViewAppl* scene = app ? app->raceScene : nullptr;
  set_master_level(0);
  cd_music_close();
  if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  if (scene) {
    // The recording ends with the race: its end record written and the file put in place, for the
    // town's REPLAY of this session.
    scene->history_close();
    hide_window(scene->sceneMenu.menuShell);
    scene->stop();
    scene->unload_scene();
    hide_window(scene);
  }
  leave_network_game();
  leave_game_display();
  if (MainMenu* menu = menu_screens().mainMenu) menu->open();
}
