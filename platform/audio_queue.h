// The part of an audio device that both back-ends share: the queue of buffers, reading them as
// they play, the gain and the conversion to 16-bit stereo at the output rate (internal to platform/).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "platform/audio.h"

namespace platform::detail {

class AudioQueue {
 public:
  void open(AudioMode mode, AudioClient& client, Lock& lock);
  // Forgets the queue and the client (under the data lock).
  void close();
  bool is_open() const { return client_.load() != nullptr; }
  bool empty() const { return queue_.empty(); }
  Lock* lock() const { return lock_; }
  AudioClient* client() const { return client_.load(); }

  // The three calls below take the data lock themselves.
  bool write(AudioBuffer* buffer);
  void reset();
  // Writes up to `frames` output frames (two 16-bit words each), with the data lock held by the
  // caller, and returns how many it wrote: it stops early when a buffer has been played through (handed back to the client before it
  // returns) or when nothing is queued.
  int render(int16_t* out, int frames);

  void set_volume(uint32_t volume) { volume_ = volume; }
  uint32_t volume() const { return volume_; }

 private:
  // Reads the library frame at the head buffer's offset.
  void read_frame(int32_t& left, int32_t& right) const;

  AudioMode mode_ = AudioMode::stereo16;
  uint32_t frameBytes_ = 4;
  std::atomic<AudioClient*> client_{nullptr};
  Lock* lock_ = nullptr;
  std::deque<AudioBuffer*> queue_;
  uint32_t offset_ = 0;    // into the head buffer
  bool secondHalf_ = false;  // the head frame's first output frame has been written
  int32_t previous_[2] = {0, 0};
  std::atomic<uint32_t> volume_{0xFFFFFFFFu};
};

// The one output device's queue.
AudioQueue& audio_queue();

// A back-end's own side of the device: opening and closing the output around the queue.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int check() = 0;
  virtual bool open() = 0;
  // Called with the queue still open; it must not wait for the data lock.
  virtual void close() = 0;
  // The output stays open for the streams while the queue closes: once this returns the device
  // no longer touches the queue or its lock (which may go away); attach_queue undoes it.
  virtual void release_queue() {}
  virtual void attach_queue() {}
};
AudioBackend& sdl_audio();
AudioBackend& headless_audio();

// Adds the streams' sound into `out` (saturating), on the device's thread.
void mix_audio_streams(int16_t* out, int frames);

// The headless device plays the time the virtual clock moves on by.
void headless_audio_advance(double ms);

}  // namespace platform::detail
