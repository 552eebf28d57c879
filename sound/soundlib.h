// The sound library (SoundLib): one output device, a table of sample slots and the channels that
// play them, mixed in software into a ring of output buffers that the library's own sound thread
// refills. Samples are 8-bit unsigned mono at 11025 Hz, 128 being silence.
#pragma once

#include <cstdint>

// Called with a channel's handle when the channel ends (on the sound thread, with the lock held).
using SoundEndCallback = void (*)(int32_t handle);

// Error codes of the device operations.
enum SoundLibError : int {
  soundlib_no_driver = 1,
  soundlib_no_thread = 2,
  soundlib_no_memory = 3,
  soundlib_no_directsound = 4,
  soundlib_no_output = 7,
};

// The playback states.
enum SoundLibState : int {
  soundlib_idle = 1,
  soundlib_closed = 2,
  soundlib_playing = 3,
  soundlib_stopping = 4,
  soundlib_closing = 5,
};

// The device (and its thread).
// Quality -1 keeps the current choice; any other value chooses the software output with that
// quality (1: 8-bit mono only, 2: 8-bit mono or stereo, others: 16-bit stereo too). Probes the
// device unless it was probed with that choice already; returns the probe's code, 0 or 1.
int soundlib_select_backend(int32_t quality);
int soundlib_init(int channelCount, SoundEndCallback callback);
void soundlib_done();
void soundlib_close_device();
int soundlib_start_output();
void soundlib_close_output();
// Stops the output and waits until it has gone idle (the slot table is being released).
void soundlib_waveout_stop();
void soundlib_set_volume(uint8_t volume);
uint8_t soundlib_get_volume();
const char* soundlib_error_text(int code);
void soundlib_lock();
void soundlib_unlock();
int soundlib_state();
// Bytes per frame of the output mode, 0 before a probe succeeded.
int soundlib_block_align();

// Slots and channels.
int soundlib_alloc_slots(int count);
// Makes the slot table at least `count` long, keeping its entries; 0 when that is not possible.
int soundlib_grow_slots(int count);
int soundlib_slot_count();
// 0 for an index outside the table, and for an empty sample (the slot is left empty).
int soundlib_set_slot(int index, const uint8_t* data, uint32_t size);
// Ends the channels that play the slot's data (as soundlib_stop_reading), then empties it.
void soundlib_free_slot(int index);
void soundlib_release_slots();
int soundlib_play(int slot, int32_t handle, uint8_t level1, uint8_t level2, uint16_t priority, uint8_t loop);
// One channel, or every channel for the handle -1.
void soundlib_stop(int32_t handle);
void soundlib_set_levels(int32_t handle, uint8_t level1, uint8_t level2, uint16_t priority);
void soundlib_set_rate(int32_t handle, int32_t factor);
int32_t soundlib_get_rate(int32_t handle);
// Ends every channel that reads any byte of the given memory (it is about to be overwritten or
// freed), each through the end callback so that its owner lets go of it.
void soundlib_stop_reading(const uint8_t* data, uint32_t size);

// Holds the sound lock for a scope.
class SoundLock {
 public:
  SoundLock() { soundlib_lock(); }
  ~SoundLock() { soundlib_unlock(); }
  SoundLock(const SoundLock&) = delete;
  SoundLock& operator=(const SoundLock&) = delete;
};
