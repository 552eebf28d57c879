// The sound library's process-wide state and its channel record, shared by the device half and the
// channel half of the library (internal to sound/).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/thread.h"
#include "sound/mix_routines.h"
#include "sound/soundlib.h"

// One playing sound (the software output's channel). The list runs from the highest priority to
// the lowest; equal priorities keep their start order.
struct TOutBWaveHdr {
  const uint8_t* data = nullptr;  // the slot's data when the channel was made
  uint32_t size = 0;
  int32_t finished = 0;           // a channel that does not loop has run out
  TOutBWaveHdr* next = nullptr;
  TOutBWaveHdr* previous = nullptr;
  int32_t handle = -1;
  uint8_t level1 = 0, level2 = 0;  // level 1 drives the left side
  uint16_t priority = 0;
  int32_t loop = 0;
  uint32_t frequency = 11025;
  uint32_t baseFrequency = 11025;
  // The cursor: a 16.16 fixed-point position in the data, moving frequency / 11025 samples a frame
  // (kept from the rate factor itself, so that factors such as 500 are exact).
  uint64_t position = 0;
  uint32_t step = 65536;
};

// The sound thread's messages.
constexpr uint32_t sound_message_buffer_done = 0x3BD;  // a buffer came back from the device
constexpr uint32_t sound_message_stop = 0x401;

struct SoundLibrary : platform::AudioClient {
  // Device.
  int32_t deviceStatus = -1;  // -1 not probed yet, 0 usable, else the probe's error code
  int32_t quality = -1;
  int32_t outputMode = 0;     // 1 16-bit stereo, 2 8-bit stereo, 3 8-bit mono
  const MixRoutines* routines = nullptr;
  int32_t volumeSupported = 0;
  uint32_t bufferSize = 4096;
  uint32_t mixLength = 4096;
  static constexpr int ringCount = 3;
  uint8_t masterVolume = 240;
  uint8_t savedVolume = 255;
  std::atomic<int> state{soundlib_closed};
  int32_t openCount = 0;
  bool deviceOpen = false;
  SoundEndCallback endCallback = nullptr;
  platform::Lock lock;  // the sound lock (recursive)
  platform::AutoResetEvent stateChanged;

  // The sound thread.
  platform::Thread thread;
  bool threadRunning = false;
  platform::MessageQueue messages;

  // The ring of output buffers.
  platform::AudioBuffer ring[ringCount];
  std::vector<uint8_t> ringMemory;
  int next = 0;
  int queued = 0;
  std::vector<int16_t> accumulator;
  int32_t errors[2] = {0, 0};  // the 8-bit stereo conversion's error per side

  // Slots and channels.
  struct Slot {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
  };
  bool slotsAllocated = false;
  std::vector<Slot> slots;
  TOutBWaveHdr* head = nullptr;
  TOutBWaveHdr* tail = nullptr;
  struct MixEntry {
    TOutBWaveHdr* channel = nullptr;
    uint16_t priority = 0;
  };
  std::vector<MixEntry> mixTable;  // channel count entries, filled anew for every buffer

  // The device's reports.
  void buffer_done(platform::AudioBuffer* buffer) override;
  void settle() override;

  void set_state(int s);
};

SoundLibrary& soundlib();

// The channel half's operations that the device half uses.
// Mixes one buffer of `bytes` bytes; returns the bytes worth playing (0: nothing plays).
uint32_t soundlib_mix(uint8_t* out, uint32_t bytes);
// Every channel goes to the end callback and is deleted (the output went idle or closed).
void soundlib_end_all_channels();
// Every channel is deleted without the callback.
void soundlib_delete_all_channels();
