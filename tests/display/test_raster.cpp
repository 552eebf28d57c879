// Software polygon filler: coverage, depth order, perspective texturing, fog, shading and bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "display/image.h"
#include "display/material.h"
#include "display/palette.h"
#include "display/raster.h"
#include "display/raster_fill.h"
#include "display/raster_loops.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "raster_vertex.h"

namespace {

// A small page with guard bytes on both sides, so writes outside it show.
struct Page {
    static constexpr int kGuard = 4096;
    int w, h, bpp;
    std::vector<uint8_t> mem;
    std::vector<uint16_t> depth;
    RasterJob job;

    Page(int width, int height, int bytes = 1, bool withDepth = false)
        : w(width), h(height), bpp(bytes), mem(static_cast<size_t>(width) * height * bytes + 2 * kGuard, 0xEE)
    {
        std::memset(mem.data() + kGuard, 0, static_cast<size_t>(w) * h * bpp);
        job.page = mem.data() + kGuard;
        job.width = w;
        job.height = h;
        job.bytesPerPixel = bpp;
        job.pitch = w * bpp;
        if (withDepth) {
            depth.assign(static_cast<size_t>(w) * h, 0);
            job.depth = depth.data();
            job.depthPitch = w;
        }
    }
    uint32_t at(int x, int y) const
    {
        const uint8_t* p = mem.data() + kGuard + (static_cast<size_t>(y) * w + x) * bpp;
        if (bpp == 1) return p[0];
        if (bpp == 2) return p[0] | (p[1] << 8);
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    int count(uint32_t value) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += at(x, y) == value;
        return n;
    }
    bool guards_intact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (mem[i] != 0xEE || mem[mem.size() - 1 - i] != 0xEE)
                return false;
        return true;
    }
};

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edgeSide = 0;
        set_raster_565(1);
    }
};

TEST_F(RasterTest, FlatSquareCoversItsPixelsOnly)
{
    Page p(16, 16);
    p.job.colour = 7;
    // Top-left, bottom-left, bottom-right, top-right: the winding that fills with edgeSide 0.
    RasterVertex quad[4] = {vtx(2, 3), vtx(2, 9), vtx(10, 9), vtx(10, 3)};
    raster_fill(0, p.job, 4, quad);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x <= 10 && y >= 3 && y <= 9;
            EXPECT_EQ(p.at(x, y), inside ? 7u : 0u) << x << "," << y;
        }
}

TEST_F(RasterTest, OppositeWindingNeedsTheOtherEdgeSide)
{
    Page p(16, 16);
    p.job.colour = 3;
    RasterVertex quad[4] = {vtx(10, 3), vtx(10, 9), vtx(2, 9), vtx(2, 3)};
    raster_fill(0, p.job, 4, quad);
    EXPECT_EQ(p.count(3), 0);
    edgeSide = 1;
    raster_fill(0, p.job, 4, quad);
    EXPECT_EQ(p.count(3), 9 * 7);
}

TEST_F(RasterTest, EdgeStartsOnTheLineItTouchesOrTheNext)
{
    struct Case {
        double top;
        int firstLine;
    } cases[] = {{4.0, 4}, {4.001, 5}, {3.999, 4}};
    for (const Case& c : cases) {
        Page p(8, 12);
        p.job.colour = 1;
        RasterVertex quad[4] = {vtx(1, c.top), vtx(1, 8), vtx(6, 8), vtx(6, c.top)};
        raster_fill(0, p.job, 4, quad);
        EXPECT_EQ(p.at(3, c.firstLine - 1), 0u) << c.top;
        EXPECT_EQ(p.at(3, c.firstLine), 1u) << c.top;
    }
}

TEST_F(RasterTest, SpanStartRoundsBySixteenthsExceptFlatWithoutDepth)
{
    struct Case {
        double left;
        bool depth;
        int firstPixel;
    } cases[] = {
        {3.03, true, 3},   // under 1/16 past the boundary: starts on it
        {3.07, true, 4},   // 1/16 or more: the next pixel
        {3.03, false, 4},  // flat without depth: any fraction moves right
        {3.0, false, 3},
    };
    for (const Case& c : cases) {
        Page p(12, 6, 1, c.depth);
        p.job.colour = 9;
        RasterVertex quad[4] = {vtx(c.left, 1), vtx(c.left, 4), vtx(9, 4), vtx(9, 1)};
        raster_fill(0, p.job, 4, quad);
        EXPECT_EQ(p.at(c.firstPixel - 1, 2), 0u) << c.left;
        EXPECT_EQ(p.at(c.firstPixel, 2), 9u) << c.left;
    }
}

TEST_F(RasterTest, NearerTriangleWinsWhateverTheOrder)
{
    for (int order = 0; order < 2; ++order) {
        Page p(20, 20, 1, true);
        RasterVertex nearTri[3] = {vtx(2, 2, 2.0), vtx(2, 16, 2.0), vtx(16, 16, 2.0)};
        RasterVertex farTri[3] = {vtx(4, 4, 5.0), vtx(4, 18, 5.0), vtx(18, 18, 5.0)};
        auto drawNear = [&] { p.job.colour = 1; raster_fill(0, p.job, 3, nearTri); };
        auto drawFar = [&] { p.job.colour = 2; raster_fill(0, p.job, 3, farTri); };
        if (order == 0) { drawNear(); drawFar(); } else { drawFar(); drawNear(); }
        EXPECT_EQ(p.at(8, 12), 1u) << "overlap, order " << order;
        EXPECT_EQ(p.at(5, 17), 2u) << "far only, order " << order;
        EXPECT_EQ(p.at(3, 10), 1u) << "near only, order " << order;
    }
}

TEST_F(RasterTest, DepthTestInterpolatesAcrossATiltedPolygon)
{
    // Two triangles that cross: the left one is near on the left, far on the right.
    Page p(32, 8, 1, true);
    RasterVertex tilted[4] = {vtx(0, 0, 1.5), vtx(0, 7, 1.5), vtx(31, 7, 8.0), vtx(31, 0, 8.0)};
    RasterVertex flat[4] = {vtx(0, 0, 3.0), vtx(0, 7, 3.0), vtx(31, 7, 3.0), vtx(31, 0, 3.0)};
    p.job.colour = 1;
    raster_fill(0, p.job, 4, tilted);
    p.job.colour = 2;
    raster_fill(0, p.job, 4, flat);
    EXPECT_EQ(p.at(2, 4), 1u);
    EXPECT_EQ(p.at(29, 4), 2u);
}

// A texture whose texel holds its column: each written pixel tells which column it sampled.
std::vector<uint8_t> column_texture(int shift)
{
    const int n = 1 << shift;
    std::vector<uint8_t> t(static_cast<size_t>(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            t[r * n + c] = static_cast<uint8_t>(c + 1);
    return t;
}

TEST_F(RasterTest, PerspectiveTexturingFollowsDepthNotScreenDistance)
{
    // A wall receding to the right: depth 1 on the left, 4 on the right, u 0..64 texels.
    auto tex = column_texture(6);
    Page p(128, 4);
    p.job.texels = tex.data();
    p.job.sizeShift = 6;
    p.job.spanShift = 5;
    RasterVertex quad[4] = {vtx(0, 0, 1.0, 0, 0), vtx(0, 3, 1.0, 0, 0), vtx(127, 3, 4.0, 63.9, 0),
                            vtx(127, 0, 4.0, 63.9, 0)};
    raster_fill(kRasterTextured, p.job, 4, quad);
    // At screen fraction s, the texture fraction is s*qR / (qL + s*(qR - qL)) with q = 1/depth.
    for (int x : {16, 48, 64, 100}) {
        const double s = x / 128.0;
        const double t = s * 0.25 / (1.0 + s * (0.25 - 1.0));
        const int expected = static_cast<int>(t * 63.9) + 1;
        EXPECT_NEAR(static_cast<int>(p.at(x, 1)), expected, 1) << x;
    }
    // The middle of the screen is far less than half-way through the texture.
    EXPECT_LT(p.at(64, 1), 20u);
}

TEST_F(RasterTest, PerspectiveTexturingFollowsDepthDownTheEdges)
{
    // A floor strip narrower than one run, receding downwards: depth 1 at the top line, 4 at line
    // 128, u 0..64 texels from top to bottom; every span takes its texel from its edges.
    auto tex = column_texture(6);
    Page p(8, 130);
    p.job.texels = tex.data();
    p.job.sizeShift = 6;
    p.job.spanShift = 5;
    RasterVertex quad[4] = {vtx(0, 0, 1.0, 0, 0), vtx(0, 128, 4.0, 63.9, 0), vtx(7, 128, 4.0, 63.9, 0),
                            vtx(7, 0, 1.0, 0, 0)};
    raster_fill(kRasterTextured, p.job, 4, quad);
    for (int y : {16, 48, 64, 100}) {
        const double s = y / 128.0;
        const double t = s * 0.25 / (1.0 + s * (0.25 - 1.0));
        EXPECT_NEAR(static_cast<int>(p.at(3, y)), static_cast<int>(t * 63.9) + 1, 1) << y;
    }
}

// A wall wide enough for many perspective runs, drawn with and without a depth buffer and a
// light table: every pixel is the texel the runs' exact ends give, u at run end i being
// uL + du * i qR / (qL count + i dq) truncated, stepped linearly inside the run.
TEST_F(RasterTest, PerspectiveRunsTakeTheirEndsExactlyWithOrWithoutDepth)
{
    constexpr int kShift = 7, kWidth = 1000, kRun = 32;
    auto tex = column_texture(kShift);
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i * 7 + 3);
    const RasterVertex left = vtx(0, 0, 1.5, 3.25, 0), right = vtx(kWidth - 1, 0, 9.0, 120.5, 0);
    auto end_u = [&](int i) -> int64_t {
        if (i == kWidth)
            return right.u;
        const double den = static_cast<double>(left.q) * kWidth + i * (static_cast<double>(right.q) - left.q);
        const double t = i * static_cast<double>(right.q) / den;
        return static_cast<int64_t>(left.u + (static_cast<double>(right.u) - left.u) * t);
    };
    for (const bool depth : {false, true})
        for (const bool lit : {false, true}) {
            Page p(kWidth, 4, 1, depth);
            p.job.texels = tex.data();
            p.job.sizeShift = kShift;
            p.job.spanShift = 5;
            p.job.table = lit ? table.data() : nullptr;
            RasterVertex quad[4] = {left, left, right, right};
            quad[1].y = quad[2].y = 3 << 20;
            raster_fill(kRasterTextured, p.job, 4, quad);
            int wrong = 0;
            for (int s = 0; s < kWidth; s += kRun) {
                const int e = std::min(s + kRun, kWidth);
                const int64_t u0 = end_u(s), step = (end_u(e) - u0) / (e - s);
                for (int x = s; x < e; ++x) {
                    const uint32_t u = (static_cast<uint32_t>(u0) << (16 - kShift)) +
                                       static_cast<uint32_t>(x - s) * (static_cast<uint32_t>(step) << (16 - kShift));
                    const uint32_t texel = tex[u >> (32 - kShift)];
                    wrong += p.at(x, 1) != (lit ? table[texel] : texel);
                }
            }
            EXPECT_EQ(wrong, 0) << "depth " << depth << ", table " << lit;
        }
}

TEST_F(RasterTest, EdgeShorterThanTheWalkStepKeepsItsTopTexel)
{
    // The top edge runs from just above line 10 to just below it, less than the walk's 1/1024-line
    // step high, between different depths, and is the left end of line 10: that line starts with
    // its top end's texel, not at a share of the way found by dividing by a height rounded to nothing.
    auto tex = column_texture(6);
    const RasterVertex top = vtx(6, 10 - 0.0001, 3.0, 5.5, 0), below = vtx(2, 10 + 0.0001, 1.0, 40.5, 0);
    const RasterVertex tip = vtx(10, 20, 3.0, 5.5, 0);
    int drawn = 0;
    for (int side : {0, 1}) {
        edgeSide = side;
        Page p(12, 24);
        p.job.texels = tex.data();
        p.job.sizeShift = 6;
        RasterVertex tri[3] = {below, tip, top};  // the short edge walked last: its line 10 stands
        raster_fill(kRasterTextured, p.job, 3, tri);
        if (p.at(7, 15) == 0)
            continue;  // the winding this edge side leaves undrawn
        ++drawn;
        EXPECT_EQ(p.at(6, 10), 6u);
    }
    EXPECT_EQ(drawn, 1);
}

TEST_F(RasterTest, TrianglesSharingEdgesCoverEveryPixelOnce)
{
    // A mesh of slanted triangles at fractional positions over the whole page and beyond its top
    // and sides, at different depths: every edge is walked by the two triangles on either side of
    // it, in opposite directions, and each of its lines must end where the neighbour's begins.
    const double xs[4] = {-3.5, 13.37, 29.81, 50.2}, ys[4] = {-5.25, 9.61, 22.13, 37.5};
    RasterVertex grid[4][4];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
            const double x = xs[i] + (inner ? 0.37 * (i - 2 * j) : 0.0), y = ys[j] + (inner ? 0.29 * (i + j) : 0.0);
            grid[j][i] = vtx(x, y, 1.0 + 0.7 * i + 1.3 * j, 3.1 * i, 2.3 * j);
        }
    std::vector<std::array<RasterVertex, 3>> triangles;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Top-left, bottom-left, bottom-right and top-right: the winding edgeSide 0 fills.
            const RasterVertex &tl = grid[j][i], &bl = grid[j + 1][i], &br = grid[j + 1][i + 1], &tr = grid[j][i + 1];
            if ((i + j) % 2 == 0) {
                triangles.push_back({tl, bl, br});
                triangles.push_back({br, tr, tl});
            } else {
                triangles.push_back({bl, br, tr});
                triangles.push_back({tr, tl, bl});
            }
        }
    std::vector<uint8_t> texels(64, 5);
    // Flat without depth starts a span past any fraction, so neighbours tile the page exactly; the
    // other fills start a span under a sixteenth past a pixel's boundary on that pixel, which the
    // neighbour's span also ends on: covered twice there, but never left out.
    const struct {
        uint32_t flags;
        bool depth;
        int most;
    } modes[] = {{0, false, 1}, {0, true, 2}, {kRasterTextured, true, 2}, {kRasterTextured | kRasterSmall, true, 2}};
    for (const auto& m : modes) {
        std::vector<int> covered(48 * 34, 0);
        for (const auto& t : triangles) {
            Page p(48, 34, 1, m.depth);
            p.job.colour = 5;
            p.job.texels = texels.data();
            p.job.sizeShift = 3;
            raster_fill(m.flags, p.job, 3, t.data());
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x)
                    covered[y * p.w + x] += p.at(x, y) == 5;
        }
        const auto [fewest, most] = std::minmax_element(covered.begin(), covered.end());
        EXPECT_EQ(*fewest, 1) << "flags " << m.flags << (m.depth ? " with depth" : "");
        EXPECT_LE(*most, m.most) << "flags " << m.flags << (m.depth ? " with depth" : "");
    }
}

TEST_F(RasterTest, APolygonIsTakenForEmptyOnlyWhenNoFillDrawsAPixelOfIt)
{
    // Slivers and specks around pixel columns: under a pixel wide, some starting within a
    // sixteenth of a column's side (where a span starts), a few lines tall, both windings. Whatever
    // raster_covers_no_column calls empty must fill nothing in any fill; the test must also find
    // the specks between columns, or it saves nothing.
    std::vector<uint8_t> texels(64, 5);
    const struct {
        uint32_t flags;
        bool depth;
    } modes[] = {{0, false}, {0, true}, {kRasterTextured, true}, {kRasterTextured | kRasterSmall, true}};
    uint32_t seed = 12345;
    auto next = [&](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
    };
    int empty = 0, drawn = 0;
    for (int k = 0; k < 3000; ++k) {
        const double column = 4 + (k % 5);
        const double left = column + (k % 3 == 0 ? next(-0.08, 0.08) : next(-0.2, 0.9));
        const double width = k % 4 == 0 ? next(0.0, 0.05) : next(0.0, 1.3);
        const double top = next(1.0, 3.0), height = next(0.3, 4.0);
        RasterVertex quad[4] = {vtx(left, top, 2.0, 0.5, 0.5), vtx(left + next(0.0, width), top + height, 3.0, 1.5, 6.0),
                                vtx(left + width, top + height * next(0.3, 1.0), 2.5, 6.5, 3.0),
                                vtx(left + width * next(0.0, 1.0), top, 2.0, 3.0, 0.5)};
        if (k % 2)
            std::reverse(quad, quad + 4);
        const int count = k % 3 == 1 ? 3 : 4;
        const bool none = raster_covers_no_column(count, quad);
        empty += none;
        for (const auto& m : modes) {
            Page p(16, 10, 1, m.depth);
            p.job.colour = 5;
            p.job.texels = texels.data();
            p.job.sizeShift = 3;
            raster_fill(m.flags, p.job, count, quad);
            const int pixels = p.count(5);
            drawn += pixels > 0;
            if (none) {
                ASSERT_EQ(pixels, 0) << "polygon " << k << " at " << left << ", " << width << " wide, flags " << m.flags;
            }
        }
    }
    EXPECT_GT(empty, 300);
    EXPECT_GT(drawn, 1000);
}

TEST_F(RasterTest, TextureCoordinatesWrapAtTheTextureSize)
{
    auto tex = column_texture(4);
    Page p(40, 4, 1, true);
    p.job.texels = tex.data();
    p.job.sizeShift = 4;
    RasterVertex quad[4] = {vtx(0, 0, 1, 0, 0), vtx(0, 3, 1, 0, 0), vtx(39, 3, 1, 40, 0), vtx(39, 0, 1, 40, 0)};
    raster_fill(kRasterTextured | kRasterConstantDepth, p.job, 4, quad);
    EXPECT_EQ(p.at(0, 1), 1u);
    EXPECT_EQ(p.at(17, 1), 2u);  // u 17.4: column 1 after one wrap
}

TEST_F(RasterTest, ColourKeyLeavesPixelAndDepthBehind)
{
    std::vector<uint8_t> tex(16 * 16, 0);  // all transparent but one column
    for (int r = 0; r < 16; ++r)
        tex[r * 16 + 5] = 42;
    Page p(16, 4, 1, true);
    std::fill(p.mem.begin() + Page::kGuard, p.mem.begin() + Page::kGuard + 64, 9);
    p.job.texels = tex.data();
    p.job.sizeShift = 4;
    p.job.key = true;
    RasterVertex quad[4] = {vtx(0, 0, 1, 0, 0), vtx(0, 3, 1, 0, 0), vtx(15, 3, 1, 15.99, 0),
                            vtx(15, 0, 1, 15.99, 0)};
    raster_fill(kRasterTextured | kRasterConstantDepth, p.job, 4, quad);
    EXPECT_EQ(p.at(5, 1), 42u);
    EXPECT_EQ(p.at(4, 1), 9u);
    EXPECT_EQ(p.depth[1 * 16 + 4], 0u);
    EXPECT_NE(p.depth[1 * 16 + 5], 0u);
}

// Fog tables by depth: near (large q) gives the identity, far gives colour 200.
struct FogFixture {
    uint8_t identity[256], fogged[256];
    FogFixture()
    {
        for (int i = 0; i < 256; ++i) {
            identity[i] = static_cast<uint8_t>(i);
            fogged[i] = 200;
        }
    }
    static const uint8_t* table_at(const void* ctx, int32_t q)
    {
        const auto* f = static_cast<const FogFixture*>(ctx);
        return q > 16777215 / 10 ? f->identity : f->fogged;  // beyond depth 10 fully fogged
    }
};

TEST_F(RasterTest, FogFollowsTheDepthOfEachRun)
{
    FogFixture fog;
    auto tex = column_texture(6);
    Page p(128, 4);
    p.job.texels = tex.data();
    p.job.sizeShift = 6;
    p.job.spanShift = 4;
    p.job.fog = true;
    p.job.fogTableAt = &FogFixture::table_at;
    p.job.fogContext = &fog;
    // Depth 2 on the left to 40 on the right.
    RasterVertex quad[4] = {vtx(0, 0, 2, 0, 0), vtx(0, 3, 2, 0, 0), vtx(127, 3, 40, 63, 0), vtx(127, 0, 40, 63, 0)};
    raster_fill(kRasterTextured | kRasterSmall, p.job, 4, quad);  // fog overrides the small path
    EXPECT_LT(p.at(1, 1), 200u);
    EXPECT_EQ(p.at(120, 1), 200u);
    int fogged = 0;
    for (int x = 0; x < 128; ++x)
        fogged += p.at(x, 1) == 200;
    // q is linear on screen: depth 10 is passed at s = 0.842 (x 107.8), so only the run starting
    // at 112 begins beyond it.
    EXPECT_EQ(fogged, 128 - 112);
}

TEST_F(RasterTest, GouraudPicksIntensityTablesAlongTheSpan)
{
    static uint8_t tables[4][256];
    const uint8_t* ptrs[4];
    for (int level = 0; level < 4; ++level) {
        std::memset(tables[level], 10 * (level + 1), 256);
        ptrs[level] = tables[level];
    }
    Page p(64, 2);
    p.job.colour = 5;
    p.job.intensity = ptrs;
    p.job.intensityCount = 4;
    RasterVertex quad[4] = {vtx(0, 0, 1, 0, 0, 0.5), vtx(0, 1, 1, 0, 0, 0.5), vtx(63, 1, 1, 0, 0, 3.5),
                            vtx(63, 0, 1, 0, 0, 3.5)};
    raster_fill(kRasterShaded, p.job, 4, quad);
    EXPECT_EQ(p.at(0, 0), 10u);
    EXPECT_EQ(p.at(63, 0), 40u);
    for (int x = 1; x < 64; ++x)
        EXPECT_GE(p.at(x, 0), p.at(x - 1, 0)) << x;
}

TEST_F(RasterTest, SixteenBitFlatAndTexturedFills)
{
    Page p(16, 8, 2, true);
    p.job.colour = 0xF81F;
    RasterVertex quad[4] = {vtx(1, 1), vtx(1, 6), vtx(14, 6), vtx(14, 1)};
    raster_fill(0, p.job, 4, quad);
    EXPECT_EQ(p.at(5, 3), 0xF81Fu);
    std::vector<uint16_t> tex(4 * 4);
    for (int i = 0; i < 16; ++i)
        tex[i] = static_cast<uint16_t>(0x1000 + (i & 3));
    p.job.texels = reinterpret_cast<const uint8_t*>(tex.data());
    p.job.sizeShift = 2;
    RasterVertex near[4] = {vtx(0, 0, 0.5, 0, 0), vtx(0, 7, 0.5, 0, 0), vtx(15, 7, 0.5, 3.99, 0),
                            vtx(15, 0, 0.5, 3.99, 0)};
    raster_fill(kRasterTextured, p.job, 4, near);
    EXPECT_EQ(p.at(0, 3), 0x1000u);
    EXPECT_EQ(p.at(15, 3), 0x1003u);
    EXPECT_TRUE(p.guards_intact());
}

// A texture of 2^shift texels square whose texel holds its row + 1, in texels of bpp bytes.
std::vector<uint8_t> row_texture(int shift, int bpp)
{
    const int n = 1 << shift;
    std::vector<uint8_t> t(static_cast<size_t>(n) * n * bpp, 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            t[(static_cast<size_t>(r) * n + c) * bpp] = static_cast<uint8_t>(r + 1);
    return t;
}

TEST_F(RasterTest, TransposedModeFillsAWallColumnByColumn)
{
    // A wall receding to the right (depth constant down each column) with u running across it:
    // drawn column by column it samples the perspective-correct column everywhere, on every pixel
    // size, with and without depth, and writes nothing outside the page.
    for (int bpp : {1, 2, 4}) {
        for (bool depth : {false, true}) {
            auto tex = column_texture(6);
            std::vector<uint8_t> wide(tex.size() * bpp, 0);
            for (size_t i = 0; i < tex.size(); ++i)
                wide[i * bpp] = tex[i];
            Page p(128, 40, bpp, depth);
            p.job.texels = wide.data();
            p.job.sizeShift = 6;
            RasterVertex quad[4] = {vtx(0, 0, 1.0, 0, 0), vtx(0, 39, 1.0, 0, 0), vtx(127, 39, 4.0, 63.9, 0),
                                    vtx(127, 0, 4.0, 63.9, 0)};
            raster_fill(kRasterTextured | kRasterTransposed, p.job, 4, quad);
            for (int x : {0, 16, 48, 64, 100, 127}) {
                const double s = x / 127.0;
                const double t = s * 0.25 / (1.0 + s * (0.25 - 1.0));
                const int expected = static_cast<int>(t * 63.9) + 1;
                for (int y : {0, 20, 39})
                    EXPECT_NEAR(static_cast<int>(p.at(x, y) & 0xFF), expected, 1)
                        << x << "," << y << " bpp " << bpp << " depth " << depth;
            }
            if (depth) {
                EXPECT_GT(p.depth[20 * 128 + 2], p.depth[20 * 128 + 120]);  // nearer on the left
                EXPECT_EQ(p.depth[20 * 128 + 2], p.depth[5 * 128 + 2]);     // constant down a column
            }
            EXPECT_TRUE(p.guards_intact()) << "bpp " << bpp;
        }
    }
}

TEST_F(RasterTest, TransposedModeStepsLinearlyDownEachColumn)
{
    // A floor receding upwards (depth varies down the columns): the transposed filler steps the
    // texture linearly down each column, where the perspective path would bend it towards the far end.
    auto tex = row_texture(6, 1);
    Page turned(8, 128), upright(8, 128);
    RasterVertex quad[4] = {vtx(0, 0, 4.0, 0, 0), vtx(0, 127, 1.0, 0, 63.9), vtx(7, 127, 1.0, 0, 63.9),
                            vtx(7, 0, 4.0, 0, 0)};
    for (Page* p : {&turned, &upright}) {
        p->job.texels = tex.data();
        p->job.sizeShift = 6;
    }
    raster_fill(kRasterTextured | kRasterTransposed, turned.job, 4, quad);
    raster_fill(kRasterTextured, upright.job, 4, quad);
    for (int y : {0, 32, 64, 96, 127})
        EXPECT_NEAR(static_cast<int>(turned.at(3, y)), static_cast<int>(y / 127.0 * 63.9) + 1, 1) << y;
    EXPECT_GT(upright.at(3, 64), turned.at(3, 64) + 10);
}

TEST_F(RasterTest, WildVerticesStayInsideThePageAndTables)
{
    // A target taller than the edge tables and polygons far off every side.
    struct Case {
        int w, h;
        std::vector<RasterVertex> poly;
    } cases[] = {
        {8, 2100, {vtx(-2040, -2040), vtx(-2040, 2047.99), vtx(2040, 2047.99), vtx(2040, -2040)}},
        {64, 48, {vtx(-1e3, 10), vtx(30, 2000), vtx(1e3, -500)}},
        {64, 48, {vtx(30, -2040), vtx(-2040, 2040), vtx(2040, 2040)}},
        {64, 48, {vtx(10, 10), vtx(10, 10), vtx(10, 10)}},
    };
    for (auto& c : cases) {
        for (int bpp : {1, 2, 4}) {
            Page p(c.w, c.h, bpp, true);
            p.job.colour = 1;
            raster_fill(0, p.job, static_cast<int>(c.poly.size()), c.poly.data());
            auto tex = column_texture(3);
            std::vector<uint8_t> wide(tex.size() * bpp, 1);
            p.job.texels = wide.data();
            p.job.sizeShift = 3;
            raster_fill(kRasterTextured, p.job, static_cast<int>(c.poly.size()), c.poly.data());
            raster_fill(kRasterTextured | kRasterTransposed, p.job, static_cast<int>(c.poly.size()), c.poly.data());
            EXPECT_TRUE(p.guards_intact()) << c.w << "x" << c.h << " bpp " << bpp;
        }
    }
    // The full-page polygon reached the last line the tables hold (the last a screen position can
    // name), and no further.
    Page tall(8, 2100);
    tall.job.colour = 1;
    RasterVertex all[4] = {vtx(-10, -10), vtx(-10, 2047.99), vtx(20, 2047.99), vtx(20, -10)};
    raster_fill(0, tall.job, 4, all);
    EXPECT_EQ(tall.at(3, kEdgeTableLines - 1), 1u);
    EXPECT_EQ(tall.at(3, kEdgeTableLines), 0u);
}

// On a page one line high the range of lines touched starts empty too: a polygon that reaches no
// line of the page (below or above it, or between two lines) fills nothing, not the only line from
// the entries an earlier polygon left there. Also a page one pixel wide in the transposed mode,
// whose lines are the columns.
TEST_F(RasterTest, APolygonMissingAOneLinePageFillsNothingOfIt)
{
    struct Case {
        int w, h;
        uint32_t flags;
        std::vector<RasterVertex> miss;
    } cases[] = {
        {4, 1, 0, {vtx(0, 3), vtx(0, 8), vtx(4, 8), vtx(4, 3)}},
        {4, 1, 0, {vtx(0, -8), vtx(0, -3), vtx(4, -3), vtx(4, -8)}},
        {16, 1, 0, {vtx(0, 0.25), vtx(0, 0.75), vtx(16, 0.75), vtx(16, 0.25)}},
        {16, 1, kRasterTextured, {vtx(0, 3), vtx(0, 8), vtx(16, 8), vtx(16, 3)}},
        {1, 4, kRasterTextured | kRasterTransposed, {vtx(3, 0), vtx(3, 4), vtx(8, 4), vtx(8, 0)}},
    };
    for (auto& c : cases) {
        for (int bpp : {1, 2, 4}) {
            Page p(c.w, c.h, bpp);
            auto tex = column_texture(3);
            std::vector<uint8_t> wide(tex.size() * bpp, 1);
            p.job.texels = wide.data();
            p.job.sizeShift = 3;
            p.job.colour = 1;
            // The whole page, which leaves its entries in both edge tables.
            RasterVertex all[4] = {vtx(-1, -1), vtx(-1, 20), vtx(20, 20), vtx(20, -1)};
            raster_fill(c.flags, p.job, 4, all);
            ASSERT_EQ(p.count(0), 0) << c.w << "x" << c.h << " bpp " << bpp;
            std::memset(p.mem.data() + Page::kGuard, 0, static_cast<size_t>(c.w) * c.h * bpp);
            p.job.colour = 2;
            std::fill(wide.begin(), wide.end(), uint8_t{2});
            raster_fill(c.flags, p.job, static_cast<int>(c.miss.size()), c.miss.data());
            EXPECT_EQ(p.count(0), c.w * c.h) << c.w << "x" << c.h << " flags " << c.flags << " bpp " << bpp;
            EXPECT_TRUE(p.guards_intact());
        }
    }
}

TEST_F(RasterTest, EdgesEndingAtTheLimitsOfTheirCoordinatesDoNotWrapAround)
{
    // Triangles beside a page 2040 pixels wide whose lower corners lie a few units inside the
    // 32-bit limits of x (-2048 and +2048 pixels), in fixed point: neither rounding nor a last line
    // counted a step past the bottom may carry a line's x past the limit, where it would wrap round
    // to the other side and the line would be drawn across the page. Nothing is drawn.
    constexpr int kWidth = 2040;
    const struct {
        bool right;
        int32_t beside, topY, bottomY, inside, spread;  // beside: the top corner's distance from the page
        int mode, side;                                 // 0 flat, 1 flat with depth, 2 textured
    } cases[] = {
        {false, 8804957, 1293284, 29360204, 1010, 849681, 2, 1}, {false, 1737394, 2193125, 8389275, 212, 549823, 1, 1},
        {false, 3398371, 651786, 30408948, 1903, 975317, 1, 1},  {false, 6532248, 3391515, 34603265, 158, 947330, 1, 1},
        {true, 2843805, 921088, 3145806, 1058, 77482, 2, 1},     {true, 3659757, 2179755, 10486197, 204, 28639, 1, 1},
        {true, 4148154, 3127714, 3145888, 1661, 925867, 2, 1},   {true, 1292507, 1623520, 11534611, 450, 973100, 1, 1},
    };
    for (const auto& c : cases) {
        RasterVertex tri[3] = {vtx(0, 0), vtx(0, 0), vtx(0, 0)};
        tri[0].y = c.topY;
        tri[1].y = tri[2].y = c.bottomY;
        if (c.right) {
            tri[0].x = (kWidth << 20) + c.beside;
            tri[1].x = INT32_MAX - c.inside - c.spread;
            tri[2].x = INT32_MAX - c.inside;
        } else {
            tri[0].x = -c.beside;
            tri[1].x = INT32_MIN + c.inside;
            tri[2].x = INT32_MIN + c.inside + c.spread;
        }
        Page p(kWidth, 40, 1, c.mode >= 1);
        p.job.colour = 7;
        std::vector<uint8_t> texels(64, 7);
        if (c.mode == 2) {
            p.job.texels = texels.data();
            p.job.sizeShift = 3;
        }
        edgeSide = c.side;
        raster_fill(c.mode == 2 ? kRasterTextured : 0u, p.job, 3, tri);
        EXPECT_EQ(p.count(7), 0) << (c.right ? "right" : "left") << ", " << c.inside << " units inside the limit";
    }
    edgeSide = 0;
}

}  // namespace

// --- the entry point over surface, palette and material ---

namespace {

class RasterPolygonTest : public ::testing::Test {
protected:
    ibSurface surface{16, 16, 1, kSurfaceDepth};
    ibPalette palette;
    ibMaterial material;
    uint32_t savedOptions = renderOptions;
    RasterVertex quad[4] = {vtx(0, 0, 2), vtx(0, 15, 2), vtx(15, 15, 2), vtx(15, 0, 2)};

    void SetUp() override
    {
        edgeSide = 0;
        renderOptions = 0;
        palette.set_grey_ramp();
        palette.build_intensity_tables(4);
        palette.build_opacity_tables(1, 256);
        surface.set_palette(&palette);
        std::memset(surface.page(), 100, 256);
        material.colour = 200;
    }
    void TearDown() override
    {
        surface.set_palette(nullptr);
        renderOptions = savedOptions;
    }
    uint8_t at(int x, int y) const { return surface.page()[y * 16 + x]; }
};

TEST_F(RasterPolygonTest, FlatColourIsShadedByTheLightLevelOnlyWithIntensityOn)
{
    raster_polygon(0, &surface, 4, quad, &material, 200);
    EXPECT_EQ(at(8, 8), 200);
    renderOptions = kRenderIntensity;
    raster_polygon(0, &surface, 4, quad, &material, 200);  // level 200 of 255: table 3 of 4, a quarter bright
    EXPECT_EQ(at(8, 8), 50);
    raster_polygon(0, &surface, 4, quad, &material, 10);   // 10 and below: unshaded
    EXPECT_EQ(at(8, 8), 200);
}

TEST_F(RasterPolygonTest, TranslucentMaterialBlendsWithWhatIsThere)
{
    material.flags = kMatTransparent;
    material.transparency = 0.5f;
    raster_polygon(0, &surface, 4, quad, &material, 0);
    EXPECT_EQ(at(8, 8), 150);  // the single opacity level blends at one half
}

TEST_F(RasterPolygonTest, DepthBufferUnlessTheMaterialSaysNot)
{
    renderOptions = kRenderDepth;
    std::fill(surface.depthBuffer, surface.depthBuffer + 256, 0xFFFF);  // something nearer everywhere
    raster_polygon(0, &surface, 4, quad, &material, 0);
    EXPECT_EQ(at(8, 8), 100);
    material.flags = kMatNoDepth;
    raster_polygon(0, &surface, 4, quad, &material, 0);
    EXPECT_EQ(at(8, 8), 200);
}

TEST_F(RasterPolygonTest, TexturesThatDoNotFitThePageDrawFlat)
{
    material.flags = kMatTextured;
    const struct {
        int w, h, bpp;
    } cases[] = {{16, 16, 2}, {12, 12, 1}, {16, 8, 1}};
    for (const auto& c : cases) {
        ibImage tex(c.w, c.h, c.bpp);
        std::memset(tex.pixels, 33, static_cast<size_t>(c.w) * c.h * c.bpp);
        tex.flags |= kImageLoaded;
        tex.maxLevel = 4;
        material.texture = &tex;
        std::memset(surface.page(), 100, 256);
        raster_polygon(kRasterTextured, &surface, 4, quad, &material, 0);
        EXPECT_EQ(at(8, 8), 200) << c.w << "x" << c.h << " bpp " << c.bpp;
    }
    material.texture = nullptr;
}

TEST_F(RasterPolygonTest, FogKeepsTheShadingOfATexturedFace)
{
    // Texels of colour 200 shaded to a quarter (colour 50) by the light level or by the vertices'
    // intensity row 3 of 4; fog fades towards white (255) beyond depth 4. Near, the face keeps its
    // shading; far, it is the shaded colour that fades (3/4 of the way to white), not the unshaded.
    palette.build_fog_tables(4, 255);
    set_fog_range(4.0f, 8.0f, 255);
    renderOptions = kRenderIntensity;
    ibImage tex(16, 16, 1);
    std::memset(tex.pixels, 200, 256);
    tex.flags |= kImageLoaded;
    tex.maxLevel = 4;
    material.flags = kMatTextured;
    material.texture = &tex;
    const struct {
        const char* name;
        uint32_t flags;
        int light;
        double shade;
    } cases[] = {
        {"light level", kRasterTextured, 200, 0.0},
        {"vertex shading", kRasterTextured | kRasterShaded, 0, 3.5},
    };
    for (const auto& c : cases) {
        for (const auto& [depth, expected] : {std::pair{2.0, 50}, std::pair{16.0, 203}}) {
            RasterVertex face[4] = {vtx(0, 0, depth, 0, 0, c.shade), vtx(0, 15, depth, 0, 15, c.shade),
                                    vtx(15, 15, depth, 15, 15, c.shade), vtx(15, 0, depth, 15, 0, c.shade)};
            raster_polygon(c.flags, &surface, 4, face, &material, c.light);
            EXPECT_EQ(at(8, 8), 50) << c.name << ", no fog, depth " << depth;
            raster_polygon(c.flags | kRasterFog, &surface, 4, face, &material, c.light);
            EXPECT_NEAR(at(8, 8), expected, 1) << c.name << ", fog, depth " << depth;
        }
    }
    material.texture = nullptr;
    set_fog_range(1.0f, 2000.0f, 4);
}

TEST_F(RasterPolygonTest, TablesOfAnotherPixelSizeAreNotUsed)
{
    ibSurface wide(16, 16, 2, 0);
    wide.set_palette(&palette);  // 8-bit tables on a 16-bit page
    renderOptions = kRenderIntensity;
    raster_polygon(kRasterShaded, &wide, 4, quad, &material, 200);
    raster_polygon(0, &wide, 4, quad, &material, 200);
    EXPECT_EQ(wide.page()[0] | (wide.page()[1] << 8), static_cast<int>(palette.pixel_value(200)));
    wide.set_palette(nullptr);
}

}  // namespace

namespace {

TEST(RasterCpu, FeatureWordHasAFamilyOrIsZero)
{
    const uint32_t word = cpu_features();
    EXPECT_EQ(word & ~0x10Fu, 0u);
}

}  // namespace

namespace {

uint32_t fog_word_half(const void*, int32_t) { return (128u << 24) | 0x00FF0000u; }  // half fog, red

TEST_F(RasterTest, ThirtyTwoBitPagesBlendFogAndTranslucencyPerChannel)
{
    Page p(8, 4, 4);
    std::vector<uint32_t> tex(4, 0x000000FFu);  // 2 x 2 blue texels
    p.job.texels = reinterpret_cast<const uint8_t*>(tex.data());
    p.job.sizeShift = 1;
    p.job.fog = true;
    p.job.fogWordAt = &fog_word_half;
    RasterVertex quad[4] = {vtx(0, 0, 1, 0, 0), vtx(0, 3, 1, 0, 0), vtx(7, 3, 1, 1.9, 0), vtx(7, 0, 1, 1.9, 0)};
    raster_fill(kRasterTextured, p.job, 4, quad);
    // 128/256 of the texel's blue and 127/256 of the fog's red.
    EXPECT_EQ(p.at(3, 1) & 0xFFFFFF, (127u * 255 / 256) << 16 | (255u * 128 / 256));

    Page q(8, 4, 4);
    std::fill(q.mem.begin() + Page::kGuard, q.mem.begin() + Page::kGuard + 8 * 4 * 4, 0xFF);  // white
    q.job.colour = 0;  // black at alpha 64
    q.job.translucent = true;
    q.job.alpha = 64;
    raster_fill(0, q.job, 4, quad);
    EXPECT_EQ(q.at(3, 1) & 0xFFFFFF, 0xBEBEBEu);  // 255 * 191 / 256 = 190 per channel
}

}  // namespace

// A perspective run's fog level by the kept reciprocal of the fog range is the level the division
// gives, at the ends of the value and divisor ranges the multiply covers; a divisor it cannot take
// (0 or 1, where no reciprocal is kept) falls back to the division.
TEST(RasterFog, LevelByTheKeptReciprocalIsTheDividedLevel)
{
    struct Case { int32_t nearInv, farInv; int count; };
    const Case cases[] = {
        {2, 0, 256},              // divisor 2
        {1 << 16, 0, 256},        // a power of two
        {3, 0, 7},                // 3, an odd count
        {0x7FFFFFFF, -0x7FFFFFFF, 1},  // the largest divisor below 2^32
        {1000, 999, 64},          // divisor 1: no reciprocal
        {500, 500, 64},           // an empty range
    };
    for (const Case& c : cases) {
        const int64_t divisor = int64_t(c.nearInv) - c.farInv;
        const uint64_t reciprocal = divisor >= 2 && divisor <= INT64_C(0xFFFFFFFF) ? exact_reciprocal(uint64_t(divisor)) : 0;
        // Depths across the range, its ends and just inside them (q carries 8 bits below z).
        const int64_t zs[] = {c.farInv, int64_t(c.farInv) + 1, (int64_t(c.nearInv) + c.farInv) / 2,
                              int64_t(c.nearInv) - 1, c.nearInv};
        for (int64_t z : zs) {
            if (z * 256 > INT32_MAX || z * 256 < INT32_MIN) continue;
            const int32_t q = int32_t(z * 256);
            EXPECT_EQ(fog_level(q, c.nearInv, c.farInv, c.count, reciprocal), fog_level(q, c.nearInv, c.farInv, c.count))
                << c.nearInv << " " << c.farInv << " " << c.count << " z " << z;
        }
    }
    // Every value below 2^32 by every divisor of a few sizes, the largest products included.
    for (const uint64_t n : std::vector<uint64_t>{2, 3, 7, 255, 65536, 0xFFFFFFFF}) {
        const uint64_t r = exact_reciprocal(n);
        for (const uint64_t v : std::vector<uint64_t>{0, 1, n - 1, n, n + 1, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF})
            EXPECT_EQ(divide_by_reciprocal(v, r), v / n) << v << " / " << n;
    }
}

namespace {

// Level tables of a fog range: table k turns colour c into k * 8 + (c & 7), so a pixel tells the
// level it was fogged at. table_at asks for a level the way a palette does, run by run.
struct LevelFog {
    static constexpr int kCount = 32;
    std::vector<std::vector<uint8_t>> tables;  // 65536 bytes: 8-bit and 16-bit lookups alike
    const uint8_t* ptrs[kCount];
    int32_t nearInv, farInv;
    LevelFog(double nearDepth, double farDepth)
        : nearInv(static_cast<int32_t>(16777216.0 / nearDepth) >> 8), farInv(static_cast<int32_t>(16777216.0 / farDepth) >> 8)
    {
        for (int k = 0; k < kCount; ++k) {
            tables.emplace_back(65536);
            for (int c = 0; c < 65536; ++c)
                tables[k][c] = static_cast<uint8_t>(k * 8 + (c & 7));
            ptrs[k] = tables[k].data();
        }
    }
    static const uint8_t* table_at(const void* ctx, int32_t q)
    {
        const auto* f = static_cast<const LevelFog*>(ctx);
        return f->ptrs[fog_level(q, f->nearInv, f->farInv, kCount)];
    }
};

// A fogged polygon's runs take their tables from the level tables without asking run by run: once
// for the polygon when its depths keep to one level, by a multiply when they keep inside the fog
// range. Either way each run must get the table of its own depth's level, as asking gives it:
// tiny far polygons, ones across many levels, ones over the near or far end, ones cut at the page's
// side, spans of several runs, on 8- and 16-bit pages.
TEST(RasterFog, PolygonsFoggedByLevelTablesMatchTablesAskedForRunByRun)
{
    struct Case { double x[3], y[3], depth[3]; int spanShift; bool manyLevels; int32_t rightQ = 0; };
    const Case cases[] = {
        {{40, 40, 43}, {5, 7, 7}, {20, 20.2, 20.4}, 5, false},        // a few pixels far off
        {{2, 2, 60}, {1, 14, 14}, {3, 9, 35}, 5, true},               // across most levels
        {{4, 4, 50}, {0, 15, 15}, {1.2, 1.9, 4}, 5, false},           // over the near end
        {{4, 4, 50}, {2, 13, 13}, {25, 60, 90}, 5, false},            // over the far end
        {{-20, -20, 30}, {0, 15, 15}, {3, 12, 30}, 5, true},          // cut at the left side
        {{0, 0, 63}, {3, 9, 9}, {2.5, 6, 38}, 2, true},               // spans of many short runs
        {{10.3, 11.9, 17.6}, {4.2, 6.7, 5.1}, {14, 14.5, 16}, 5, false},  // between pixel centres
        // The right corner at the far end of a level, the rest of the polygon inside it: with these
        // tables q 23040 * 256 is the smallest of level 9, one less is level 10 (depth 0: q given).
        {{1, 1, 60.7}, {0.3, 15.6, 15.2}, {2.8, 2.8, 0}, 5, false, 23040 * 256},
        {{1, 1, 9.3}, {0.5, 15.4, 15.4}, {2.8, 2.75, 0}, 3, false, 23040 * 256 + 1},
    };
    const LevelFog fog(2.0, 40.0);
    for (const int bpp : {1, 2}) {
        std::vector<uint8_t> tex(16 * 16 * bpp);
        for (size_t i = 0; i < tex.size(); ++i)
            tex[i] = static_cast<uint8_t>(i * 37 + 11);
        for (const Case& c : cases) {
            Page byLevel(64, 16, bpp, true), asked(64, 16, bpp, true);
            for (Page* p : {&byLevel, &asked}) {
                p->job.texels = tex.data();
                p->job.sizeShift = 4;
                p->job.spanShift = c.spanShift;
                p->job.fog = true;
                p->job.fogTableAt = &LevelFog::table_at;
                p->job.fogContext = &fog;
            }
            byLevel.job.fogTables = fog.ptrs;
            byLevel.job.fogTableCount = LevelFog::kCount;
            byLevel.job.fogNearInv = fog.nearInv;
            byLevel.job.fogFarInv = fog.farInv;
            byLevel.job.fogReciprocal = exact_reciprocal(static_cast<uint64_t>(fog.nearInv - fog.farInv));
            RasterVertex tri[3];
            for (int i = 0; i < 3; ++i)
                tri[i] = vtx(c.x[i], c.y[i], c.depth[i] > 0 ? c.depth[i] : 1.0, (i == 2) * 15.5, (i != 0) * 15.5);
            if (c.rightQ != 0)
                tri[2].q = c.rightQ;
            raster_fill(kRasterTextured, byLevel.job, 3, tri);
            raster_fill(kRasterTextured, asked.job, 3, tri);
            EXPECT_EQ(byLevel.mem, asked.mem) << "bpp " << bpp << ", depth " << c.depth[0] << ".." << c.depth[2];
            EXPECT_EQ(byLevel.depth, asked.depth) << "bpp " << bpp << ", depth " << c.depth[0] << ".." << c.depth[2];
            int drawn = 0;
            uint32_t lowest = ~0u, highest = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 64; ++x)
                    if (byLevel.depth[static_cast<size_t>(y) * 64 + x] != 0) {
                        ++drawn;
                        lowest = std::min(lowest, byLevel.at(x, y) & 0xFF);
                        highest = std::max(highest, byLevel.at(x, y) & 0xFF);
                    }
            EXPECT_GT(drawn, 0) << "depth " << c.depth[0];
            if (c.manyLevels) {
                EXPECT_GT(highest / 8, lowest / 8 + 2) << "depth " << c.depth[0];
            }
        }
    }
}

// A scrambled square texture of 2^shift texels a side and a table for its page depth, the job
// the loops read them through.
template <typename P>
struct LoopTexture {
    std::vector<P> texels;
    std::vector<uint8_t> table;
    RasterJob j;
    explicit LoopTexture(int shift)
        : texels(size_t(1) << (2 * shift)), table(sizeof(P) == 1 ? 256 : sizeof(P) == 2 ? 65536 : 1024)
    {
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<P>(i * 2654435761u >> 7);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<uint8_t>(i * 7 + 3);
        j.texels = reinterpret_cast<const uint8_t*>(texels.data());
        j.sizeShift = shift;
        j.bytesPerPixel = sizeof(P);
    }
};

// The four-pixels-a-step form of a long run must draw exactly what the pixel loop draws: spans
// of every length past a block (tails included), depths hidden in patches and at the run's ends,
// coordinates that wrap round the texture, with and without a translation table, 8 and 16 bits.
template <typename P, bool Table>
void expect_run_matches_pixel_loop(int n, int shift, uint32_t u, uint32_t du, uint32_t v, uint32_t dv, uint32_t z,
                                   uint32_t dz, int hiddenPattern)
{
    LoopTexture<P> texture(shift);
    const RasterJob& j = texture.j;
    const std::vector<uint8_t>& table = texture.table;
    std::vector<P> pageA(static_cast<size_t>(n), P(0x55)), pageB = pageA;
    std::vector<uint16_t> depthA(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)  // some depths nearer than the run's, some farther, some equal
        depthA[i] = ((hiddenPattern >> (i % 16)) & 1) ? 0xFFFF : static_cast<uint16_t>((z + dz * i) >> 16);
    std::vector<uint16_t> depthB = depthA;
    SpanArgs a;
    a.n = n;
    a.u = u, a.du = du, a.v = v, a.dv = dv, a.z = z, a.dz = dz;
    a.table = Table ? table.data() : nullptr;
    a.dst = reinterpret_cast<uint8_t*>(pageA.data());
    a.zb = depthA.data();
    raster_loops::texture_loop<P, true, false, false, Table>(a, j);
    a.dst = reinterpret_cast<uint8_t*>(pageB.data());
    a.zb = depthB.data();
    raster_loops::texture_run<P, Table>(a, j);
    EXPECT_EQ(pageA, pageB) << n << " pixels, shift " << shift << ", pattern " << hiddenPattern;
    EXPECT_EQ(depthA, depthB) << n << " pixels, shift " << shift << ", pattern " << hiddenPattern;
}

TEST(RasterLoops, LongRunsFourAtATimeDrawWhatThePixelLoopDraws)
{
    struct Case { int n, shift; uint32_t u, du, v, dv, z, dz; int hidden; };
    const Case cases[] = {
        {32, 6, 0, 0x01000000, 0, 0x00400000, 0x40000000, 0x00010000, 0x0000},     // all drawn
        {32, 6, 0xF0000000, 0x02000000, 0xFF000000, 0x00800000, 0x40000000, 0x00000000, 0xFFFF},  // all hidden
        {33, 5, 0x12345678, 0xFF000000, 0x87654321, 0x01234567, 0x7FFF0000, 0xFFFF8000, 0x0F0F},  // stepping back, a tail of one
        {8, 1, 0x80000000, 0x40000000, 0x40000000, 0xC0000000, 0x10000000, 0x00020000, 0x00AA},
        {11, 8, 0x00100000, 0x00010000, 0x00F00000, 0xFFFF0000, 0xFFFF0000, 0x00000001, 0x0421},  // depth at its top
        {40, 11, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFF, 0x00020001, 0x00000000, 0x00000000, 0x8001},  // a large texture
    };
    for (const Case& c : cases) {
        expect_run_matches_pixel_loop<uint8_t, false>(c.n, c.shift, c.u, c.du, c.v, c.dv, c.z, c.dz, c.hidden);
        expect_run_matches_pixel_loop<uint8_t, true>(c.n, c.shift, c.u, c.du, c.v, c.dv, c.z, c.dz, c.hidden);
        expect_run_matches_pixel_loop<uint16_t, false>(c.n, c.shift, c.u, c.du, c.v, c.dv, c.z, c.dz, c.hidden);
        expect_run_matches_pixel_loop<uint16_t, true>(c.n, c.shift, c.u, c.du, c.v, c.dv, c.z, c.dz, c.hidden);
    }
}

// Spans written whole without depth (skies, backdrops) take their texel offsets four at a time:
// they must draw what the depth-tested loop draws over a depth buffer that hides nothing.
template <typename P, bool Table>
void expect_undepthed_matches_pixel_loop(int n, int shift, uint32_t u, uint32_t du, uint32_t v, uint32_t dv)
{
    LoopTexture<P> texture(shift);
    const RasterJob& j = texture.j;
    const std::vector<uint8_t>& table = texture.table;
    std::vector<P> pageA(static_cast<size_t>(n), P(0x55)), pageB = pageA;
    std::vector<uint16_t> depth(static_cast<size_t>(n), 0);
    SpanArgs a;
    a.n = n;
    a.u = u, a.du = du, a.v = v, a.dv = dv;
    a.table = Table ? table.data() : nullptr;
    a.fogWord = 0x80102030u;
    a.dst = reinterpret_cast<uint8_t*>(pageA.data());
    a.zb = depth.data();
    raster_loops::texture_loop<P, true, false, false, Table>(a, j);
    a.dst = reinterpret_cast<uint8_t*>(pageB.data());
    a.zb = nullptr;
    raster_loops::texture_loop<P, false, false, false, Table>(a, j);
    EXPECT_EQ(pageA, pageB) << n << " pixels, shift " << shift << ", u " << u << ", v " << v;
}

TEST(RasterLoops, SpansWithoutDepthDrawWhatThePixelLoopDraws)
{
    struct Case { int n, shift; uint32_t u, du, v, dv; };
    const Case cases[] = {
        {3, 6, 0, 0x01000000, 0, 0x00400000},                          // shorter than a block
        {32, 6, 0xF0000000, 0x02000000, 0xFF000000, 0x00800000},       // wrapping round
        {33, 5, 0x12345678, 0xFF000000, 0x87654321, 0x01234567},       // stepping back, a tail of one
        {8, 1, 0x80000000, 0x40000000, 0x40000000, 0xC0000000},
        {46, 8, 0x00100000, 0x00010000, 0x00F00000, 0xFFFF0000},       // v falling past zero
        {40, 11, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFF, 0x00020001},      // a large texture
        {257, 10, 0x7FFFFFFF, 0x10000001, 0x00000001, 0xF0000001},     // a long span
    };
    for (const Case& c : cases) {
        expect_undepthed_matches_pixel_loop<uint8_t, false>(c.n, c.shift, c.u, c.du, c.v, c.dv);
        expect_undepthed_matches_pixel_loop<uint8_t, true>(c.n, c.shift, c.u, c.du, c.v, c.dv);
        expect_undepthed_matches_pixel_loop<uint16_t, false>(c.n, c.shift, c.u, c.du, c.v, c.dv);
        expect_undepthed_matches_pixel_loop<uint16_t, true>(c.n, c.shift, c.u, c.du, c.v, c.dv);
        expect_undepthed_matches_pixel_loop<uint32_t, false>(c.n, c.shift, c.u, c.du, c.v, c.dv);
        expect_undepthed_matches_pixel_loop<uint32_t, true>(c.n, c.shift, c.u, c.du, c.v, c.dv);
    }
}

}  // namespace
