// Rasterizer mode selection: resolves surface, palette, material and texture into one fill job.
#include "display/raster.h"
#include "display/raster_span.h"

#include <algorithm>
#include <bit>
#include <climits>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"

namespace {

// The fog level last given: a polygon set up without one is fogged as the one before it.
int32_t fogLevel = 0;

const uint8_t* fog_table_of(const void* palette, int32_t q)
{
    return static_cast<const ibPalette*>(palette)->fog_table_at(q);
}
uint32_t fog_word_of(const void* palette, int32_t q)
{
    return static_cast<const ibPalette*>(palette)->fog_word_at(q);
}

// Tables are usable only in the form the page's pixels index them by.
bool tables_fit(const ibPalette& pal, int bytesPerPixel)
{
    return pal.tableFormat == bytesPerPixel;
}

// The texture level to sample, or false when the texture cannot be drawn on this page.
bool texture_level(const ibImage* image, int bytesPerPixel, int textureLevel, RasterJob& job)
{
    if (!image || (image->flags & kImageLoaded) == 0 || image->bytesPerPixel != bytesPerPixel)
        return false;
    const int level = std::max(textureLevel, 0);
    const int side = image->level_width(level);
    const uint8_t* texels = image->level_pixels(level);
    // Square power-of-two levels only: addressing wraps by masking the top bits of u and v. (The
    // power-of-two test is written out: the baseline target has no population count instruction,
    // and std::has_single_bit would call the library's for every polygon.)
    if (!texels || side < 2 || (side & (side - 1)) != 0 || image->height != image->width)
        return false;
    job.texels = texels;
    job.sizeShift = std::countr_zero(static_cast<uint32_t>(side));
    return true;
}

// The lights above 50 that pick the same intensity table as light (light * count / 256), into the
// set-up's range; an unusual light keeps the range to itself.
void light_row_range(int light, int count, RasterSetup& s)
{
    if (light > 0xFFFF || count <= 0 || count > 0xFFFF)
        return;
    const int row = light * count / 256;
    s.lightLow = std::max(51, (row * 256 + count - 1) / count);
    s.lightHigh = ((row + 1) * 256 - 1) / count;
}

// Every light up to `high` sets up the same job as the one being made.
void any_light_up_to(int high, RasterSetup& s)
{
    s.lightLow = INT_MIN;
    s.lightHigh = high;
}

// The fog range's divisor stays for a frame or more: its reciprocal is kept until it changes.
uint64_t fog_reciprocal(int64_t divisor)
{
    static int64_t lastDivisor = 0;
    static uint64_t last = 0;
    if (divisor != lastDivisor) {
        lastDivisor = divisor;
        last = divisor >= 2 && divisor <= INT64_C(0xFFFFFFFF) ? exact_reciprocal(static_cast<uint64_t>(divisor)) : 0;
    }
    return last;
}

// A fill job in its first state, copied for every set-up: a copy is a few wide moves, where
// building one afresh became a string store whose start-up cost as much as a small polygon's set-up.
const RasterJob blankJob{};

}  // namespace

namespace {

// The processor's family (leaf 1, bits 8-11) plus 0x100 with MMX; 0 when it cannot be asked.
uint32_t read_cpu_features()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    return ((a >> 8) & 0xF) + ((d & (1u << 23)) ? 0x100u : 0u);
#else
    return 0;
#endif
}

const uint32_t cpuWord = read_cpu_features();

}  // namespace

uint32_t cpu_features()
{
    return cpuWord;
}

bool raster_setup(RasterSetup& s, uint32_t flags, ibSurface* surface, const ibMaterial* material, int light,
                  int32_t level, int texLevel)
{
    s.plan = RasterPlan{};
    s.lightLow = s.lightHigh = light;
    if (level != kKeepFogLevel)
        fogLevel = level;
    if (!surface || !material)
        return false;
    s.dropSlivers = (flags & kRasterTransposed) == 0;
    uint8_t* page = surface->page();
    const ibPalette* pal = surface->palette_of();
    if (!page || !pal)
        return false;
    const int bpp = surface->bytesPerPixel;
    RasterJob& job = s.job;
    job = blankJob;
    job.page = page;
    job.width = surface->width;
    job.height = surface->height;
    job.bytesPerPixel = bpp;
    job.pitch = surface->pitch;
    if ((renderOptions & kRenderDepth) && (material->flags & kMatNoDepth) == 0 && surface->depthBuffer &&
        surface->depthPitch >= surface->width) {
        job.depth = surface->depthBuffer;
        job.depthPitch = surface->depthPitch;
    }
    const bool fits = tables_fit(*pal, bpp);
    job.fog = (flags & kRasterFog) && (material->flags & kMatNoFog) == 0 &&
              ((fits && pal->fogCount > 0) || bpp == 4);
    if (job.fog) {
        job.fogTableAt = fits && pal->fogCount > 0 ? &fog_table_of : nullptr;
        if (job.fogTableAt && pal->fog_table(pal->fogCount - 1)) {  // every level has its table
            job.fogTables = pal->fog_tables();
            job.fogTableCount = pal->fogCount;
            job.fogNearInv = fog_range().fogNearInv;
            job.fogFarInv = fog_range().fogFarInv;
            job.fogReciprocal = fog_reciprocal(static_cast<int64_t>(job.fogNearInv) - job.fogFarInv);
        }
        job.fogWordAt = bpp == 4 ? &fog_word_of : nullptr;
        job.fogContext = pal;
        job.fogQ = fogLevel;
    }
    job.spanShift = surface->width == 320 ? 4 : 5;
    if (fits && pal->intensityCount > 0) {
        job.intensity = pal->intensity_tables();
        job.intensityCount = pal->intensityCount;
    }

    if ((flags & kRasterTextured) && texture_level(material->texture, bpp, texLevel, job)) {
        job.key = (material->flags & kMatTextured2) != 0;
        if ((renderOptions & kRenderIntensity) && fits && bpp < 4 && job.intensity) {
            if (light > 50) {
                job.table = pal->intensity_table(light);
                job.lightRow = std::clamp(light * pal->intensityCount / 256, 0, pal->intensityCount - 1);
                light_row_range(light, pal->intensityCount, s);
            } else {
                any_light_up_to(50, s);
            }
        } else {
            any_light_up_to(INT_MAX, s);
        }
        raster_plan(flags, job, s.plan);
        return s.plan.fill != nullptr;
    }
    flags &= ~(kRasterTextured | kRasterSmall | kRasterConstantDepth | kRasterTransposed);

    const int index = material->colour & 0xFF;
    if ((flags & kRasterShaded) && job.intensity) {
        // Tables index 16-bit colours by 15-bit colour, 8- and 32-bit ones by palette index.
        job.colour = bpp == 2 ? pal->pixel_value(index) : static_cast<uint32_t>(index);
        any_light_up_to(INT_MAX, s);  // shaded by the vertices alone
        raster_plan(kRasterShaded, job, s.plan);
        return s.plan.fill != nullptr;
    }

    uint32_t colour = bpp > 1 && (flags & kRasterPixelColour) == 0 ? pal->pixel_value(index)
                                                                 : static_cast<uint32_t>(material->colour);
    const uint32_t key = bpp == 2 ? raster_index15(colour) : static_cast<uint32_t>(index);
    if ((renderOptions & kRenderIntensity) && fits && bpp < 4) {
        if (light > 10) {
            colour = pal->shade(static_cast<int>(key), static_cast<uint8_t>(std::min(light, 255)));
        } else {
            any_light_up_to(10, s);
        }
    } else {
        any_light_up_to(INT_MAX, s);
    }
    if (job.fog && fits && bpp < 4)
        colour = pal->fog_colour(static_cast<int>(bpp == 2 ? raster_index15(colour) : colour), static_cast<uint32_t>(fogLevel));
    job.colour = colour;
    job.fog = false;
    if (material->flags & kMatTransparent) {
        job.translucent = true;
        const float opacity = 1.0f - std::clamp(material->transparency, 0.0f, 1.0f);
        job.alpha = static_cast<uint32_t>(opacity * 255.0f);
        if (fits && bpp < 4 && pal->opacityCount > 0 && index < pal->blendSources) {
            const int level = std::clamp(static_cast<int>(pal->opacityCount * opacity), 0,
                                         pal->opacityCount - 1);
            const size_t row = bpp == 1 ? 256 : 32768 * 2;
            job.blendRow = pal->opacity_table(level) ? pal->opacity_table(level) + row * static_cast<size_t>(index) : nullptr;
        }
        if (!job.blendRow && bpp < 4)
            job.translucent = false;
    }
    raster_plan(0, job, s.plan);
    return s.plan.fill != nullptr;
}

void raster_polygon_levels(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                           const ibMaterial* material, int light, int32_t level, int texLevel)
{
    if (level != kKeepFogLevel)
        fogLevel = level;
    if (!vertices || count < 3)
        return;
    // A sliver that fills nothing is dropped before its fill is set up.
    if ((flags & kRasterTransposed) == 0 && raster_fills_nothing(count, vertices))
        return;
    RasterSetup setup;
    if (raster_setup(setup, flags, surface, material, light, kKeepFogLevel, texLevel))
        raster_fill(setup.plan, setup.job, count, vertices);
}

void raster_polygon(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                    const ibMaterial* material, int light)
{
    raster_polygon_levels(flags, surface, count, vertices, material, light, kKeepFogLevel, 0);
}

void raster_polygon_fog(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                        const ibMaterial* material, int light, int32_t level)
{
    raster_polygon_levels(flags, surface, count, vertices, material, light, level, 0);
}

void raster_polygon_level(uint32_t flags, ibSurface* surface, int count, const RasterVertex* vertices,
                          const ibMaterial* material, int light, int level)
{
    raster_polygon_levels(flags, surface, count, vertices, material, light, kKeepFogLevel, level);
}
