// The movie task.
#include "menus/movie_task.h"

#include "engine/input.h"
#include "engine/sys_appl.h"
#include "menus/game_start.h"
#include "menus/menu_screen.h"
#include "menus/menu_settings.h"

// Plays the intro or one of the reels as a window whose draw call drives it. start only records
// the mode and shows the window; the first draw starts the movie, and later draws watch for its
// end. Movie end, key press and failed start all leave through finish, which picks the next
// screen.
MoviePlayerCalls& movie_player_calls() {
  static MoviePlayerCalls calls;
  return calls;
}

std::string movie_path(int mode, const std::string& movieFolder, const std::string& sourceFolder) {
  static const char* const kFiles[4] = {"\\intro.avi", "\\circuit.avi", "\\truckage.avi", "\\trial.avi"};
  if (mode < 0 || mode > 3) return "";
  return (mode == 0 ? movieFolder : sourceFolder) + kFiles[mode];
}

CarFlc::CarFlc() = default;

void CarFlc::start(int newMode) {
  mode = newMode;
  keyPressed = false;
  show();
}

void CarFlc::draw() {
  if (playing) {
    if (!movie_player_calls().playing || !movie_player_calls().playing()) finish();
    return;
  }
  const std::string path = movie_path(mode, install_word("movie", "."), install_word("SOURCE", "."));
  MoviePlayerCalls& calls = movie_player_calls();
  if (calls.play && calls.play(path.c_str()))
    playing = true;
  else
    finish();
}

void CarFlc::on_message(KBMOQueueEntry& message) {
  if (message.message == kbmo_key_down || message.message == kbmo_sys_key_down) keyPressed = true;
  // The intro ends at any character. A reel needs a key pressed since start as well, so a
  // character left over from choosing it does not end it.
  if (message.message == kbmo_char && (mode == 0 || keyPressed)) finish();
}

void CarFlc::finish() {
  // The player is stopped while playing is still set, as the flag decides whether there is a movie
  // to stop.
  if (playing && movie_player_calls().stop) movie_player_calls().stop();
  playing = false;
  flags &= ~uint32_t(window_visible | window_drawn);
  vrSysAppl* app = sys_appl();
  if (app && app->focusShell == this) app->focusShell = nullptr;
  if (mode > 0) {
    if (MenuScreen* reels = menu_screens().flcMenu) reels->open();
    return;
  }
  start_after_intro();
}
