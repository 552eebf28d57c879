// The FLIC sub-chunk decoders, after the published encodings, every write clipped to the picture.
#include "sound/flic_chunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/palette.h"

namespace {

// Writes that fall outside the picture are dropped: the picture has the window's size, which
// need not be the file's.
struct Canvas {
  const FlicTarget& t;
  void put(int64_t x, int64_t y, uint8_t v) const {
    // Tested before the index is formed, so a run past the right edge loses its own pixels instead
    // of wrapping into the next row.
    if (x >= 0 && y >= 0 && x < t.width && y < t.height) t.pixels[size_t(y) * size_t(t.width) + size_t(x)] = v;
  }
};

// The chunk's data is used up or broken: every loop stops here, so none runs on stale bytes.
bool exhausted(const FlicReader& in, uint32_t end) { return in.failed() || in.tell() > end; }

// The index carries on from packet to packet, so a skip counts from the entry after the last one
// written: skip 2, count 3 fills entries 2 to 4, and a following skip of 1 starts at 6.
void palette_packets(FlicReader& in, uint32_t end, ibPalette& palette, int shift) {
  const int packets = in.word();
  int index = 0;
  for (int p = 0; p < packets && !exhausted(in, end); ++p) {
    index += in.byte();
    int count = in.byte();
    if (count == 0) count = 256;
    for (int k = 0; k < count; ++k, ++index) {
      uint8_t rgb[3];
      for (uint8_t& c : rgb) c = uint8_t(in.byte() << shift);
      // Tested after the three reads, so an entry that ran over the chunk's end is not stored.
      if (index > 255 || exhausted(in, end)) return;  // the table ends at entry 255
      std::memcpy(palette.colours[index], rgb, 3);
    }
  }
}

// A positive count repeats one byte and a negative one copies literals, the reverse of delta_fli:
// 3 then 9 gives 9 9 9, while 0xFD (-3) takes the next three bytes as they are.
void byte_run(FlicReader& in, const FlicTarget& t) {
  const Canvas c{t};
  for (int y = 0; y < t.fileHeight && !exhausted(in, t.end); ++y) {
    in.byte();  // the row's packet count: the width decides
    for (int x = 0; x < t.fileWidth && !exhausted(in, t.end);) {
      const int n = int8_t(in.byte());
      if (n > 0) {
        const uint8_t v = in.byte();
        for (int k = 0; k < n; ++k) c.put(x++, y, v);
      } else {
        for (int k = 0; k < -n; ++k) c.put(x++, y, in.byte());
      }
    }
  }
}

void copy_rows(FlicReader& in, const FlicTarget& t) {
  const Canvas c{t};
  std::vector<uint8_t> row(size_t(t.fileWidth));
  for (int y = 0; y < t.fileHeight && !exhausted(in, t.end); ++y) {
    // The loop test has just shown that tell() is not past the end, so this cannot wrap; a cut row
    // draws only the bytes left.
    const uint32_t left = t.end - in.tell();
    const uint32_t n = std::min<uint32_t>(uint32_t(t.fileWidth), left);
    in.block(row.data(), n);
    for (uint32_t x = 0; x < n; ++x) c.put(x, y, row[x]);
  }
}

// Skipped lines and pixels keep the previous frame's contents, since the caller hands in a copy of
// the current picture.
void delta_fli(FlicReader& in, const FlicTarget& t) {
  const Canvas c{t};
  int64_t y = in.word();
  const int lines = in.word();
  for (int l = 0; l < lines && !exhausted(in, t.end); ++l, ++y) {
    const int packets = in.byte();
    int64_t x = 0;
    for (int p = 0; p < packets && !exhausted(in, t.end); ++p) {
      x += in.byte();
      const int n = int8_t(in.byte());
      if (n > 0) {
        for (int k = 0; k < n; ++k) c.put(x++, y, in.byte());
      } else {
        const uint8_t v = in.byte();
        for (int k = 0; k < -n; ++k) c.put(x++, y, v);
      }
    }
  }
}

bool delta_flc(FlicReader& in, const FlicTarget& t) {
  const Canvas c{t};
  const int lines = in.word();
  int64_t y = 0;
  for (int l = 0; l < lines && !exhausted(in, t.end); ++l, ++y) {
    int packets = 0;
    for (;;) {
      // True even on an overrun: the caller compares the reader's position with the chunk's end
      // itself.
      if (exhausted(in, t.end)) return true;
      const uint16_t w = in.word();
      const uint16_t top = w & 0xC000;
      if (top == 0xC000) {
        // The word is a negative line count: 0xFFFE moves y down by 2. Skips do not use up
        // `lines`, and the cap keeps y bounded however many follow one another.
        y = std::min<int64_t>(y + (0x10000 - w), 1 << 20);  // skip lines
      } else if (top == 0x8000) {
        // The low byte is the line's last pixel, which pairs alone miss in an odd width; the
        // packet count follows.
        c.put(t.fileWidth - 1, y, uint8_t(w & 0xFF));
        packets = in.word();
        break;
      } else if (top == 0x4000) {
        return false;
      } else {
        packets = w;
        break;
      }
    }
    int64_t x = 0;
    for (int p = 0; p < packets && !exhausted(in, t.end); ++p) {
      x += in.byte();
      const int n = int8_t(in.byte());
      if (n > 0) {
        // Counts are of pixel pairs: n = 3 reads six bytes and fills six pixels, though the skip
        // before it counts single pixels.
        for (int k = 0; k < n; ++k) {
          const uint8_t a = in.byte(), b = in.byte();
          c.put(x++, y, a);
          c.put(x++, y, b);
        }
      } else {
        const uint8_t a = in.byte(), b = in.byte();
        for (int k = 0; k < -n; ++k) {
          c.put(x++, y, a);
          c.put(x++, y, b);
        }
      }
    }
  }
  return true;
}

}  // namespace

bool decode_flic_chunk(uint16_t type, FlicReader& in, const FlicTarget& target, ibPalette& palette,
                       bool& paletteChanged) {
  switch (type) {
    case flic_colour_256:
    case flic_colour_64:
      // The 64-level form is scaled by 4, so 63 becomes 252.
      palette_packets(in, target.end, palette, type == flic_colour_64 ? 2 : 0);
      paletteChanged = true;
      return true;
    case flic_black:
      if (target.pixels) std::memset(target.pixels, 0, size_t(target.width) * size_t(target.height));
      return true;
    case flic_byte_run: byte_run(in, target); return true;
    case flic_copy: copy_rows(in, target); return true;
    case flic_delta_fli: delta_fli(in, target); return true;
    case flic_delta_flc: return delta_flc(in, target);
    // Nothing is read here; the caller then seeks to target.end.
    default: return true;  // a postage stamp and unknown chunks are skipped
  }
}
