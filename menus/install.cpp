// The front end's hooks into the game application and the race scene.
#include "menus/install.h"

#include "engine/sys_appl.h"
#include "menus/cd_music.h"
#include "menus/choice_screens.h"
#include "menus/driver_names.h"
#include "menus/exit_menu.h"
#include "menus/game_display.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/movie_player_glue.h"
#include "menus/movie_task.h"
#include "menus/net_menus.h"
#include "menus/new_game_menu.h"
#include "menus/options_menu.h"
#include "menus/player_menu.h"
#include "menus/race_menu.h"
#include "menus/reels_menu.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "menus/town_menu.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "race/front_end.h"
#include "race/game_appl.h"

void build_front_end() {
  // The screens are laid out for 640x480, whatever size the game was configured to start at.
  if (vrSysAppl* app = sys_appl()) enter_menu_display(app->displayFlags);
  // A switch made a new window surface without the start's palette, in which the device finds the
  // colours of its fills and text: the entries, lists and texts of the screens were not drawn.
  if (__CarvSysAppl* game = game_application()) game->show_loading_palette();
  load_menu_fonts();
  init_current_driver_name();
  MenuScreens& s = menu_screens();
  s.mainMenu = add_screen(new MainMenu());
  s.hardMenu = add_screen(new HardMenu());
  s.chtMenu = add_screen(new ChtMenu());
  s.chcMenu = add_screen(new ChcMenu());
  s.helpMenu = add_screen(new HelpMenu());
  s.helpFileMenu = add_screen(new HelpFileMenu());
  s.flcMenu = add_screen(new FlcMenu());
  s.exitMenu = add_screen(new ExitMenu());
  s.servMenu = add_screen(new ServMenu());
  s.clntMenu = add_screen(new ClntMenu());
  s.netMenu = add_screen(new NetMenu());
  s.playerMenu = add_screen(new PlayerMenu());
  s.finishMenu = add_screen(new FinishMenu());
  s.ldMenu[0] = add_screen(new LdMenu(0));
  s.ldMenu[1] = add_screen(new LdMenu(1));
  s.messMenu = add_screen(new MessMenu());
  cd_music_start_up();
  s.carFlc = new CarFlc();
  add_screen_window(s.carFlc);
  s.carFlc->start(0);
}

void install_menus() {
  FrontEndHooks& hooks = front_end_hooks();
  hooks.build = build_front_end;
  hooks.open_race_menu = open_race_menu;
  hooks.race_menu_command = race_menu_command;
  hooks.race_quit = race_to_menu_scene;
  hooks.race_save = [](int mode) { open_save_screen(mode, true, false); };
  hooks.race_over = show_race_over;
  hooks.movie_end = movie_task_notice;
  install_movie_player();
  set_recording_player(play_recording_with_panel);
  hooks.open_town_menu = open_town_menu;
  hooks.town_menu_command = town_menu_command;
  hooks.town_race = town_to_race;
  hooks.enter_town = enter_menu_scene;
  hooks.race_over_to_main = race_over_to_main_menu;
  hooks.town_over_to_main = town_over_to_main_menu;
  hooks.server_gone = server_gone_to_main_menu;
  set_replay_return(replay_to_menu_scene);
}
