// The race's CD music over the CD layer: the route's row of five tracks, played one at a time.
#include "menus/cd_music.h"

#include <string>

#include "menus/menu_settings.h"
#include "race/game_settings.h"
#include "sound/cd_audio.h"

namespace {

// Five tracks per route, in the order they play after the first.
constexpr int kTracks[5][5] = {
    {3, 4, 5, 6, 2},  // 401 trial
    {2, 3, 4, 5, 6},  // 402 circuit
    {4, 5, 6, 2, 3},  // 403 night city
    {5, 6, 5, 3, 4},  // 404
    {6, 2, 3, 4, 5},  // 405
};

struct Music {
  bool inUse = false;
  int32_t raceMode = 0;
  int32_t counter = 0;
};
Music g_music;

void play_track(int track) { cd_play(uint32_t(track), uint32_t(track + 1), 0); }

// A track has ended: the next one of the route's row.
void next_track(int, int) {
  if (const int track = cd_music_track(g_music.raceMode, g_music.counter)) play_track(track);
}

}  // namespace

int cd_music_track(int32_t raceMode, int32_t& counter) {
  if (raceMode < race_trial || raceMode > race_mountain) return 0;
  const int track = kTracks[raceMode - race_trial][((counter % 5) + 5) % 5];
  counter = (counter + 1) % 5;
  return track;
}

void cd_music_start_up() {
  g_music.inUse = install_word("mode", "minimal") != "minimal";
  if (g_music.inUse) cd_init(nullptr);
}

bool cd_music_in_use() { return g_music.inUse; }

void cd_music_race_start(int32_t raceMode) {
  if (!g_music.inUse || raceMode < race_trial || raceMode > race_mountain) return;
  // The drive is the first two characters of the disc's folder: its letter and colon.
  const std::string drive = install_word("SOURCE", "e:").substr(0, 2);
  if (cd_open(next_track, drive.c_str()) != 0) return;
  g_music.raceMode = raceMode;
  g_music.counter = 0;
  const int first = cd_music_track(raceMode, g_music.counter);
  if (cd_play(uint32_t(first), uint32_t(first + 1), 0) != 0) return;
  const GameSettings& s = game_settings();
  cd_set_volume(double(s.sfxvol) * double(s.midivol) / 10000.0);
}

void cd_music_set_level(float level) {
  if (g_music.inUse && cd_state().open) cd_set_volume(level);
}

void cd_music_close() {
  if (g_music.inUse) cd_close();
}

void cd_music_shut_down() {
  if (!g_music.inUse) return;
  cd_close();
  cd_release();
  g_music.inUse = false;
}
