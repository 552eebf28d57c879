// 2D drawing on surfaces: clears, rectangle fills, lines and image blits in every draw mode.
#pragma once

#include <cstdint>

#include "display/rect.h"

struct ibSurface;
struct ibImage;

// Colours: with flag 0 a palette index (converted through the root palette on
// surfaces of more than one byte per pixel), else a ready pixel value.
void clear_surface(ibSurface* surface, int colour, int flag);
void clear_depth_buffer(ibSurface* surface);
void fill_rect(ibSurface* surface, const ibRect& rect, int colour, int flag);
void draw_line(ibSurface* surface, int x0, int y0, int x1, int y1, int colour, int flag);
void draw_hline(ibSurface* surface, int y, int x0, int x1, int colour, int flag);
void draw_vline(ibSurface* surface, int x, int y0, int y1, int colour, int flag);

// Clips the segment against one edge: 0 keeps x >= bound, 1 y >= bound,
// 2 x <= bound, 3 y <= bound. 0 when kept (the inside point is moved to a),
// 1 when wholly outside.
int clip_line_edge(int edge, int bound, int* xa, int* ya, int* xb, int* yb);

void draw_image_rect(ibSurface* surface, const ibImage* image, const ibRect& srcRect, int x, int y);
void draw_image(ibSurface* surface, int x, int y, const ibImage* image);
void tile_image(ibSurface* surface, const ibRect& rect, const ibImage* image);

void fill16(uint16_t* dst, uint16_t value, int count);
