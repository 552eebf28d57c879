// Sound that plays beside the sound library's output (a movie's sound, CD music): streams of
// 16-bit stereo frames at the output rate that the audio device mixes into what it plays.
#pragma once

#include <cstdint>

namespace platform {

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Writes up to `frames` frames (two 16-bit words each) and returns how many; the rest of the
  // time is silence. Called on the device's thread (headless: the one that moves the clock).
  virtual int pull(int16_t* out, int frames) = 0;
};

// Starts mixing the stream, opening the device when the library has not; false when no device
// can be opened.
bool add_audio_stream(AudioStream* stream);
// Stops mixing it; once this returns the device no longer reads it.
void remove_audio_stream(AudioStream* stream);

}  // namespace platform
