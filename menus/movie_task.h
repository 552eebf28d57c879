// The front end's movie task: the intro at start and the three reels, played by the movie
// player when one is installed; a movie that cannot be opened ends at once, so the intro goes on
// to the game start and a reel back to the reels screen.
#pragma once

#include <cstdint>
#include <string>

#include "engine/window.h"

// The movie player's seam: opens and plays a file (false when it cannot), tells whether it still
// plays, and stops it.
struct MoviePlayerCalls {
  bool (*play)(const char* path) = nullptr;
  bool (*playing)() = nullptr;
  void (*stop)() = nullptr;
};
MoviePlayerCalls& movie_player_calls();

// The movie file of a mode: 0 the intro under [INSTALL] movie, 1..3 the reels under SOURCE.
std::string movie_path(int mode, const std::string& movieFolder, const std::string& sourceFolder);

class CarFlc : public vrWindow {
 public:
  CarFlc();
  void start(int mode);
  void draw() override;
  void on_message(KBMOQueueEntry& message) override;
  void finish();

  int32_t mode = 0;
  bool playing = false;
  // A reel is started by a key whose character follows it: only a key pressed while the reel
  // plays ends it.
  bool keyPressed = false;
};
