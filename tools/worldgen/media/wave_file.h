// Wave files (.wav): a 44-byte RIFF header and unsigned 8-bit mono samples at the mixer's rate.
#pragma once
#include <cstdint>
#include <vector>

namespace worldgen {

// The sound library mixes every channel at this rate, in 8-bit samples.
inline constexpr int kSampleRate = 11025;

// Samples in -1..1, clipped, as an 8-bit mono wave file.
std::vector<uint8_t> wave_file(const std::vector<float>& samples);

}  // namespace worldgen
