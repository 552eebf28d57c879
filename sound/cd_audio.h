// CD audio: music from an audio CD in a drive or a disc image, played a range at a time, looping
// or handing over to a completion callback that starts the next track. Positions are TMSF:
// track in the low byte, then minute, second and frame, so a plain track number is its start.
#pragma once

#include <cstdint>

using CdCallback = void (*)(int, int);

// Nothing to register on this platform; returns 0.
int cd_init(void* instance);
// Opens the CD: the drive text (a letter and a colon names the default drive; one trailing
// backslash is dropped) unless HAULWAY_CDROM names a device or a .cue image. 0, or 1 when there
// is no drive, disc or audio track (the game then stays silent).
int cd_open(CdCallback callback, const char* drive);
// When open and not playing: plays from .. to (TMSF) with flags bit 0 = loop. 0; 2 when the range
// lies outside the disc or does not end after it starts. 0, doing nothing, when closed or playing.
int cd_play(uint32_t from, uint32_t to, uint32_t flags);
int cd_stop();
int cd_close();
int cd_release();
// Sets the CD volume control (0..65535) to level x its range, applied as the music's gain.
int cd_set_volume(double level);

// State, for the menus and the tests.
struct CdState {
  bool open = false, playing = false, loop = false;
  uint32_t from = 0, to = 0, flags = 0;
  char drive[32] = {};
  uint32_t volume = 65535;  // the control's value
};
const CdState& cd_state();
