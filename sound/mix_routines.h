// The mixer's sample-format routines: adding a channel's samples into the accumulator, and
// converting the accumulator to and from an output buffer in each output mode.
#pragma once

#include <cstdint>

// How a channel's samples are read: a 16.16 fixed-point position and step (65536 is one sample a frame).
struct SampleRun {
  const uint8_t* data;
  uint64_t position;
  uint32_t step;
};

struct MixRoutines {
  int wordsPerFrame;  // accumulator words per frame (1 mono, 2 stereo)
  int blockAlign;     // output bytes per frame
  // Adds n frames of the run into the accumulator with the two levels (bytes 0..255) and their mean.
  void (*add)(int16_t* accumulator, const SampleRun& run, uint32_t n, int level1, int level2, int mean);
  // Writes `frames` frames of the accumulator into the output buffer.
  void (*convert)(uint8_t* out, const int16_t* accumulator, uint32_t frames, int32_t* errors);
  // Reads `frames` frames of an output buffer back into the accumulator.
  void (*unpack)(int16_t* accumulator, const uint8_t* in, uint32_t frames);
  uint8_t silence;    // the byte a silent buffer is filled with
};

// The routines of output mode 1 (16-bit stereo), 2 (8-bit stereo) or 3 (8-bit mono).
const MixRoutines& mix_routines(int mode);

// One accumulator word plus a scaled sample, clamped to 16 bits.
inline int16_t mix_add(int16_t word, int32_t value) {
  const int32_t sum = int32_t(word) + value;
  return int16_t(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum);
}
