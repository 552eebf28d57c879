// Sample-format routines of the three output modes.
#include "sound/mix_routines.h"

namespace {

// One accumulator pass of a channel: plain loops, one for each layout and for the plain rate.
template <bool Stereo>
void add_samples(int16_t* acc, const SampleRun& run, uint32_t n, int level1, int level2, int mean) {
  // Positions are 16.16 fixed point, so 65536 moves one whole sample a frame and the fraction
  // never alters the index: a pointer is enough.
  if (run.step == 65536) {
    const uint8_t* p = run.data + (run.position >> 16);
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t s = int32_t(p[i]) - 128;
      if (Stereo) {
        acc[2 * i] = mix_add(acc[2 * i], s * level1);
        acc[2 * i + 1] = mix_add(acc[2 * i + 1], s * level2);
      } else {
        acc[i] = mix_add(acc[i], s * mean);
      }
    }
    return;
  }
  uint64_t position = run.position;
  for (uint32_t i = 0; i < n; ++i, position += run.step) {
    // The fraction is dropped, not interpolated: a step of 32768 from 0 reads samples 0, 0, 1, 1.
    // n must keep position >> 16 inside the run's data.
    const int32_t s = int32_t(run.data[position >> 16]) - 128;
    if (Stereo) {
      acc[2 * i] = mix_add(acc[2 * i], s * level1);
      acc[2 * i + 1] = mix_add(acc[2 * i + 1], s * level2);
    } else {
      acc[i] = mix_add(acc[i], s * mean);
    }
  }
}

// 8-bit output with error feedback. The sum is clamped: a peak that overflowed 16 bits would
// otherwise wrap round to the opposite extreme.
inline uint8_t to_byte(int16_t word, int32_t& error) {
  int32_t u = int32_t(word) + 32768 + error;
  u = u < 0 ? 0 : u > 65535 ? 65535 : u;
  const int32_t high = u >> 8;
  // The low byte less 128 is carried to the next sample, and the lower half is raised by one.
  // Silence thus stays level: word 0 with no error gives u = 32768, error -128 and byte 128; the
  // next gives u = 32640, high 127 raised to 128, and error 0.
  error = (u & 0xFF) - 128;
  return uint8_t(high < 128 ? high + 1 : high);
}

// The error starts afresh at each call; the caller's array is not used.
void convert_mono8(uint8_t* out, const int16_t* acc, uint32_t frames, int32_t*) {
  int32_t error = 0;
  for (uint32_t i = 0; i < frames; ++i) out[i] = to_byte(acc[i], error);
}

// Words alternate between the channels, so i & 1 gives each its own error, left in the caller's
// array for the next call.
void convert_stereo8(uint8_t* out, const int16_t* acc, uint32_t frames, int32_t* errors) {
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = to_byte(acc[i], errors[i & 1]);
}

// Low byte first, whatever the host's byte order.
void convert_stereo16(uint8_t* out, const int16_t* acc, uint32_t frames, int32_t*) {
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    const uint16_t v = uint16_t(acc[i]);
    out[2 * i] = uint8_t(v & 0xFF);
    out[2 * i + 1] = uint8_t(v >> 8);
  }
}

// 128 gives 0, 0 gives -32768 and 255 gives 32512, so the result fits 16 bits.
void unpack8(int16_t* acc, const uint8_t* in, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) acc[i] = int16_t((int32_t(in[i]) - 128) * 256);
}

void unpack_mono8(int16_t* acc, const uint8_t* in, uint32_t frames) { unpack8(acc, in, frames); }
void unpack_stereo8(int16_t* acc, const uint8_t* in, uint32_t frames) { unpack8(acc, in, 2 * frames); }

void unpack_stereo16(int16_t* acc, const uint8_t* in, uint32_t frames) {
  for (uint32_t i = 0; i < 2 * frames; ++i) acc[i] = int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8));
}

const MixRoutines stereo16{2, 4, add_samples<true>, convert_stereo16, unpack_stereo16, 0};
const MixRoutines stereo8{2, 2, add_samples<true>, convert_stereo8, unpack_stereo8, 128};
const MixRoutines mono8{1, 1, add_samples<false>, convert_mono8, unpack_mono8, 128};

}  // namespace

// A mode other than 1 or 2 gets mono8, so there is no failure to handle.
const MixRoutines& mix_routines(int mode) {
  if (mode == 1) return stereo16;
  if (mode == 2) return stereo8;
  return mono8;
}
