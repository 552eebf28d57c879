// Inclusive integer rectangles of the 2D drawing routines.
#pragma once

#include <cstdint>

struct ibRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// 1 when x0 <= x <= x1 and y0 <= y <= y1.
int point_in_rect(const ibRect& rect, int x, int y);

// Moves a inside a box of b's size at the origin, centred.
void center_rect(ibRect& a, const ibRect& b);
