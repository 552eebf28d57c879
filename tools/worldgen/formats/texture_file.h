// Texture files (.txr): TGA images with the chunk list that carries mip levels and the 16-bit
// pixel format.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/formats/picture.h"

namespace worldgen {

// Colour-mapped 8-bit texture with the common palette as its colour map, rows top first. A square
// power-of-two picture also carries its mip levels in an "LVMP" chunk.
// Only palette entries up to `last` are used.
std::vector<uint8_t> texture_file_8bit(const Picture& picture, const Palette& palette, bool dither = true,
                                       int last = 255);
// Colour-mapped texture from ready palette indices (fonts and other pictures drawn in indices).
std::vector<uint8_t> texture_file_indices(int width, int height, const std::vector<uint8_t>& indices,
                                          const Palette& palette);
// True-colour 16-bit texture (555, declared by a "PFRM" chunk), rows top first.
std::vector<uint8_t> texture_file_16bit(const Picture& picture);

}  // namespace worldgen
