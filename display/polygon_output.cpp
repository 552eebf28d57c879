// Polygon output: clipping of the work-area polygon, projection to screen vertices, texture level and
// fog choice, and the hand-over to the software rasterizer.
#include <algorithm>
#include <array>
#include <cmath>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/raster.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/render_stats.h"

namespace {

inline int32_t to_fixed(double v)
{
    return static_cast<int32_t>(clamp_inline(v, -2147483520.0, 2147483520.0));
}

// The work vertices in their loaded order: the index list of a face that needs no clipping.
constexpr auto kWorkOrder = [] {
    std::array<uint32_t, vrRenderContext::kWorkVertices> order{};
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    return order;
}();

// What a polygon drawn flat instead of textured leaves behind: the texturing and mip-level choices.
constexpr uint32_t kTexturingAttributes =
    kRasterTextured | kRasterSmall | kRasterConstantDepth | kRasterTransposed | 0x100u;

// A polygon wholly beyond the fog's end is not drawn (false); one reaching past its start is fogged.
inline bool fog_range(const vrRenderContext& rc, double minY, double maxY, uint32_t& attributes)
{
    if (renderOptions & kRenderFog) {
        if (minY > rc.fogEnd)
            return false;
        if (maxY > rc.fogStart)
            attributes |= kRasterFog;
    }
    return true;
}

// Under a drawing device a clipped polygon goes to the device whole and the software rasterizer
// draws nothing of it (true).
bool drawn_by_device(vrRenderContext& rc, uint32_t attributes, const ibMaterial* mat, int count, int sel)
{
    if (rc.drawPath == 0)
        return false;
    if (HardwareRenderer* hw = hardware_renderer())
        hw->drawPolygon(rc, attributes, *mat, count, sel);
    return true;
}

// A polygon whose every vertex lies beyond the fog's end, by a margin that rounding in clipping
// cannot cross, would be dropped by fog_range after clipping: it is known before. Not with clip
// planes, whose clipping (and a channel's callback) sees every polygon.
inline bool beyond_fog_end(const vrRenderContext& rc)
{
    if ((renderOptions & kRenderFog) == 0 || !(rc.fogEnd > 0.0f) || rc.hasClipPlanes())
        return false;
    const float limit = rc.fogEnd * 1.0001f;
    const int count = std::min(rc.vertexCount, static_cast<int>(vrRenderContext::kWorkVertices));
    for (int i = 0; i < count; ++i)
        if (!(rc.workPos[rc.polygon[0][i]].y > limit))
            return false;
    return true;
}

// Every polygon the rasterizer fills counts in the frame statistics: its time and its pixels. A
// batch of fills is timed as one: a cycle-counter reading costs as much as filling a small polygon.
template <class Fill>
inline void counted_fill(Fill fill)
{
    double stamp;
    stat_timer_start(stamp);
    const uint64_t before = raster_stats().pixels;
    fill();
    render_stats.pixels += static_cast<uint32_t>(raster_stats().pixels - before);
    stat_timer_stop(stamp, render_stats.fill);
}

// A vertex's row in the palette's intensity tables, in 12.20 fixed point: full light is row 1.
inline int32_t vertex_shade(const ibPalette& pal, double light)
{
    return static_cast<int32_t>((pal.intensityCount - 2) * (1.0 - light) + 1.0) << 20;
}

}  // namespace

int32_t vrRenderContext::QueuedFill::fogLevel() const
{
    return kind == kFillFog ? param : kKeepFogLevel;
}

int32_t vrRenderContext::QueuedFill::textureLevel() const
{
    return kind == kFillLevel ? param : 0;
}

void vrRenderContext::rasterize(const QueuedFill& f, const RasterVertex* v, const ibMaterial* mat)
{
    raster_polygon_levels(f.flags, target, f.count, v, mat, f.light, f.fogLevel(), f.textureLevel());
}

RasterVertex* vrRenderContext::fillSlots(int count)
{
    if (fillBatchDepth == 0)
        return out;
    if (fillCount == kFillBatch || fillVertexCount + count > kFillVertices)
        flushFills();
    return fillVertices + fillVertexCount;
}

void vrRenderContext::fillNow(uint8_t kind, uint32_t flags, const ibMaterial* mat, int light, int32_t param,
                              int count)
{
    const QueuedFill f{flags, mat, 0, 0, light, param, kind, false, static_cast<uint16_t>(count), 0};
    counted_fill([&] { rasterize(f, out, mat); });
}

// Kept out of line: the face paths call it once for a whole queue, and taken inline it crowded them.
[[gnu::noinline]] void vrRenderContext::flushFills()
{
    if (fillCount == 0)
        return;
    // Neighbouring fills mostly share their material, flags, light and levels (a segment's faces
    // use few materials): those are set up once for the run and only the vertices change. A light
    // that the set-up shows to change nothing of it does not end the run.
    auto sameSetUp = [](const QueuedFill& a, const QueuedFill& b, const RasterSetup& s) {
        return a.material == b.material && a.flags == b.flags && b.light >= s.lightLow && b.light <= s.lightHigh &&
               a.param == b.param && a.kind == b.kind && a.materialFlags == b.materialFlags &&
               a.materialColour == b.materialColour;
    };
    // Held in locals: the fills are calls through pointers, after which the members would be read again.
    const QueuedFill* const queue = fillQueue;
    const int count = fillCount;
    RasterVertex* const queued = fillVertices;
    counted_fill([&] {
        RasterSetup setup;
        const QueuedFill* shared = nullptr;  // the fill `setup` was made for
        for (int i = 0; i < count; ++i) {
            const QueuedFill& f = queue[i];
            if (!shared || !sameSetUp(*shared, f, setup)) {
                shared = &f;
                ibMaterial flat;
                if (!f.material) {
                    flat.flags = f.materialFlags;
                    flat.colour = f.materialColour;
                }
                raster_setup(setup, f.flags, target, f.material ? f.material : &flat, f.light, f.fogLevel(),
                             f.textureLevel());
            }
            if (f.covers)
                raster_fill(setup.plan, setup.job, f.count, queued + f.first);
            else
                raster_polygon(setup, f.count, queued + f.first);
        }
    });
    fillCount = fillVertexCount = 0;
}

int vrRenderContext::clipForOutput(uint32_t attributes, int& selector)
{
    static constexpr uint32_t order[5] = {kClipNear, kClipTop, kClipRight, kClipBottom, kClipLeft};
    selector = 0;
    // A face wholly beyond the software fog's end is dropped before any clipping.
    if (drawPath == 0 && beyond_fog_end(*this))
        return 0;
    int count = std::min(vertexCount, static_cast<int>(kWorkVertices));
    if (clipFlags != 0) {
        // Only planes that some vertex lies outside need a clipping pass; a plane that every vertex
        // lies outside leaves nothing.
        uint32_t anyOut = 0, allOut = kClipAll;
        for (int i = 0; i < count; ++i) {
            const uint32_t out = frustum_outcode(workPos[polygon[0][i]]) & clipFlags;
            anyOut |= out;
            allOut &= out;
        }
        if (allOut != 0)
            return 0;
        for (uint32_t flag : order) {
            if ((anyOut & flag) == 0)
                continue;
            count = clipPolygonToFrustumPlane(attributes, count, polygon[selector ^ 1], polygon[selector], flag);
            selector ^= 1;
            if (count == 0)
                return 0;
        }
    }
    count = clipPolygonToPlanes(attributes, count, selector);
    return workOverflow ? 0 : count;
}

// Screen position (12.20, to 1/256 pixel) and reciprocal depth of a work vertex in front of the
// viewer, from its x / y, z / y and 1 / y.
HAULWAY_ALWAYS_INLINE void vrRenderContext::placeVertex(double px, double pz, double rq, RasterVertex& r) const
{
    // Vertices of a clipped polygon lie inside the view volume up to rounding; anything further
    // (a node whose sphere did not hold its faces) is kept on the window's edge.
    const int32_t sx = winX + winHalfW + static_cast<int32_t>(clamp_inline(px, -1.0, 1.0) * winHalfW);
    const int32_t sy = winY + winHalfH - static_cast<int32_t>(clamp_inline(pz, -1.0, 1.0) * winHalfH);
    r.x = (sx + 0x800) & ~0xFFF;
    r.y = (sy + 0x800) & ~0xFFF;
    r.q = static_cast<int32_t>(std::min(rq * 16777215.0, 16777215.0));
}

double vrRenderContext::projectVertex(int index, RasterVertex& r) const
{
    const T_Vector& p = workPos[index];
    const double px = static_cast<double>(p.x) / p.y, pz = static_cast<double>(p.z) / p.y;
    placeVertex(px, pz, 1.0 / p.y, r);
    return px;
}

template <class Each>
HAULWAY_ALWAYS_INLINE void vrRenderContext::projectVertices(const uint32_t* idx, int count, RasterVertex* r,
                                                            Each each) const
{
    // Two vertices at a time: the divisions are most of a projection's time, and the divider
    // takes a pair in one go. The quotients are the same as one at a time.
    using Pair = double __attribute__((vector_size(16)));
    for (int i = 0; i < count; i += 2) {
        const bool two = i + 1 < count;
        const T_Vector& a = workPos[idx[i]];
        const T_Vector& b = workPos[idx[two ? i + 1 : i]];
        const Pair y = {a.y, b.y};
        const Pair x = Pair{a.x, b.x} / y;
        const Pair z = Pair{a.z, b.z} / y;
        const Pair q = Pair{1.0, 1.0} / y;
        placeVertex(x[0], z[0], q[0], r[i]);
        each(i, x[0]);
        if (two) {
            placeVertex(x[1], z[1], q[1], r[i + 1]);
            each(i + 1, x[1]);
        }
    }
}

void vrRenderContext::outputPolygon(uint32_t attributes, const ibMaterial* mat, int flatLevel, float levelValue)
{
    if (!target || !mat)
        return;
    if (attributes & kRasterTextured)
        outputTexturedPolygon(attributes, mat, flatLevel, levelValue);
    else
        outputPlainPolygon(attributes, mat, flatLevel);
}

void vrRenderContext::outputFace(uint32_t attributes, const ibMaterial* mat, int flatLevel)
{
    // The usual face: no vertex outside the view volume's planes the node crosses, no clip planes,
    // drawn by this rasterizer. Clipping would leave it as it is, so it goes out from the work
    // vertices in their order without a clipping pass; a face beyond the fog's end is dropped by
    // the output's fog test as clipping would have dropped it.
    if (drawPath == 0 && (loadedOutcode & clipFlags) == 0 && !hasClipPlanes()) {
        if (attributes & kRasterTextured)
            outputTexturedVertices(attributes, mat, flatLevel, 0.0f, vertexCount, kWorkOrder.data(), loadedBounds);
        else
            outputPlainVertices(attributes, mat, flatLevel, vertexCount, kWorkOrder.data(), true, loadedBounds);
        return;
    }
    outputPolygon(attributes, mat, flatLevel, 0.0f);
}

void vrRenderContext::outputTexturedPolygon(uint32_t attributes, const ibMaterial* mat, int flatLevel,
                                            float levelValue)
{
    int sel = 0;
    const int count = clipForOutput(attributes, sel);
    if (count < 3 || drawn_by_device(*this, attributes, mat, count, sel))
        return;
    outputTexturedVertices(attributes, mat, flatLevel, levelValue, count, polygon[sel],
                           workBounds(count, polygon[sel], true));
}

vrRenderContext::WorkBounds vrRenderContext::workBounds(int count, const uint32_t* idx, bool textured) const
{
    WorkBounds b;
    for (int i = 0; i < count; ++i) {
        const int k = static_cast<int>(idx[i]);
        b.minY = std::min(b.minY, workPos[k].y);
        b.maxY = std::max(b.maxY, workPos[k].y);
        if (textured) {
            b.minU = std::min(b.minU, workU[k]);
            b.minV = std::min(b.minV, workV[k]);
        }
    }
    return b;
}

void vrRenderContext::outputTexturedVertices(uint32_t attributes, const ibMaterial* mat, int flatLevel,
                                             float levelValue, int count, const uint32_t* idx,
                                             const WorkBounds& bounds)
{
    // A vertex at or behind the eye (the least depth is that low) cannot be projected.
    if (bounds.minY <= 0.0f)
        return;
    const double minY = bounds.minY, maxY = bounds.maxY;
    const double minU = std::trunc(static_cast<double>(bounds.minU));
    const double minV = std::trunc(static_cast<double>(bounds.minV));

    const ibImage* tex = mat->texture;
    if (!tex) {
        outputPlainVertices(attributes & ~kTexturingAttributes, mat, flatLevel, count, idx, true, bounds);
        return;
    }
    int level = 0;
    if (attributes & 0x100) {
        double x = minY * minY * levelValue;
        double l = 0.0;
        if (x >= static_cast<double>(tex->width)) {
            l = tex->maxLevel;
        } else if (x >= 1.0) {
            int halvings = 0;
            while (x > 1.0) {
                x *= 0.5;
                ++halvings;
            }
            l = halvings - (1.0 - x);
        }
        level = static_cast<int>(2.0 * levelFraction * l * l + (1.0 - levelFraction) * l);
        level = std::clamp(level, 0, std::max(tex->maxLevel, 0));
    }

    int side = tex->level_width(level);
    const uint8_t* texels = tex->level_pixels(level);
    if (side <= 1 || !texels) {
        // A one-texel level (or one without pixels) is a flat polygon in that texel's colour.
        ibMaterial flat;
        flat.flags = mat->flags;
        flat.colour = mat->colour;
        uint32_t a = attributes & ~kTexturingAttributes;
        if (texels && side == 1) {
            flat.colour = tex->bytesPerPixel == 2 ? (texels[0] | (texels[1] << 8)) : texels[0];
            if (tex->bytesPerPixel == 2)
                a |= kRasterPixelColour;
        }
        outputPlainVertices(a, &flat, flatLevel, count, idx, false, bounds);
        return;
    }
    if (side >= 128)
        side -= 1;
    const double scale = side * 65536.0;

    if (!fog_range(*this, minY, maxY, attributes))
        return;

    const ibPalette* pal = target->palette_of();
    const bool shaded = (attributes & kRasterShaded) && pal;
    double minPx = 1e30, maxPx = -1e30;
    RasterVertex* const slots = fillSlots(count);
    projectVertices(idx, count, slots, [&](int i, double quotient) {
        const int k = static_cast<int>(idx[i]);
        RasterVertex& r = slots[i];
        // The small-polygon width is measured on the single-precision quotients x / y: the double
        // quotient rounded to single precision is exactly that (53 bits >= 2 * 24 + 2), so the
        // projection's own division serves.
        const double px = static_cast<float>(quotient);
        r.u = to_fixed((workU[k] - minU) * scale);
        r.v = to_fixed((workV[k] - minV) * scale);
        if (shaded)
            r.shade = vertex_shade(*pal, workShade[k]);
        minPx = std::min(minPx, px);
        maxPx = std::max(maxPx, px);
    });
    const double width = (maxPx - minPx) * winHalfW;
    if (static_cast<int64_t>(width) >> 20 < 24)
        attributes |= kRasterSmall;
    ++drawCounters.polygons;
    fillPolygon(kFillLevel, attributes & 0xFF, mat, true, flatLevel, level, count);
}

void vrRenderContext::outputPlainPolygon(uint32_t attributes, const ibMaterial* mat, int flatLevel)
{
    int sel = 0;
    const int count = clipForOutput(attributes, sel);
    if (count < 3 || drawn_by_device(*this, attributes, mat, count, sel))
        return;
    outputPlainVertices(attributes, mat, flatLevel, count, polygon[sel], true,
                        workBounds(count, polygon[sel], false));
}

void vrRenderContext::outputPlainVertices(uint32_t attributes, const ibMaterial* mat, int flatLevel, int count,
                                          const uint32_t* idx, bool lasting, const WorkBounds& bounds)
{
    if (bounds.minY <= 0.0f)
        return;
    const double minY = bounds.minY, maxY = bounds.maxY;
    if (!fog_range(*this, minY, maxY, attributes))
        return;
    const ibPalette* pal = target->palette_of();
    const bool shaded = (attributes & kRasterShaded) && pal;
    RasterVertex* const slots = fillSlots(count);
    projectVertices(idx, count, slots, [&](int i, double) {
        RasterVertex& r = slots[i];
        if ((renderOptions & kRenderDepth) == 0)
            r.q = 0;
        if (shaded)
            r.shade = vertex_shade(*pal, workShade[idx[i]]);
    });
    ++drawCounters.polygons;
    const uint32_t flags = attributes & (kRasterFog | kRasterShaded | kRasterPixelColour);
    if (attributes & kRasterFog)
        fillPolygon(kFillFog, flags, mat, lasting, flatLevel, static_cast<int32_t>(16777215.0 / minY), count);
    else
        fillPolygon(kFillPlain, flags, mat, lasting, flatLevel, 0, count);
}
