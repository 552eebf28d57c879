// Software polygon rasterizer entry points: one clipped screen polygon onto a software surface.
#pragma once

#include <cstdint>

#include "display/raster_fill.h"

struct ibSurface;
struct ibMaterial;

// Draws one convex polygon with the material onto the surface's current page. light: 0 full
// light .. 255 darkest, for flat polygons.
void raster_polygon(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                    const ibMaterial* material, int light);
// The same with fog allowed at fogLevel (a reciprocal depth) for flat and Gouraud fills.
void raster_polygon_fog(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                        const ibMaterial* material, int light, int32_t fogLevel);
// The same drawing a smaller level of the material's texture.
void raster_polygon_level(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                          const ibMaterial* material, int light, int textureLevel);

// The processor word computed at start-up: its family plus 0x100 when it has MMX, 0 when the
// processor cannot be asked. The span loops are the same on every processor.
uint32_t cpu_features();
