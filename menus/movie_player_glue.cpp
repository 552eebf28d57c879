// The movie task's player over movie_open/movie_play/movie_close.
#include "menus/movie_player_glue.h"

#include <new>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/sys_appl.h"
#include "menus/menu_screen.h"
#include "menus/movie_task.h"
#include "sound/movie_player.h"

namespace {

// Connects the movie task to the sound library's movie calls and owns the one open movie. g_movie
// is set only once a movie has opened and started, so the other functions take null to mean that
// nothing plays.
vrMovie* g_movie = nullptr;

void close_movie() {
  if (!g_movie) return;
  movie_close(g_movie);
  delete g_movie;
  g_movie = nullptr;
}

bool play_movie(const char* path) {
  close_movie();
  auto* movie = new (std::nothrow) vrMovie;
  CheckMemory(movie);
  vrSysAppl* app = sys_appl();
  movie_open(movie, path, app ? app->rootWindow : nullptr);
  if (movie->error == movie_ok) movie_play(movie, -1);
  // Catches a failure of either call, since playing is tried only after a good open.
  if (movie->error != movie_ok) {
    movie_close(movie);
    delete movie;
    return false;
  }
  g_movie = movie;
  return true;
}

bool movie_playing() { return g_movie && g_movie->playing; }

}  // namespace

void install_movie_player() {
  MoviePlayerCalls& calls = movie_player_calls();
  calls.play = play_movie;
  calls.playing = movie_playing;
  calls.stop = close_movie;
}

void movie_task_notice() {
  CarFlc* task = menu_screens().carFlc;
  if (task && task->playing && !movie_playing()) task->finish();
}
