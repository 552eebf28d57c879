// Scan-line polygon filler of the software rasterizer: edge tables, span fillers and per-pixel loops.
#pragma once

#include <cstdint>

#include "engine/always_inline.h"

// Screen vertex of the polygon work area.
struct RasterVertex {
    int32_t x = 0;      // screen x, 12.20 fixed point
    int32_t y = 0;      // screen y, 12.20
    int32_t q = 0;      // reciprocal depth (larger = nearer), 24 bits
    int32_t u = 0;      // texels, 16.16
    int32_t v = 0;      // texels, 16.16
    int32_t shade = 0;  // intensity level, 20 fraction bits; the integer part picks an intensity table
};

// Polygon flags (also the attribute flags of the polygon output).
enum RasterFlag : uint32_t {
    kRasterTransposed = 0x01,
    kRasterConstantDepth = 0x02,
    kRasterSmall = 0x10,
    kRasterTextured = 0x20,
    kRasterFog = 0x40,
    kRasterShaded = 0x80,
    kRasterPixelColour = 0x100,  // for raster_polygon: the material colour is already a pixel value
};

// Lines the edge tables hold; taller targets are drawn only down to this line. Screen positions are
// 12.20 fixed point, so 2048 pixels (the last at 2047.x) is as far as a side can reach.
constexpr int kEdgeTableLines = 2048;

// Everything one polygon fill needs, resolved from the surface, palette and material by the caller.
struct RasterJob {
    // target page
    uint8_t* page = nullptr;
    int32_t width = 0, height = 0;
    int32_t bytesPerPixel = 1;
    int32_t pitch = 0;
    uint16_t* depth = nullptr;  // null: no depth test
    int32_t depthPitch = 0;     // in 16-bit words

    // colour of flat and Gouraud fills (a palette index on 8-bit pages, else a pixel)
    uint32_t colour = 0;
    // flat translucency: the blend row of the colour (8-bit: 256 u8 by background index;
    // 16-bit: 32768 u16 by background 15-bit colour); 32-bit pages blend by `alpha`
    const uint8_t* blendRow = nullptr;
    bool translucent = false;
    uint32_t alpha = 255;

    // intensity tables for Gouraud spans and shaded textures
    const uint8_t* const* intensity = nullptr;
    int32_t intensityCount = 0;
    // a fixed translation table (light level) applied to texels, and its row among the intensity
    // tables (-1: none); with fog the row shades the texel before the fog table fogs it
    const uint8_t* table = nullptr;
    int32_t lightRow = -1;
    // fog: per run (textured) or per polygon (Gouraud) translation table from a reciprocal depth
    bool fog = false;
    const uint8_t* (*fogTableAt)(const void* context, int32_t q) = nullptr;
    uint32_t (*fogWordAt)(const void* context, int32_t q) = nullptr;  // 32-bit pages
    const void* fogContext = nullptr;
    int32_t fogQ = 0;  // depth used for a Gouraud polygon's single fog table
    // The palette's fog tables by level with the fog range's reciprocals: when set, 8- and 16-bit
    // runs pick their table here (fog_level) instead of calling fogTableAt once per run.
    const uint8_t* const* fogTables = nullptr;
    int32_t fogTableCount = 0;
    int32_t fogNearInv = 0, fogFarInv = 0;
    uint64_t fogReciprocal = 0;  // exact_reciprocal(fogNearInv - fogFarInv), or 0

    // texture level: 2^sizeShift texels square, pixels of the page's size
    const uint8_t* texels = nullptr;
    int32_t sizeShift = 0;
    bool key = false;  // colour 0 is transparent

    int32_t spanShift = 5;  // perspective runs of 2^spanShift pixels
};

// (a * b) / c truncated, for a fog level or amount: a 32-bit division whenever the operands allow
// it (they do for every depth with up to 256 tables), since it is taken once per perspective run.
inline int64_t fog_share(int64_t a, int64_t b, int64_t c)
{
    const int64_t p = a * b;
    if (p >= 0 && p <= INT64_C(0xFFFFFFFF) && c > 0 && c <= INT64_C(0xFFFFFFFF))
        return static_cast<uint32_t>(p) / static_cast<uint32_t>(c);
    return p / c;
}

// ceil(2^64 / n) for 2 <= n < 2^32: the high half of its product with any value below 2^32 is
// that value divided by n, exactly (a multiply instead of a division by a divisor used often).
constexpr uint64_t exact_reciprocal(uint64_t n)
{
    return ~uint64_t{0} / n + 1;
}
inline uint64_t divide_by_reciprocal(uint64_t value, uint64_t reciprocal)
{
    return static_cast<uint64_t>((static_cast<unsigned __int128>(value) * reciprocal) >> 64);
}

// The fog level (0 nearest .. count - 1) of a reciprocal depth q (24 bits) between the fog range's
// near and far reciprocals (16.16, q >> 8): (near - z) * count / (near - far), truncated.
// reciprocal: exact_reciprocal(near - far) when the caller keeps it, else 0.
inline int fog_level(int32_t q, int32_t nearInv, int32_t farInv, int count, uint64_t reciprocal = 0)
{
    const int64_t z = q >> 8;
    if (z >= nearInv)
        return 0;
    if (z <= farInv)
        return count - 1;
    const int64_t p = (nearInv - z) * count;
    if (reciprocal != 0 && p >= 0 && p <= INT64_C(0xFFFFFFFF))
        return static_cast<int>(divide_by_reciprocal(static_cast<uint64_t>(p), reciprocal));
    return static_cast<int>(fog_share(nearInv - z, count, static_cast<int64_t>(nearInv) - farInv));
}

// Winding selector set by the scene code (0 or 1): which edge table an edge goes to.
extern int32_t edgeSide;

struct SpanArgs;

// What a fill decides from its flags and job alone, once for every polygon drawn with them: the
// walker and filler, the per-pixel loop and the first state of each span. Polygons of one surface
// and material come in long runs; each polygon then pays only for its own edges and spans.
struct RasterPlan {
    using Fill = void (*)(const RasterPlan& plan, const RasterJob& job, int count, const RasterVertex* vertices);
    using Loop = void (*)(const SpanArgs& args, const RasterJob& job);
    Fill fill = nullptr;             // null: the job draws nothing
    Loop loop = nullptr;
    const uint8_t* table = nullptr;  // translation table every span starts with
    uint32_t fogWord = 0;            // 32-bit pages: the fog word every span starts with
    int32_t shade = 0;               // the constant shade of a lit texture under fog
    bool fog = false;                // textured runs pick their own fog table
};

// Plans fills of the flags with the job (see raster_fill). The job must outlive the plan's use
// unchanged: the plan holds what was read from it.
void raster_plan(uint32_t flags, const RasterJob& job, RasterPlan& plan);
// Fills one convex polygon as planned.
inline void raster_fill(const RasterPlan& plan, const RasterJob& job, int count, const RasterVertex* vertices)
{
    if (plan.fill && count >= 3 && vertices)
        plan.fill(plan, job, count, vertices);
}

// Fills one convex polygon of count vertices. The flags choose the walker and filler:
// kRasterTextured (with kRasterSmall, kRasterConstantDepth, kRasterTransposed, kRasterShaded),
// kRasterShaded alone (Gouraud), or none (flat). Writes stay inside the page, the depth buffer
// and the edge tables whatever the vertices are.
void raster_fill(uint32_t flags, const RasterJob& job, int count, const RasterVertex* vertices);

// True when raster_fill would mark no line for the polygon (not turned by kRasterTransposed): all
// its vertices inside one line and none exactly on the line's top, where an edge inside one line
// is drawn. raster_polygon drops such slivers before their fill is set up.
HAULWAY_ALWAYS_INLINE bool raster_covers_no_line(int count, const RasterVertex* v)
{
    const int32_t line = v[0].y >> 20;
    for (int i = 0; i < count; ++i)
        if ((v[i].y >> 20) != line || (v[i].y & 0xFFC00) == 0)
            return false;
    return true;
}

// True when raster_fill would draw no pixel of a polygon (not turned by kRasterTransposed) whose
// least and greatest vertex x are lo and hi, because no span can reach a whole pixel: every vertex
// inside one pixel column, none within a sixteenth of the column's left side, where a span starts.
// The edge walk's x lies within 1/2048 pixel of the exact value between the ends, so the test keeps
// a margin of 1/256 pixel.
HAULWAY_ALWAYS_INLINE bool raster_spans_no_column(int32_t lo, int32_t hi)
{
    constexpr int64_t kMargin = 1 << 12;
    const int64_t left = static_cast<int64_t>(lo) - kMargin, right = static_cast<int64_t>(hi) + kMargin;
    // The first column a span from `left` can start at, past the last one that `right` reaches.
    return (left >> 20) + ((left & 0xF0000) != 0) > (right >> 20);
}

// The same for the polygon's vertices.
HAULWAY_ALWAYS_INLINE bool raster_covers_no_column(int count, const RasterVertex* v)
{
    int32_t lo = v[0].x, hi = v[0].x;
    for (int i = 1; i < count; ++i) {
        lo = v[i].x < lo ? v[i].x : lo;
        hi = v[i].x > hi ? v[i].x : hi;
    }
    return raster_spans_no_column(lo, hi);
}

// True for a sliver inside one line or one pixel column: raster_fill would fill nothing of it.
HAULWAY_ALWAYS_INLINE bool raster_fills_nothing(int count, const RasterVertex* v)
{
    return raster_covers_no_line(count, v) || raster_covers_no_column(count, v);
}

// 16-bit layout used when a 16-bit pixel indexes a table (1 = 565, 0 = 555).
void set_raster_565(int flag);

// Statistics read by the render statistics.
struct RasterStats {
    uint64_t pixels = 0;  // pixels spanned
    uint64_t runs = 0;    // perspective runs drawn
};
RasterStats& raster_stats();
