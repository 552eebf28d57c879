// FLIC animations (.fli, .flc): 8-bit frames, the first run-length coded with its palette, each
// later one as the cheapest chunk that turns the previous picture into it.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/palette.h"

namespace worldgen {

enum class FlicKind {
    kFli,  // 0xAF11: 6-bit palette chunks, byte-oriented line deltas, speed in 1/70 s
    kFlc,  // 0xAF12: 8-bit palette chunks, word-oriented line deltas, a postage stamp, speed in ms
};

// Chunk types of a frame.
namespace flic {
inline constexpr uint16_t kColour256 = 4, kDeltaFlc = 7, kColour64 = 11, kDeltaFli = 12, kBlack = 13,
                          kByteRun = 15, kCopy = 16, kStamp = 18, kFrame = 0xF1FA;
}

// One picture of a film: width x height palette indices, top row first.
using FlicFrame = std::vector<uint8_t>;

// `frames` hold width x height palette indices each, top row first; width must be even. A frame
// equal to the one before is an empty frame, an all-black one a black chunk, and the frame after
// a black one is stored uncompressed; the rest are line deltas.
std::vector<uint8_t> flic_file(FlicKind kind, int width, int height, int frame_ms, const Palette& palette,
                               const std::vector<FlicFrame>& frames);

}  // namespace worldgen
