// The audio output operations, on the back-end in use.
#include "platform/audio.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/audio_queue.h"
#include "platform/audio_streams.h"
#include "platform/backend.h"

namespace platform {
namespace detail {

// Connects the public audio calls to one shared buffer queue and one back-end, headless or SDL.
// The queue and the added streams share the back-end's output: whichever comes first opens it, and
// it closes when neither is left, with backendOpen recording its state. If the queue closes while
// streams remain, the back-end only lets go of the queue, and the next audio_open attaches it
// again.
AudioQueue& audio_queue() {
  static AudioQueue* queue = new AudioQueue;  // outlives the static objects that close it
  return *queue;
}

namespace {
// headless() is asked on each call, so its answer must stay the same while the output is open, or
// the close would reach the other back-end.
AudioBackend& backend_audio() { return headless() ? headless_audio() : sdl_audio(); }

// The output stays open while the library's queue or any stream uses it.
struct Streams {
  std::mutex lock;  // held while the device mixes them
  // Not owned: a stream must be removed before it is destroyed, because mixing calls its pull.
  std::vector<AudioStream*> list;
  bool backendOpen = false;
};
Streams& streams() {
  static Streams* s = new Streams;  // outlives the static objects that close it
  return *s;
}
}  // namespace

void mix_audio_streams(int16_t* out, int frames) {
  Streams& s = streams();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.list.empty()) return;
  static thread_local std::vector<int16_t> part;
  part.resize(size_t(frames) * 2);
  for (AudioStream* stream : s.list) {
    const int got = std::clamp(stream->pull(part.data(), frames), 0, frames);
    // Adds to what `out` already holds, so the caller must have filled it first. 30000 + 5000
    // stops at 32767 instead of wrapping to a negative sample.
    for (int i = 0; i < 2 * got; ++i) out[i] = int16_t(std::clamp(int32_t(out[i]) + part[size_t(i)], -32768, 32767));
  }
}

}  // namespace detail

int audio_check() { return detail::backend_audio().check(); }

bool audio_open(AudioMode mode, AudioClient& client, Lock& data_lock) {
  detail::AudioQueue& queue = detail::audio_queue();
  if (queue.is_open()) return false;
  // Opened before the back-end, so a device that starts at once finds the client and lock set;
  // undone below if the back-end fails.
  queue.open(mode, client, data_lock);
  detail::Streams& s = detail::streams();
  if (s.backendOpen) {
    detail::backend_audio().attach_queue();
    return true;
  }
  if (detail::backend_audio().open()) {
    s.backendOpen = true;
    return true;
  }
  queue.close();
  return false;
}

bool audio_write(AudioBuffer* buffer) { return detail::audio_queue().write(buffer); }

void audio_reset() { detail::audio_queue().reset(); }

void audio_close() {
  detail::AudioQueue& queue = detail::audio_queue();
  if (!queue.is_open()) return;
  detail::Streams& s = detail::streams();
  bool streaming;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    streaming = !s.list.empty();
  }
  if (!streaming && s.backendOpen) {
    detail::backend_audio().close();
    s.backendOpen = false;
  } else if (s.backendOpen) {
    // Must come before queue.close(): the device has to stop using the queue and the caller's data
    // lock first.
    detail::backend_audio().release_queue();
  }
  queue.close();
}

bool audio_is_open() { return detail::audio_queue().is_open(); }

void audio_set_volume(uint32_t volume) { detail::audio_queue().set_volume(volume); }

uint32_t audio_get_volume() { return detail::audio_queue().volume(); }

bool add_audio_stream(AudioStream* stream) {
  detail::Streams& s = detail::streams();
  if (!s.backendOpen) {
    if (!detail::backend_audio().open()) return false;
    s.backendOpen = true;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  // Adding a stream twice keeps one entry, so it is not mixed twice.
  if (std::find(s.list.begin(), s.list.end(), stream) == s.list.end()) s.list.push_back(stream);
  return true;
}

void remove_audio_stream(AudioStream* stream) {
  detail::Streams& s = detail::streams();
  bool empty;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Mixing holds the same lock, so after this the device is no longer inside the stream's pull.
    s.list.erase(std::remove(s.list.begin(), s.list.end(), stream), s.list.end());
    empty = s.list.empty();
  }
  // Closed without the streams' lock: the device's thread may be waiting for it.
  if (empty && s.backendOpen && !detail::audio_queue().is_open()) {
    detail::backend_audio().close();
    s.backendOpen = false;
  }
}

}  // namespace platform
