// The 2D run routines: plain loops over one run of pixels, no clipping.
#include "display/span.h"

#include <cstring>

#include "display/device.h"
#include "display/pixel_format.h"

namespace {

// Each 16-bit run asks the device afresh, once before its loop, so a run follows whatever layout
// is current when it starts.
inline int layout16() { return display_device().current16Layout; }

// Short copies in fixed-size pieces: a variable-size memcpy of a short run
// becomes a string move whose start-up costs more than the run.
inline void copy_short(uint8_t* dst, const uint8_t* src, size_t n)
{
    // Once this loop ends n is below 16, so the 8 and 4 byte steps run at most once each and at
    // most three single bytes remain. A copy of 29 bytes goes as 16, 8, 4 and 1.
    while (n >= 16) {
        std::memcpy(dst, src, 16);
        dst += 16;
        src += 16;
        n -= 16;
    }
    if (n >= 8) {
        std::memcpy(dst, src, 8);
        dst += 8;
        src += 8;
        n -= 8;
    }
    if (n >= 4) {
        std::memcpy(dst, src, 4);
        dst += 4;
        src += 4;
        n -= 4;
    }
    while (n--)
        *dst++ = *src++;
}

}  // namespace

void copy_bytes(uint8_t* dst, const uint8_t* src, int n)
{
    // The sign is tested before n becomes a size_t, so a zero or negative count copies nothing
    // instead of turning into a huge size. Both paths use memcpy, so source and destination must
    // not overlap.
    if (n > 256)
        std::memcpy(dst, src, size_t(n));
    else if (n > 0)
        copy_short(dst, src, size_t(n));
}

// Works in place from left to right. Offsets are unsigned, so each read is at or ahead of the
// pixel being written and finds a value this run has not changed yet; going backwards would smear.
// A read can land up to 255 pixels beyond the current one, even past n.
void displace_run8(uint8_t* dst, const uint8_t* offsets, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i + offsets[i]];
}

void displace_run16(uint16_t* dst, const uint8_t* offsets, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i + offsets[i]];
}

// The table is 256 rows of 256 entries, the row chosen by the source and the column by the pixel
// already there. Source 3 over destination 10 reads entry 3 * 256 + 10 = 778.
void blend_run8(const uint8_t* table, uint8_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = table[size_t(src[i]) * 256 + dst[i]];
}

void coverage_fill_run8(uint8_t* const* tables, uint8_t* dst, const uint8_t* coverage, int n, uint8_t colour,
                        int divisor)
{
    const size_t row = size_t(colour) * 256;
    for (int i = 0; i < n; ++i) {
        int k = coverage[i];
        if (k == 0)
            continue;
        // Full coverage bypasses the tables and stores the exact colour. The rest pick a table by
        // division, so divisor must not be zero and tables must reach index 254 / divisor: with
        // 32, coverage 100 uses table 3 and the highest is 7.
        if (k == 255)
            dst[i] = colour;
        else
            dst[i] = tables[k / divisor][row + dst[i]];
    }
}

// A zero offset means the pixel is outside the effect: it is neither moved nor tinted, unlike in
// displace_run8, where zero merely copies the pixel onto itself.
void displace_tint_run8(const uint8_t* table, uint8_t* dst, const uint8_t* offsets, int n, int level)
{
    const uint8_t* row = table + size_t(level) * 256;
    for (int i = 0; i < n; ++i)
        if (offsets[i])
            dst[i] = row[dst[i + offsets[i]]];
}

void depth_blend_run8(const uint8_t* table, uint8_t* dst, const uint8_t* src, int n, uint16_t* depth, uint32_t q)
{
    // One depth serves the whole run. Larger values win and equal ones overwrite, so a later run
    // at the same depth replaces an earlier one. Only 16 bits survive the cast, so q must stay
    // below 2^25 to keep its order; 16777215 becomes 32767.
    const uint16_t z = uint16_t(q >> 9);
    for (int i = 0; i < n; ++i)
        if (z >= depth[i]) {
            depth[i] = z;
            dst[i] = table[size_t(src[i]) * 256 + dst[i]];
        }
}

// Same depth test as depth_blend_run8, but source pixels are stored as they are. Value zero is not
// treated as transparent: it overwrites both colour and depth.
void depth_copy_run8(uint8_t* dst, const uint8_t* src, int n, uint16_t* depth, uint32_t q)
{
    const uint16_t z = uint16_t(q >> 9);
    for (int i = 0; i < n; ++i)
        if (z >= depth[i]) {
            depth[i] = z;
            dst[i] = src[i];
        }
}

void depth_copy_run16(uint16_t* dst, const uint16_t* src, int n, uint16_t* depth, uint32_t q)
{
    const uint16_t z = uint16_t(q >> 9);
    for (int i = 0; i < n; ++i)
        if (z >= depth[i]) {
            depth[i] = z;
            dst[i] = src[i];
        }
}

void tint_run8(const uint8_t* table, uint8_t* dst, int level, int n)
{
    const uint8_t* row = table + size_t(level) * 256;
    for (int i = 0; i < n; ++i)
        dst[i] = row[dst[i]];
}

void blend_run16(const uint16_t* table, uint16_t* dst, const uint8_t* src, int n)
{
    const int layout = layout16();
    // The destination pixel is first reduced to a 15-bit index for its layout, but the table entry
    // is stored unconverted, so entries must already be in the screen's layout. Source 2 with
    // index 100 reads entry 65636.
    for (int i = 0; i < n; ++i)
        dst[i] = table[size_t(src[i]) * 32768 + pixel_to_index15(dst[i], layout)];
}

void tint_run16(const uint16_t* table, uint16_t* dst, int level, int n)
{
    const int layout = layout16();
    const uint16_t* row = table + size_t(level) * 32768;
    for (int i = 0; i < n; ++i)
        dst[i] = row[pixel_to_index15(dst[i], layout)];
}

namespace {

// Fills bytes with a repeating 8-byte pattern, whole words at a time.
inline void fill_pattern(uint8_t* dst, uint64_t pattern, size_t bytes)
{
    while (bytes >= 32) {
        std::memcpy(dst, &pattern, 8);
        std::memcpy(dst + 8, &pattern, 8);
        std::memcpy(dst + 16, &pattern, 8);
        std::memcpy(dst + 24, &pattern, 8);
        dst += 32;
        bytes -= 32;
    }
    while (bytes >= 8) {
        std::memcpy(dst, &pattern, 8);
        dst += 8;
        bytes -= 8;
    }
    // The tail of 0 to 7 bytes takes the start of the pattern. That keeps pixels whole because
    // each run starts on a pattern boundary and the pixel size divides 8: five 16-bit pixels are
    // one word plus two bytes.
    std::memcpy(dst, &pattern, bytes);
}

}  // namespace

void fill_run16(uint16_t* dst, uint16_t colour, int n)
{
    if (n <= 0)
        return;
    // The multiplication puts a copy of the colour in each 16-bit lane without carries: 0x1234
    // becomes 0x1234123412341234.
    uint64_t pattern = uint64_t(colour) * 0x0001000100010001ull;
    fill_pattern(reinterpret_cast<uint8_t*>(dst), pattern, size_t(n) * 2);
}

void fill_run32(uint32_t* dst, uint32_t value, int n)
{
    if (n <= 0)
        return;
    uint64_t pattern = uint64_t(value) * 0x0000000100000001ull;
    fill_pattern(reinterpret_cast<uint8_t*>(dst), pattern, size_t(n) * 4);
}

void blend_run32(int alpha, uint32_t* dst, uint32_t colour, int n)
{
    const uint32_t a = uint32_t(alpha) & 0xFF, na = 255 - a;
    for (int i = 0; i < n; ++i) {
        uint32_t d = dst[i], out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // The two weights add up to 255, so a channel never exceeds 8 bits after the shift and
            // cannot spill into its neighbour. With alpha 128, 100 under 200 gives (100 * 127 +
            // 200 * 128) >> 8 = 149. The top byte is blended like the others.
            uint32_t c = (((d >> shift) & 0xFF) * na + ((colour >> shift) & 0xFF) * a) >> 8;
            out |= c << shift;
        }
        dst[i] = out;
    }
}

void rle_blit8(const uint8_t* data, uint8_t* dst, int /*unused*/, int width, int height, int pitch)
{
    for (int row = 0; row < height; ++row) {
        uint8_t* d = dst;
        int count = 0;
        while (count < width) {
            // The low seven bits give a length. With the high bit clear that many literal pixels
            // follow; with it set the pixels are skipped and no data follows. For width 10, 0x03
            // with three pixels and then 0x87 completes a row. Rows follow each other in the data
            // with no marker, so the lengths must add up to width.
            uint8_t b = *data++;
            int n = b & 0x7F;
            if (!(b & 0x80)) {
                copy_short(d, data, size_t(n));
                data += n;
            }
            d += n;
            count += n;
        }
        dst += pitch;
    }
}

namespace {

// With reach 10, pixel 8 and offset 5 ask for pixel 13 and get pixel 9. Keep n no larger than
// reach, and reach at least 1, so the clamped read is never behind the pixel being written.
template <class Pixel>
void displace_within(Pixel* dst, const uint8_t* offsets, int n, int reach)
{
    for (int i = 0; i < n; ++i) {
        int j = i + offsets[i];
        dst[i] = dst[j < reach ? j : reach - 1];
    }
}

}  // namespace

void displace_run8_within(uint8_t* dst, const uint8_t* offsets, int n, int reach)
{
    displace_within(dst, offsets, n, reach);
}

void displace_run16_within(uint16_t* dst, const uint8_t* offsets, int n, int reach)
{
    displace_within(dst, offsets, n, reach);
}

void displace_run32_within(uint32_t* dst, const uint8_t* offsets, int n, int reach)
{
    displace_within(dst, offsets, n, reach);
}

void displace_tint_run8_within(const uint8_t* table, uint8_t* dst, const uint8_t* offsets, int n, int level,
                               int reach)
{
    const uint8_t* row = table + size_t(level) * 256;
    for (int i = 0; i < n; ++i)
        if (offsets[i]) {
            int j = i + offsets[i];
            dst[i] = row[dst[j < reach ? j : reach - 1]];
        }
}
