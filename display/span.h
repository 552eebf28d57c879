// Pixel span and run routines: the innermost loops of the software renderer.
// Callers clip: every pixel, source byte and depth word of a run is inside its buffer.
#pragma once

#include <cstdint>

// ---- 2D run routines -------------------------------------------------------
void copy_bytes(uint8_t* dst, const uint8_t* src, int n);
void displace_run8(uint8_t* dst, const uint8_t* offsets, int n);
void displace_run16(uint16_t* dst, const uint8_t* offsets, int n);
void blend_run8(const uint8_t* table, uint8_t* dst, const uint8_t* src, int n);
void coverage_fill_run8(uint8_t* const* tables, uint8_t* dst, const uint8_t* coverage, int n,
                        uint8_t colour, int divisor);
void displace_tint_run8(const uint8_t* table, uint8_t* dst, const uint8_t* offsets, int n, int level);
void depth_blend_run8(const uint8_t* table, uint8_t* dst, const uint8_t* src, int n,
                      uint16_t* depth, uint32_t q);
void depth_copy_run8(uint8_t* dst, const uint8_t* src, int n, uint16_t* depth, uint32_t q);
void depth_copy_run16(uint16_t* dst, const uint16_t* src, int n, uint16_t* depth, uint32_t q);
void tint_run8(const uint8_t* table, uint8_t* dst, int level, int n);
// 16-bit tables have 32768 entries per source colour, indexed by the 15-bit colour.
void blend_run16(const uint16_t* table, uint16_t* dst, const uint8_t* src, int n);
void tint_run16(const uint16_t* table, uint16_t* dst, int level, int n);
void fill_run16(uint16_t* dst, uint16_t colour, int n);
void fill_run32(uint32_t* dst, uint32_t value, int n);
void blend_run32(int alpha, uint32_t* dst, uint32_t colour, int n);
// The second argument after dst is not read (kept for the caller's convenience).
void rle_blit8(const uint8_t* data, uint8_t* dst, int unused, int width, int height, int pitch);

// The 16-bit routines read the screen's layout (565 or 555) from the display
// device, the same layout the rasterizer is told by set_raster_565.

// Displacements whose reads stay within reach pixels from dst (the rest of the
// destination row): an offset past it takes the row's last pixel. The 2D blits
// use these, since the offsets come from picture files.
void displace_run8_within(uint8_t* dst, const uint8_t* offsets, int n, int reach);
void displace_run16_within(uint16_t* dst, const uint8_t* offsets, int n, int reach);
void displace_run32_within(uint32_t* dst, const uint8_t* offsets, int n, int reach);
void displace_tint_run8_within(const uint8_t* table, uint8_t* dst, const uint8_t* offsets, int n, int level,
                               int reach);
