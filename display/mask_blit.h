// Mask blits: run-length coded pictures drawn clipped, in every draw mode, optionally depth-tested.
#pragma once

struct ibSurface;
struct ibMask;

// Draws the mask with its top-left pixel at x, y; depth > 0 tests against the
// surface's depth buffer while depth buffering is on. A mask whose coded rows
// are unsound ends the program with a message naming it.
void blit_mask(ibSurface* surface, int x, int y, ibMask* mask, int depth);
// The unclipped 8-bit path: the mask must lie wholly inside the surface.
void blit_mask_fast8(ibSurface* surface, int x, int y, const ibMask* mask);
