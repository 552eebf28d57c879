// Movie files (.avi): uncompressed 8-bit frames with their palette and 16-bit mono PCM sound,
// interleaved frame by frame, with the chunk index at the end.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/palette.h"

namespace worldgen {

struct Movie {
    int width = 320, height = 240, frames_per_second = 10;
    std::vector<std::vector<uint8_t>> frames;  // palette indices, top row first
    int sample_rate = 22050;
    std::vector<int16_t> sound;  // mono; split evenly over the frames
};

std::vector<uint8_t> movie_file(const Movie& movie, const Palette& palette);

}  // namespace worldgen
