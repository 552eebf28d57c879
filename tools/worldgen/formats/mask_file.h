// Mask files (.msk): a picture's covered pixels as palette indices, run-length coded, the rest
// transparent.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/formats/picture.h"

namespace worldgen {

// "MASK", width, height, the palette's 256 colours, then each row as runs: a control byte with
// bit 7 set skips that many transparent pixels; clear, that many palette indices follow. A kept
// mask ("MSKR") holds values rather than colours: the game never recodes it for the screen.
std::vector<uint8_t> mask_file(const Picture& picture, const std::vector<bool>& covered, const Palette& palette,
                               bool kept = false);

}  // namespace worldgen
