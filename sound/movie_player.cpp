// The movie player over the platform's movie playback; notices go through the event pump.
#include "sound/movie_player.h"

#include <string>

#include "engine/diagnostics.h"
#include "engine/window.h"
#include "platform/movie.h"
#include "platform/posted.h"
#include "platform/window.h"

namespace {

int openCount = 0;

// The notice reaches the main window from the message loop, after the player is done with the
// movie: the owner may close and delete it there.
void send_notice(int64_t position) {
  platform::Event e;
  e.type = platform::EventType::movie;
  e.x = int(position);
  platform::post_event(e);
}

}  // namespace

vrMovie::vrMovie() = default;
vrMovie::~vrMovie() { movie_close(this); }

int movie_open_count() { return openCount; }

vrMovie* movie_open(vrMovie* movie, const char* fileName, vrWindow* owner) {
  movie->playing = movie->open = 0;
  movie->error = movie_ok;
  movie->owner = owner;
  // The device is the platform's window: without one no movie shows.
  if (!platform::window_exists()) {
    movie->error = movie_device_failed;
    return movie;
  }
  ++openCount;
  movie->counted = true;
  std::string why;
  movie->player = platform::MoviePlayer::open(fileName, why);
  if (!movie->player) {
    movie->error = movie_file_failed;
    warn_log(("movie " + std::string(fileName ? fileName : "") + ": " + why).c_str(), 1);
    return movie;
  }
  movie->open = 1;
  const int w = movie->player->width(), h = movie->player->height();
  const int cw = owner ? owner->width() : 0, ch = owner ? owner->height() : 0;
  const int x = cw / 2 - w / 2, y = ch / 2 - h / 2;
  movie->placement[0] = x;
  movie->placement[1] = y;
  movie->placement[2] = x + w;
  movie->placement[3] = y + h;
  movie->player->place(x, y);
  movie->player->on_end = [movie](int64_t position) {
    movie->playing = 0;
    send_notice(position);
  };
  return movie;
}

int32_t movie_play(vrMovie* movie, int32_t end) {
  if (movie->open && !movie->playing) {
    movie->player->play(end < 0 ? -1 : end);
    movie->playing = 1;
  }
  return movie->error;
}

int32_t movie_pause(vrMovie* movie, int32_t* position) {
  if (movie->open && movie->playing) {
    movie->player->pause();
    movie->playing = 0;
    if (position) {
      *position = int32_t(movie->player->position_ms());
      send_notice(*position);
    }
  }
  return movie->error;
}

vrMovie* movie_close(vrMovie* movie) {
  if (movie->open) {
    if (movie->playing) movie_pause(movie, nullptr);
    movie->player.reset();
    movie->playing = movie->open = 0;
  }
  movie->player.reset();
  // Only openings that were counted are given back.
  if (movie->counted) {
    --openCount;
    movie->counted = false;
  }
  return movie;
}
