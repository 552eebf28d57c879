// Software polygon rasterizer entry points: one clipped screen polygon onto a software surface.
#pragma once

#include <cstdint>

#include "display/raster_fill.h"

struct ibSurface;
struct ibMaterial;

// A polygon fill set up once for every polygon drawn with the same surface, material, flags,
// light and levels: the job resolved from them and its plan.
struct RasterSetup {
    RasterJob job;
    RasterPlan plan;
    bool dropSlivers = false;  // polygons inside one line are dropped before their fill
    // The lights that set up the same job as the one it was made for (a light may change nothing
    // or pick the same table): polygons lit anywhere in between share it.
    int lightLow = 0, lightHigh = 0;
};
// Sets up fills as raster_polygon_fog / raster_polygon_level would draw them; with fogLevel
// kKeepFogLevel, as raster_polygon would (the fog level last given). False when they draw nothing.
constexpr int32_t kKeepFogLevel = -1;
bool raster_setup(RasterSetup& setup, uint32_t flags, ibSurface* surface, const ibMaterial* material, int light,
                  int32_t fogLevel, int textureLevel);
// Draws one convex polygon as set up.
inline void raster_polygon(const RasterSetup& setup, int count, const RasterVertex* vertices)
{
    if (!vertices || count < 3 || !setup.plan.fill)
        return;
    // A sliver that fills nothing is dropped before its edges are walked.
    if (setup.dropSlivers && raster_fills_nothing(count, vertices))
        return;
    setup.plan.fill(setup.plan, setup.job, count, vertices);
}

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

// The same at a fog level (kKeepFogLevel: the last given) and a texture level.
void raster_polygon_levels(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                           const ibMaterial* material, int light, int32_t fogLevel, int textureLevel);

// The processor word computed at start-up: its family plus 0x100 when it has MMX, 0 when the
// processor cannot be asked. The span loops are the same on every processor.
uint32_t cpu_features();
