// Bitmap files: the file and information headers, the colour table and the pixel rows, each
// checked against the bytes the file really has.
#include "platform/bitmap.h"

#include "platform/file.h"
#include "platform/window.h"

namespace platform {

namespace {

// Put together byte by byte, low byte first, so neither the host's byte order nor the field's
// alignment matters: 28 00 gives 0x0028, 40.
uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

constexpr size_t file_header = 14;
constexpr size_t info_header = 40;  // the smallest information header with these fields

bool fail(std::string& error, const char* what) {
  error = what;
  return false;
}

}  // namespace

bool read_bitmap(const uint8_t* data, size_t size, Bitmap& out, std::string& error) {
  out = Bitmap{};
  // The size is tested before any byte is read; the 54 bytes it guarantees cover every fixed
  // header field read below.
  if (size < file_header + info_header || data[0] != 'B' || data[1] != 'M')
    return fail(error, "not a bitmap file");
  // Offsets and sizes from the file are held in 64 bits, so the sums checked against `size` cannot
  // wrap.
  const uint64_t pixels_at = u32(data + 10);
  const uint8_t* info = data + file_header;
  const uint64_t header_size = u32(info);
  const int32_t width = int32_t(u32(info + 4));
  const int32_t signed_height = int32_t(u32(info + 8));
  const uint32_t bits = u16(info + 14);
  const uint32_t compression = u32(info + 16);
  uint32_t colours = u32(info + 32);
  // A header longer than 40 bytes is accepted: its extra fields are skipped, because the colour
  // table is looked for after header_size bytes.
  if (header_size < info_header || file_header + header_size > size)
    return fail(error, "the information header is cut short");
  if (compression != 0) return fail(error, "compressed bitmaps are not read");
  if (bits != 8 && bits != 24 && bits != 32) return fail(error, "only 8, 24 and 32 bits per pixel are read");
  // A negative height marks rows stored top-down; the most negative value has no positive twin.
  const bool top_down = signed_height < 0;
  const int64_t height = top_down ? -int64_t(signed_height) : signed_height;
  if (width < 1 || height < 1 || width > max_frame_side || height > max_frame_side)
    return fail(error, "the picture's size is out of range");

  uint32_t table[256] = {};
  if (bits == 8) {
    // Zero in the header stands for the full table of 256 entries.
    if (colours == 0) colours = 256;
    if (colours > 256) return fail(error, "the colour table has more than 256 entries");
    const uint64_t table_at = file_header + header_size;
    if (table_at + uint64_t(colours) * 4 > size) return fail(error, "the colour table is cut short");
    for (uint32_t i = 0; i < colours; ++i) {
      // Four bytes an entry, stored blue, green, red; the fourth is ignored.
      const uint8_t* e = data + table_at + 4 * i;
      table[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
  }

  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 *
  // 4 = 16 bytes for 15 of colour.
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  // The offset is compared first, so that `size - pixels_at` cannot wrap. Passing this before the
  // resize also keeps a short file with a large claimed size from causing a large allocation.
  if (pixels_at > size || stride * uint64_t(height) > size - pixels_at)
    return fail(error, "the pixels are cut short");
  out.width = width;
  out.height = int(height);
  out.rgb.resize(size_t(width) * size_t(height));
  const size_t step = bits / 8;
  for (int y = 0; y < out.height; ++y) {
    // Output rows run top first, so a bottom-up file is read from its end: with height 3, row 0
    // comes from stored row 2.
    const uint8_t* row = data + pixels_at + stride * uint64_t(top_down ? y : out.height - 1 - y);
    uint32_t* dst = out.rgb.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + size_t(x) * step;
      if (bits == 8) {
        // The picture is partly filled by now, so it is cleared: a caller gets an empty one on
        // every failure.
        if (*p >= colours) {
          out = Bitmap{};
          return fail(error, "a pixel names a colour past the colour table");
        }
        dst[x] = table[*p];
      } else {
        dst[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
  }
  return true;
}

bool load_bitmap(const char* name, Bitmap& out, std::string& error) {
  out = Bitmap{};
  MappedFile file;
  if (!file.open(name)) return fail(error, "not found");
  if (!file.data()) return fail(error, "not a bitmap file");  // empty
  return read_bitmap(file.data(), file.size(), out, error);
}

}  // namespace platform
