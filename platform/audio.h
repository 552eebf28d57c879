// Audio output: a device that plays queued buffers in order and hands each back once played, the
// way the sound library's software back-end expects of a wave-output device.
#pragma once

#include <cstdint>

#include "platform/thread.h"

namespace platform {

// The library's output formats, all at 11025 frames a second.
enum class AudioMode { stereo16 = 1, stereo8 = 2, mono8 = 3 };

constexpr int audio_library_rate = 11025;
// What the device plays (and the headless device records): 16-bit stereo at twice the library's rate.
constexpr int audio_output_rate = 22050;

// A block handed to the device. Its bytes are read as they play, under the data lock, so that the
// caller may still mix into a buffer that is queued.
struct AudioBuffer {
  uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes to play
};

// Whom the device reports to.
class AudioClient {
 public:
  virtual ~AudioClient() = default;
  // A buffer has been played, or handed back by a reset; called in the order the buffers were
  // queued, with the data lock held, from the device's own thread (the headless device: the thread
  // that moves the virtual clock; a reset: the caller's).
  virtual void buffer_done(AudioBuffer* buffer) = 0;
  // The headless device calls this, without the data lock, after handing a buffer back: it returns
  // once the client has dealt with it, so that a run mixes the same bytes every time.
  virtual void settle() {}
};

// 0 when the platform has an output device (the headless one always has), 1 when it has none.
int audio_check();
// Opens the output for the mode; `data_lock` is held while a queued buffer is read. false when
// the output cannot be opened.
bool audio_open(AudioMode mode, AudioClient& client, Lock& data_lock);
// Queues a buffer; false when the output is not open.
bool audio_write(AudioBuffer* buffer);
// Stops playing and hands back every queued buffer at once.
void audio_reset();
// Closes the output; queued buffers are dropped without being handed back.
void audio_close();
bool audio_is_open();

// The device volume word: 16 bits a side, left in the low half, applied as the output's gain. It
// is kept while the output is closed; 0xFFFFFFFF at start.
void audio_set_volume(uint32_t volume);
uint32_t audio_get_volume();

}  // namespace platform
