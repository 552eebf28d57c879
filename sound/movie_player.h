// The movie player: an AVI movie shown in the game window, centred at its own size, that tells
// the main window when it has ended or been paused (the notice reaches vrSysAppl::movie_hook).
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class MoviePlayer;
}
class vrWindow;

// Errors in vrMovie::error.
enum vrMovieError : int32_t { movie_ok = 0, movie_file_failed = 1, movie_device_failed = 2 };

// One movie; the caller owns it. Destroying it closes it.
struct vrMovie {
  vrMovie();
  ~vrMovie();
  vrMovie(const vrMovie&) = delete;
  vrMovie& operator=(const vrMovie&) = delete;

  vrWindow* owner = nullptr;  // whose client area it is centred in
  std::unique_ptr<platform::MoviePlayer> player;
  int32_t placement[4] = {0, 0, 0, 0};  // left, top, right, bottom in the owner's client area
  int32_t playing = 0;
  int32_t open = 0;
  int32_t error = movie_ok;
  bool counted = false;  // this opening is in the open count
};

// Opens the movie file in the owner's client area without playing it; the error field tells the
// outcome (1: the file, 2: no window to show it in). A failed file adds a warn.log line.
vrMovie* movie_open(vrMovie* movie, const char* fileName, vrWindow* owner);
// When open and not playing: plays to `end` (milliseconds, -1 = to the end) and sets playing.
// The end comes back as the notice. Returns the error field.
int32_t movie_play(vrMovie* movie, int32_t end);
// When open and playing: pauses. With a pointer, stores the position there and sends the notice
// with it. Returns the error field.
int32_t movie_pause(vrMovie* movie, int32_t* position);
// Stops and closes the movie.
vrMovie* movie_close(vrMovie* movie);

// Movies opened and not yet closed (those whose device opening succeeded).
int movie_open_count();
