// Movies in the program's window: an AVI file read through the game's files, its pictures shown
// over the game frame at a placement and its sound mixed beside the sound library's, both kept
// to the engine clock (virtual under the headless back-end).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

// The largest picture side a movie may have.
inline constexpr int max_movie_side = 4096;

class MoviePlayer {
 public:
  // Opens an AVI by the game's name; null with `error` saying why (no file, not a movie, no
  // picture, a picture or sound the player cannot take).
  static std::unique_ptr<MoviePlayer> open(const char* name, std::string& error);
  // The same over bytes in memory (no file is read).
  static std::unique_ptr<MoviePlayer> open_memory(const uint8_t* data, size_t size, std::string& error);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  int width() const;
  int height() const;
  bool has_sound() const;
  // The picture's top-left corner in the game frame's pixels; it may hang off the frame.
  void place(int x, int y);
  // Plays from the current position to `end_ms` (-1: to the end of the movie). From now on its
  // picture shows over the game frame until the player is destroyed.
  void play(int64_t end_ms);
  // Stops where it is; the picture stays.
  void pause();
  bool playing() const;
  int64_t position_ms() const;

  // Called on the main thread, from media_tick, when playing ends by itself: the end (or the end
  // position) was reached, or the file could not be decoded further. The player is done with the
  // frame's work when it calls: the callee may destroy it.
  std::function<void(int64_t position_ms)> on_end;

  // The picture shown now, width x height pixels 0x00RRGGBB (black before the first frame).
  const std::vector<uint32_t>& picture() const;
  // Decodes up to the given position at once (no clock): for the fuzz target and tools.
  void decode_until(int64_t position_ms);

  struct Impl;

 private:
  explicit MoviePlayer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Advances every playing movie to the engine clock: decodes what is due, queues the sound ahead
// and reports ends. deliver_posted_events (platform/posted.h) calls it on each pass of the loop.
void media_tick();

namespace detail {
// A movie picture that shows now: width x height pixels 0x00RRGGBB, top row first, its top-left
// corner at (x, y) in the game frame's pixels.
struct ShownMovie {
  const uint32_t* pixels;
  int width, height, x, y;
};
bool movies_showing();
// The shown pictures in the order they go over the frame.
std::vector<ShownMovie> shown_movies();
// Draws the shown movie pictures over a frame of 0x00RRGGBB pixels.
void compose_movies(uint32_t* frame, int width, int height);
}  // namespace detail

}  // namespace platform
