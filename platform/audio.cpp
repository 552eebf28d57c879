// The audio output operations, on the back-end in use.
#include "platform/audio.h"

#include "platform/audio_queue.h"
#include "platform/backend.h"

namespace platform {
namespace detail {

AudioQueue& audio_queue() {
  static AudioQueue* queue = new AudioQueue;  // outlives the static objects that close it
  return *queue;
}

namespace {
AudioBackend& backend_audio() { return headless() ? headless_audio() : sdl_audio(); }
}  // namespace

}  // namespace detail

int audio_check() { return detail::backend_audio().check(); }

bool audio_open(AudioMode mode, AudioClient& client, Lock& data_lock) {
  detail::AudioQueue& queue = detail::audio_queue();
  if (queue.is_open()) return false;
  queue.open(mode, client, data_lock);
  if (detail::backend_audio().open()) return true;
  queue.close();
  return false;
}

bool audio_write(AudioBuffer* buffer) { return detail::audio_queue().write(buffer); }

void audio_reset() { detail::audio_queue().reset(); }

void audio_close() {
  detail::AudioQueue& queue = detail::audio_queue();
  if (!queue.is_open()) return;
  detail::backend_audio().close();
  queue.close();
}

bool audio_is_open() { return detail::audio_queue().is_open(); }

void audio_set_volume(uint32_t volume) { detail::audio_queue().set_volume(volume); }

uint32_t audio_get_volume() { return detail::audio_queue().volume(); }

}  // namespace platform
