// The replay scene's seam: without a player a recording is not played.
#include "menus/replay_start.h"

namespace {
RecordingPlayer g_player = nullptr;
}

void set_recording_player(RecordingPlayer player) { g_player = player; }

bool play_recording(const char* name, int32_t raceMode, int32_t rain, bool demonstration) {
  return g_player && g_player(name, raceMode, rain, demonstration);
}
