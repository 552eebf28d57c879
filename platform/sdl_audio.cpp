// The SDL audio device: SDL's audio thread pulls the queued buffers at 22050 Hz, 16-bit stereo.
#include <atomic>
#include <string>
#include <thread>

#include "platform/audio_queue.h"
#include "platform/sdl_library.h"

namespace platform::detail {
namespace {

class SdlAudio final : public AudioBackend {
 public:
  int check() override {
    std::string error;
    if (!load_sdl(error)) return 1;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
    return SDL_GetCurrentAudioDriver() ? 0 : 1;
  }

  bool open() override {
    if (check() != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = audio_output_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlAudio::pull;
    want.userdata = this;
    closing_ = false;
    skipQueue_ = false;
    // SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void release_queue() override {
    skipQueue_ = true;
    // A pull already under way finishes first (its wait for the data lock gives up at once).
    if (device_ != 0) {
      SDL_LockAudioDevice(device_);
      SDL_UnlockAudioDevice(device_);
    }
  }

  void attach_queue() override { skipQueue_ = false; }

  void close() override {
    if (device_ == 0) return;
    // The closing thread may hold the data lock (the sound thread closes the output that way):
    // the pull gives up waiting for it, so that SDL can end its audio thread.
    closing_ = true;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

 private:
  static void pull(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlAudio*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int frames = length / 4;
    int done = 0;
    AudioQueue& queue = audio_queue();
    // Only the streams play while the library's output is closed.
    Lock* lock = self->skipQueue_ || !queue.is_open() ? nullptr : queue.lock();
    bool locked = false;
    while (lock && !(locked = lock->try_lock())) {
      if (self->closing_ || self->skipQueue_) break;
      std::this_thread::yield();
    }
    if (locked) {
      while (!self->closing_ && done < frames && queue.is_open() && !queue.empty())
        done += queue.render(out + 2 * done, frames - done);
      lock->unlock();
    }
    for (int i = 2 * done; i < 2 * frames; ++i) out[i] = 0;
    if (!self->closing_) mix_audio_streams(out, frames);
  }

  SDL_AudioDeviceID device_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<bool> skipQueue_{false};
};

}  // namespace

AudioBackend& sdl_audio() {
  static SdlAudio* audio = new SdlAudio;
  return *audio;
}

}  // namespace platform::detail
