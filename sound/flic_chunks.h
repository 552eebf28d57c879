// The FLIC sub-chunk decoders: each writes into an 8-bit picture, clipped to its size.
#pragma once

#include <cstdint>

#include "sound/flic_reader.h"

struct ibPalette;

// Sub-chunk types the player reads.
enum FlicChunk : uint16_t {
  flic_colour_256 = 4,
  flic_delta_flc = 7,
  flic_colour_64 = 11,
  flic_delta_fli = 12,
  flic_black = 13,
  flic_byte_run = 15,
  flic_copy = 16,
  flic_stamp = 18,
};

// The picture a chunk draws into, and the animation's own size from its header (what the codes
// count in). `end` is the file offset where the chunk ends: no decoder reads on past it.
struct FlicTarget {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  int fileWidth = 0, fileHeight = 0;
  uint32_t end = 0;
};

// Decodes one sub-chunk's body (the reader stands after its 6-byte head). Returns false when the
// data is malformed (a delta word the format does not have). A palette chunk sets `paletteChanged`.
bool decode_flic_chunk(uint16_t type, FlicReader& in, const FlicTarget& target, ibPalette& palette,
                       bool& paletteChanged);
