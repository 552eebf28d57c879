// The sound library's device half: choosing the output, opening and closing it, the ring of
// buffers and the sound thread that refills it, the playback states, the volume and the texts.
#include <cstring>

#include "sound/soundlib_state.h"

namespace {

// How long the main thread waits for the sound thread to reach a state, in real milliseconds; the
// device hands every buffer back at a reset, so the wait normally ends at once.
constexpr int kStateWaitMs = 2000;

SoundLibrary& library = soundlib();

int probe(int32_t quality) {
  if (platform::audio_check() != 0) return soundlib_no_driver;
  library.volumeSupported = 1;
  // Every format is at 11.025 kHz; the platform takes all three, the quality masks them.
  const bool stereo16 = quality != 1 && quality != 2;
  const bool stereo8 = quality != 1;
  if (stereo16) {
    library.outputMode = 1;
    library.mixLength = library.bufferSize / 2;
  } else if (stereo8) {
    library.outputMode = 2;
    library.mixLength = library.bufferSize;
  } else {
    library.outputMode = 3;
    library.mixLength = library.bufferSize;
  }
  library.routines = &mix_routines(library.outputMode);
  return 0;
}

// Waits until the sound thread has set state a or b; false when it did not within the bound.
bool wait_for_state(int a, int b) {
  for (;;) {
    const int s = library.state.load();
    if (s == a || s == b) return true;
    if (!library.stateChanged.wait(kStateWaitMs)) {
      const int now = library.state.load();
      return now == a || now == b;
    }
  }
}

void free_ring() {
  library.ringMemory.clear();
  library.accumulator.clear();
  for (platform::AudioBuffer& buffer : library.ring) buffer = platform::AudioBuffer{};
}

// Frees the ring, closes the device and sets state 2.
void shut_output() {
  free_ring();
  platform::audio_close();
  library.deviceOpen = false;
  library.set_state(soundlib_closed);
}

void sound_thread_main() {
  for (;;) {
    const platform::MessageQueue::Message m = library.messages.take();
    if (m.id == sound_message_stop) {
      library.messages.handled();
      return;
    }
    {
      SoundLock guard;
      if (m.id == sound_message_buffer_done) {
        switch (library.state.load()) {
          case soundlib_playing: {
            // The buffer that came back is the oldest queued one, ring[next].
            platform::AudioBuffer& buffer = library.ring[library.next];
            buffer.length = soundlib_mix(buffer.data, library.bufferSize);
            if (buffer.length == 0) {
              --library.queued;
              library.set_state(soundlib_stopping);
            } else if (platform::audio_write(&buffer)) {
              library.next = (library.next + 1) % SoundLibrary::ringCount;
            } else {
              --library.queued;
              library.set_state(soundlib_stopping);
              platform::audio_reset();
            }
            break;
          }
          case soundlib_stopping:
            if (--library.queued < 1) {
              soundlib_end_all_channels();
              library.set_state(soundlib_idle);
            }
            break;
          case soundlib_closing:
            if (--library.queued < 1) {
              soundlib_end_all_channels();
              shut_output();
            }
            break;
          default:
            break;
        }
      }
    }
    library.messages.handled();
  }
}

void start_thread() {
  if (library.threadRunning) return;
  library.thread.start(sound_thread_main);
  library.threadRunning = true;
}

// Ends the thread and joins it: its handler never waits for the main thread, so it always ends.
void stop_thread() {
  if (!library.threadRunning) return;
  library.messages.post(sound_message_stop);
  library.thread.join();
  library.threadRunning = false;
  library.messages.clear();
}

}  // namespace

SoundLibrary& soundlib() {
  static SoundLibrary* library = new SoundLibrary;  // the sound thread may outlive static destruction
  return *library;
}

void SoundLibrary::buffer_done(platform::AudioBuffer* buffer) {
  messages.post(sound_message_buffer_done, reinterpret_cast<uintptr_t>(buffer));
}

void SoundLibrary::settle() {
  if (threadRunning) messages.wait_handled(kStateWaitMs);
}

void SoundLibrary::set_state(int s) {
  state.store(s);
  stateChanged.set();
}

int soundlib_select_backend(int32_t quality) {
  // Only the software output is built: every quality selects it, so a probed device keeps its
  // first answer.
  if (library.deviceStatus >= 0) return library.deviceStatus;
  if (quality != -1) library.quality = quality;
  library.deviceStatus = probe(library.quality);
  return library.deviceStatus;
}

int soundlib_init(int channelCount, SoundEndCallback callback) {
  const int selected = soundlib_select_backend(-1);
  if (selected) return selected;
  if (channelCount <= 0) return soundlib_no_memory;
  library.mixTable.assign(size_t(channelCount), SoundLibrary::MixEntry{});
  const int opened = soundlib_start_output();
  if (opened) {
    library.mixTable.clear();
    return opened;
  }
  library.savedVolume = soundlib_get_volume();
  soundlib_set_volume(library.masterVolume);
  library.endCallback = callback;
  return 0;
}

void soundlib_done() {
  soundlib_release_slots();
  library.mixTable.clear();
  if (library.volumeSupported && library.deviceOpen) platform::audio_set_volume(uint32_t(library.savedVolume) * 256 * 0x10001u);
  soundlib_close_output();
}

void soundlib_close_device() {
  if (library.deviceStatus != 0) return;
  soundlib_done();
  stop_thread();
  library.deviceStatus = -1;
}

int soundlib_start_output() {
  if (library.deviceStatus != 0) return library.deviceStatus;
  if (library.openCount != 0) return 0;
  library.set_state(soundlib_closed);
  start_thread();
  if (!platform::audio_open(platform::AudioMode(library.outputMode), library, library.lock)) {
    stop_thread();
    return soundlib_no_driver;
  }
  library.deviceOpen = true;
  library.ringMemory.assign(size_t(SoundLibrary::ringCount) * library.bufferSize, library.routines->silence);
  for (int i = 0; i < SoundLibrary::ringCount; ++i)
    library.ring[i] = platform::AudioBuffer{library.ringMemory.data() + size_t(i) * library.bufferSize, library.bufferSize};
  library.accumulator.assign(library.mixLength, 0);
  library.next = 0;
  library.queued = 0;
  library.errors[0] = library.errors[1] = 0;
  library.openCount = 1;
  library.set_state(soundlib_idle);
  return 0;
}

void soundlib_close_output() {
  if (library.openCount <= 0) return;
  const int s = library.state.load();
  if (library.deviceOpen && s == soundlib_idle) {
    shut_output();
  } else if (library.deviceOpen && (s == soundlib_playing || s == soundlib_stopping)) {
    {
      SoundLock guard;
      library.set_state(soundlib_closing);
      platform::audio_reset();
    }
    if (!wait_for_state(soundlib_closed, soundlib_closed)) {
      // The buffers never came back: close here, under the lock the thread would have held.
      SoundLock guard;
      soundlib_end_all_channels();
      shut_output();
    }
  }
  --library.openCount;
}

void soundlib_waveout_stop() {
  const int s = library.state.load();
  if (s != soundlib_playing && s != soundlib_stopping) return;
  {
    SoundLock guard;
    library.set_state(soundlib_stopping);
    platform::audio_reset();
  }
  // Bounded: the caller then stops every channel itself, under the lock.
  wait_for_state(soundlib_idle, soundlib_closed);
}

void soundlib_set_volume(uint8_t volume) {
  if (library.volumeSupported && library.deviceOpen) platform::audio_set_volume(uint32_t(volume) * 256 * 0x10001u);
  library.masterVolume = volume;
}

uint8_t soundlib_get_volume() {
  if (library.deviceOpen) return uint8_t((platform::audio_get_volume() & 0xFFFF) >> 8);
  return library.masterVolume;
}

const char* soundlib_error_text(int code) {
  switch (code) {
    case 1: return "\t\nSoundLib init error: Sound Driver not present.\n";
    case 2: return "\t\nSoundLib init error: Sound Thread has not been created.\n";
    case 3: return "\t\nSoundLib init error: Not enough memory.\n";
    case 4: return "\t\nSoundLib init error: DirectSound not present.\n";
    case 5: return "\t\nSoundLib init error: Notification - Invalid parameter.\n";
    case 6: return "\t\nSoundLib init error: Notification event has not been created.\n";
    case 7: return "\t\nSoundLib init error: The system may have no sound output available.\n";
    default: return "\t\nSoundLib init error: Unknown error\n";
  }
}

void soundlib_lock() { library.lock.lock(); }
void soundlib_unlock() { library.lock.unlock(); }
int soundlib_state() { return library.state.load(); }
int soundlib_block_align() { return library.routines ? library.routines->blockAlign : 0; }
