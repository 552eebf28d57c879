// Scan-line polygon filler: edges walked into two line tables, then one span per line through a
// per-pixel loop chosen once per polygon.
#include "display/raster_fill.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/raster_loops.h"
#include "display/raster_span.h"

int32_t edgeSide = 0;

namespace {

struct EdgeEntry {
    int32_t x, q, u, v, shade;
};

// Module state of the single-threaded rasterizer: the two edge tables and the line range touched.
// Three entries past the last line: the perspective walk's places for a group of four lines are
// clamped to the edge's last line as pointers, which may be formed up to three lines on.
EdgeEntry edgeTable[2][kEdgeTableLines + 3];
int lineMin = 0, lineMax = 0, lineLimit = 0;
RasterStats stats;

// Ordered dither added to the shade of every line after an edge's first, in 2^-20 units.
constexpr int32_t kShadeDither[8] = {487424, -229376, 143360, 73728, -32768, -344064, 200704, -405504};

enum WalkField : unsigned {
    kWalkQ = 1,
    kWalkUV = 2,
    kWalkShade = 4,   // dithered shade
    kWalkPersp = 8,   // perspective-correct u, v along the edge
};

inline int32_t clamp_q(int64_t q) { return static_cast<int32_t>(clamp_inline<int64_t>(q, 0, 0xFFFFFF)); }

// Reciprocals ceil(2^64 / n) of the run lengths 2..256: the high half of a 32-bit value's product
// with one is the value divided by n, exactly (a multiply instead of a 64-bit division per run).
struct RunReciprocals {
    uint64_t r[257] = {};
    constexpr RunReciprocals()
    {
        for (uint64_t n = 2; n <= 256; ++n)
            r[n] = exact_reciprocal(n);
    }
};
constexpr RunReciprocals runReciprocals;

// x / 2^k truncated toward zero, as the integer division gives it.
inline int64_t shift_toward_zero(int64_t x, int k)
{
    return (x + ((x >> 63) & ((int64_t{1} << k) - 1))) >> k;
}

// x / n truncated toward zero, as the integer division gives it, for 1 <= n <= 256.
inline int64_t divide_by_run(int64_t x, int n)
{
    const uint64_t a = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    if ((a >> 32) != 0 || n < 2)
        return n < 2 ? x : x / n;  // beyond the reciprocals' exact range: rare, divided
    const uint64_t q = divide_by_reciprocal(a, runReciprocals.r[n]);
    return x < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

// x / n and y / n truncated toward zero, as the integer division gives them, for differences of
// two 32-bit values and 1 <= n <= 256: both by one double division, with no branch on their signs
// (a span's texture steps take either sign as often as the other). Such a difference over n >= 2
// is below 2^31, where the double quotient lies within 2^-22 of the exact one, while a quotient
// that is not whole lies at least 1/256 from the next whole number: it is never rounded onto it.
inline std::pair<int32_t, int32_t> divide_pair_by_run(int64_t x, int64_t y, int n)
{
    if (n < 2)
        return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
#if defined(__SSE2__)
    const __m128d q = _mm_div_pd(_mm_setr_pd(static_cast<double>(x), static_cast<double>(y)),
                                 _mm_set1_pd(static_cast<double>(n)));
    const __m128i w = _mm_cvttpd_epi32(q);
    return {_mm_cvtsi128_si32(w), _mm_cvtsi128_si32(_mm_shuffle_epi32(w, 1))};
#else
    return {static_cast<int32_t>(x / n), static_cast<int32_t>(y / n)};
#endif
}

// a / b truncated toward zero, as the integer division gives it, for |a| < 2^37 and 0 < b < 2^17
// (a 32-bit difference in sixteenths over a span's width): the double quotient of such numbers is
// never rounded up onto the next whole number, and the division takes a fraction of a 64-bit one's time.
inline int64_t divide_exactly(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
}

// The dithered shade of an edge's lines lo..hi; offLo is line lo's offset from the top end in
// 1/1024 lines, inv the reciprocal of the edge's height in those steps.
inline void walk_shade(EdgeEntry* e, int lo, int hi, int first, int64_t offLo, const RasterVertex& top,
                       const RasterVertex& bot, double inv)
{
    const double ssh = (static_cast<double>(bot.shade) - top.shade) * inv;
    for (int line = lo; line <= hi; ++line) {
        const double off = static_cast<double>(offLo + static_cast<int64_t>(line - lo) * 1024);
        int64_t sh = static_cast<int64_t>(top.shade + off * ssh);
        if (line != first)
            sh += kShadeDither[line & 7];
        e[line].shade = static_cast<int32_t>(sh);
    }
}

#if defined(__SSE2__)
// A vertex's x, q, u and v as four lanes: the order of an edge entry's first 16 bytes.
HAULWAY_ALWAYS_INLINE __m128i edge_fields(const RasterVertex& p)
{
    static_assert(offsetof(RasterVertex, q) == 8 && offsetof(RasterVertex, shade) == 20);
    const __m128 xyqu = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.x)));
    const __m128 quvs = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.q)));
    return _mm_castps_si128(_mm_shuffle_ps(xyqu, quvs, _MM_SHUFFLE(2, 1, 2, 0)));
}

// Walks x, q, u and v of an edge's lines lo..hi in single precision, one line's four values at
// once. x, u and v are the top end's values plus a difference from them, and a difference of a
// 32-bit x keeps within 1/2048 pixel of the exact one, far inside the sixteenth of a pixel that
// coverage looks at. An offset from the top end is a whole number below 2^24, exact in a float,
// so a line gets the same values whatever part of the edge is walked: polygons sharing an edge
// meet exactly. False, with nothing written, for the edges that need the double walk: under
// 1/1024 line tall, with differences beyond 32 bits, or with an end at the edge of 32 bits.
template <unsigned F>
HAULWAY_ALWAYS_INLINE bool walk_lines4(EdgeEntry* e, int lo, int hi, const RasterVertex& top,
                                       const RasterVertex& bot, int64_t dy, int64_t off)
{
    static_assert(offsetof(EdgeEntry, x) == 0 && offsetof(EdgeEntry, q) == 4 && offsetof(EdgeEntry, v) == 12);
    const __m128i T = edge_fields(top), B = edge_fields(bot);
    const __m128i D = _mm_sub_epi32(B, T);
    constexpr int kUsed = 1 | ((F & kWalkQ) != 0 ? 2 : 0) | ((F & kWalkUV) != 0 ? 12 : 0);
    // The difference must fit in 32 bits, and neither end may lie within the single-precision
    // walk's rounding (under 1024 units) of the 32-bit limits: a line's value could pass the
    // limit there and wrap round to the other end of the range.
    // Ends that both lie within 2^30 of zero (nearly every edge) pass both tests, and are known
    // to by one comparison.
    auto magnitude = [](__m128i v) { return _mm_xor_si128(v, _mm_srai_epi32(v, 31)); };  // |v| - 1 when negative
    const __m128i ends = _mm_or_si128(magnitude(T), magnitude(B));
    if (dy == 0)
        return false;
    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(ends, _mm_set1_epi32((1 << 30) - 1)))) & kUsed) != 0) {
        const __m128i margin = _mm_set1_epi32(INT32_MAX - 2048);
        const __m128i overflow =
            _mm_or_si128(_mm_and_si128(_mm_xor_si128(B, T), _mm_xor_si128(B, D)),
                         _mm_or_si128(_mm_cmpgt_epi32(magnitude(T), margin), _mm_cmpgt_epi32(magnitude(B), margin)));
        if ((_mm_movemask_ps(_mm_castsi128_ps(overflow)) & kUsed) != 0)
            return false;
    }

    const float inv = 1.0f / static_cast<float>(dy);
    const __m128 Df = _mm_cvtepi32_ps(D);
    const __m128 S = _mm_mul_ps(Df, _mm_set1_ps(inv));  // steps per 1/1024 line
    // q is walked whole, so that it can be kept inside its 24 bits; x, u, v as differences.
    const __m128i qLane = _mm_setr_epi32(0, -1, 0, 0);
    const __m128i Tint = _mm_andnot_si128(qLane, T);
    const __m128 Tf = _mm_cvtepi32_ps(T);
    const __m128 base = _mm_and_ps(_mm_castsi128_ps(qLane), Tf);
    constexpr float kBig = 2147483520.0f;  // the largest float below 2^31
    const __m128 low = _mm_setr_ps(-kBig, 0.0f, -kBig, -kBig);
    const __m128 high = _mm_setr_ps(kBig, 16777215.0f, kBig, kBig);
    auto store_at = [&](EdgeEntry* at, __m128 w, __m128 m) {
        const __m128 f = _mm_min_ps(_mm_max_ps(_mm_add_ps(base, _mm_mul_ps(m, w)), low), high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi32(Tint, _mm_cvttps_epi32(f)));
    };
    auto store = [&](int line, __m128 w, __m128 m) { store_at(e + line, w, m); };

    // The last line's offset can lie a step past the height (both are rounded down to 1/1024
    // lines from different places): it is taken at the bottom end, not a step beyond it.
    const __m128 dyW = _mm_set1_ps(static_cast<float>(dy));
    if constexpr ((F & kWalkPersp) == 0) {
        __m128 o = _mm_set1_ps(static_cast<float>(off));
        const __m128 step = _mm_set1_ps(1024.0f);
        for (int line = lo; line <= hi; ++line, o = _mm_add_ps(o, step))
            store(line, S, _mm_min_ps(o, dyW));
    } else {
        // x and q step with the line; u and v move by the share of the way in perspective,
        // o qB / (o qB + (dy - o) qT), four lines' shares by one division. Both terms of the
        // denominator are positive over the edge, so nothing cancels; linear where the depths
        // give no positive denominator.
        const __m128 W = _mm_shuffle_ps(S, Df, _MM_SHUFFLE(3, 2, 1, 0));  // sx, sq, du, dv
        const __m128 Bf = _mm_cvtepi32_ps(B);
        const __m128 qT = _mm_shuffle_ps(Tf, Tf, 0x55), qB = _mm_shuffle_ps(Bf, Bf, 0x55);
        const __m128 invW = _mm_set1_ps(inv);
        __m128 next = _mm_add_ps(_mm_set1_ps(static_cast<float>(off)), _mm_setr_ps(0.0f, 1024.0f, 2048.0f, 3072.0f));
        const __m128 step = _mm_set1_ps(4096.0f);
        EdgeEntry* const last = e + hi;
        EdgeEntry* at = e + lo;
        for (int line = lo; line <= hi; line += 4, at += 4, next = _mm_add_ps(next, step)) {
            const __m128 o = _mm_min_ps(next, dyW);
            const __m128 num = _mm_mul_ps(o, qB);
            const __m128 den = _mm_add_ps(num, _mm_mul_ps(_mm_sub_ps(dyW, o), qT));
            const __m128 usable = _mm_cmpgt_ps(den, _mm_setzero_ps());
            const __m128 t = _mm_or_ps(_mm_and_ps(usable, _mm_div_ps(num, den)),
                                       _mm_andnot_ps(usable, _mm_mul_ps(o, invW)));
            const __m128 ot01 = _mm_unpacklo_ps(o, t), ot23 = _mm_unpackhi_ps(o, t);  // o0 t0 o1 t1, o2 t2 o3 t3
            // Lines past the bottom are stored over the last line, last line first, so that the
            // last line's own value lands after them: no branch on the edge's length, which
            // varies from edge to edge of the small polygons with no pattern to predict.
            // (Places clamped as pointers: no index widened and scaled for each.)
            store_at(std::min(at + 3, last), W, _mm_shuffle_ps(ot23, ot23, _MM_SHUFFLE(3, 3, 2, 2)));
            store_at(std::min(at + 2, last), W, _mm_shuffle_ps(ot23, ot23, _MM_SHUFFLE(1, 1, 0, 0)));
            store_at(std::min(at + 1, last), W, _mm_shuffle_ps(ot01, ot01, _MM_SHUFFLE(3, 3, 2, 2)));
            store_at(at, W, _mm_shuffle_ps(ot01, ot01, _MM_SHUFFLE(1, 1, 0, 0)));
        }
    }
    return true;
}
#endif

// Walks one edge into the left or right table (side: edgeSide), widening the polygon's line
// range lineLo..lineHi. K is the walker's offset base for a top end lying between lines (1023 or 1024).
template <unsigned F, int K>
HAULWAY_ALWAYS_INLINE void walk_edge(const RasterVertex& a, const RasterVertex& b, int side, int limit, int& lineLo,
                                     int& lineHi)
{
    const int s = side ^ 1;
    const RasterVertex* top = &a;
    const RasterVertex* bot = &b;
    int table;
    if (a.y < b.y) {
        table = 1 - s;
    } else {
        table = s;
        top = &b;
        bot = &a;
    }
    EdgeEntry* e = edgeTable[table & 1];
    const int yTop = top->y >> 20, yBot = bot->y >> 20;
    const int fTop = (top->y & 0xFFFFF) >> 10;

    if (yTop == yBot) {
        // An edge inside one line marks that line only when it starts exactly on it.
        if (fTop != 0 || (bot->y & 0xFFFFF) == 0 || yTop < 0 || yTop > limit)
            return;
        EdgeEntry& o = e[yTop];
        o.x = top->x;
        if constexpr ((F & kWalkQ) != 0) o.q = clamp_q(top->q);
        if constexpr ((F & kWalkUV) != 0) o.u = top->u, o.v = top->v;
        if constexpr ((F & kWalkShade) != 0) o.shade = top->shade;
        lineLo = std::min(lineLo, yTop);
        lineHi = std::max(lineHi, yTop);
        return;
    }

    const int first = fTop == 0 ? yTop : yTop + 1;
    const int64_t off0 = fTop == 0 ? 0 : K - fTop;
    const int lo = std::max(first, 0), hi = std::min(yBot, limit);
    if (lo > hi)
        return;
    lineLo = std::min(lineLo, lo);
    lineHi = std::max(lineHi, hi);

    const int64_t dy = (static_cast<int64_t>(bot->y) - top->y) >> 10;
    const int64_t offLo = off0 + static_cast<int64_t>(lo - first) * 1024;
    bool walked = false;
#if defined(__SSE2__)
    walked = walk_lines4<F>(e, lo, hi, *top, *bot, dy, offLo);
#endif
    if (walked) {
        if constexpr ((F & kWalkShade) != 0)
            walk_shade(e, lo, hi, first, offLo, *top, *bot, 1.0 / static_cast<double>(dy));
        return;
    }
    const double inv = dy ? 1.0 / static_cast<double>(dy) : 0.0;

    // Steps per 1/1024 line; doubles keep every bit of the fixed-point values without a division per line.
    const double sx = (static_cast<double>(bot->x) - top->x) * inv;
    const double sq = (static_cast<double>(bot->q) - top->q) * inv;
    const double qT = top->q, qB = bot->q, dyWhole = static_cast<double>(dy);
    const double du = static_cast<double>(bot->u) - top->u, dv = static_cast<double>(bot->v) - top->v;
    for (int line = lo; line <= hi; ++line) {
        const double off = static_cast<double>(std::min(offLo + static_cast<int64_t>(line - lo) * 1024, dy));
        EdgeEntry& o = e[line];
        o.x = static_cast<int32_t>(top->x + off * sx);
        if constexpr ((F & kWalkQ) != 0) o.q = clamp_q(static_cast<int64_t>(qT + off * sq));
        if constexpr ((F & kWalkUV) != 0) {
            double t = off * inv;
            if constexpr ((F & kWalkPersp) != 0) {
                // The share of the way in perspective, written over the whole height (off / dy
                // scaled out of numerator and denominator) so that its division waits on no other.
                const double den = qT * dyWhole + off * (qB - qT);
                t = den > 0.0 && dy != 0 ? off * qB / den : t;
            }
            o.u = static_cast<int32_t>(top->u + du * t);
            o.v = static_cast<int32_t>(top->v + dv * t);
        }
    }
    if constexpr ((F & kWalkShade) != 0)
        walk_shade(e, lo, hi, first, offLo, *top, *bot, inv);
}

// Taken inline into each fill: for a polygon of a few pixels the call's set-up weighed noticeably.
template <unsigned F, int K>
HAULWAY_ALWAYS_INLINE bool walk_polygon(int count, const RasterVertex* v)
{
    // The range is kept in locals while the edges walk: the table writes could otherwise be
    // taken to change it. The range starts empty even on a page one line high (last line 0):
    // a polygon none of whose edges reaches a line fills nothing, not that line's stale entries.
    int lo = lineLimit, hi = -1;
    const int limit = lineLimit, side = edgeSide;
    for (int i = 0; i < count; ++i)
        walk_edge<F, K>(v[i], v[i + 1 == count ? 0 : i + 1], side, limit, lo, hi);
    lineMin = lo;
    lineMax = hi;
    return lo <= hi;
}

// The part of a line's span that is drawn, with its place in the unclipped span.
struct SpanCut {
    int x0;     // first pixel of the unclipped span
    int count;  // pixels of the unclipped span
    int first;  // first pixel drawn
    int n;      // pixels drawn
    int f;      // top four fraction bits of the left end
    bool moved; // the start was moved right past the left end
};

// Cuts a line's span to the page. roundAny: any fraction moves the start right (flat without depth).
inline bool cut_span(const EdgeEntry& l, const EdgeEntry& r, int width, bool roundAny, SpanCut& c)
{
    int xs = l.x >> 20;
    c.f = (l.x >> 16) & 15;
    c.moved = roundAny ? (l.x & 0xFFFFF) != 0 : c.f != 0;
    if (c.moved)
        ++xs;
    const int xe = r.x >> 20;
    if (xs > xe)
        return false;
    c.x0 = xs;
    c.count = xe - xs + 1;
    c.first = std::max(xs, 0);
    const int last = std::min(xe, width - 1);
    if (c.first > last)
        return false;
    c.n = last - c.first + 1;
    return true;
}

// Depth accumulator (q << 7) and its per-pixel step for a span, already advanced to c.first.
inline void span_depth(const EdgeEntry& l, const EdgeEntry& r, const SpanCut& c, uint32_t& z, uint32_t& dz)
{
    const int64_t w16 = (static_cast<int64_t>(r.x) - l.x) >> 16;
    // Edge-table depths lie in 0..2^24 and a span is at most 2^16 sixteenths wide, so the step
    // is a 32-bit division (the same quotient as in 64 bits, at a fraction of the cost).
    const int64_t step = w16 >= 16 ? static_cast<int32_t>((r.q - l.q) * 64) / static_cast<int32_t>(w16) : 0;  // q << 6 per 1/16 pixel
    // The first drawn pixel lies this many sixteenths right of the left end: one multiply.
    const int sixteenths = (c.moved ? 16 - c.f : 0) + 16 * (c.first - c.x0);
    const int64_t q6 = (static_cast<int64_t>(l.q) << 6) + step * sixteenths;
    const int64_t perPixel = step << 4;  // q << 6 per pixel
    z = static_cast<uint32_t>(q6 << 1);
    dz = static_cast<uint32_t>(perPixel << 1);
}

inline uint8_t* span_dst(const RasterJob& j, int line, int x)
{
    return j.page + static_cast<ptrdiff_t>(line) * j.pitch + static_cast<ptrdiff_t>(x) * j.bytesPerPixel;
}
inline uint16_t* span_depth_ptr(const RasterJob& j, int line, int x)
{
    return j.depth ? j.depth + static_cast<ptrdiff_t>(line) * j.depthPitch + x : nullptr;
}

// Keeps a shade inside the intensity tables, so that stepping between clamped ends stays inside too.
inline int32_t clamp_shade(int32_t s, int32_t count)
{
    return std::clamp<int32_t>(s, 0, ((count - 1) << 20) | 0xFFFFF);
}

// The shade at the span's first drawn pixel and its step, between the clamped ends.
inline void span_shade(const RasterJob& j, const EdgeEntry& l, const EdgeEntry& r, const SpanCut& c, SpanArgs& a)
{
    const int32_t s0 = clamp_shade(l.shade, j.intensityCount);
    const int32_t s1 = clamp_shade(r.shade, j.intensityCount);
    const int64_t d = static_cast<int64_t>(s1) - s0;
    // A 32-bit division whenever the difference fits, as it does with up to 1024 tables.
    a.dsh = c.count <= 1 ? 0 : d == static_cast<int32_t>(d) ? static_cast<int32_t>(d) / c.count
                                                             : static_cast<int32_t>(d / c.count);
    a.sh = s0 + a.dsh * (c.first - c.x0);
}

// Draws one whole span of a line with the polygon's chosen loop, depth stepped when there is a depth
// buffer. The pixels are counted into the caller's local, added to the statistics once per polygon:
// the pixel stores could alias the statistics, which would be read and written again for every span.
template <class Loop>
inline void draw_span(const RasterJob& j, int line, const EdgeEntry& l, const EdgeEntry& r, const SpanCut& c,
                      SpanArgs& a, Loop loop, uint64_t& pixels)
{
    a.dst = span_dst(j, line, c.first);
    a.n = c.n;
    a.zb = span_depth_ptr(j, line, c.first);
    if (a.zb)
        span_depth(l, r, c, a.z, a.dz);
    // A loop with a form for long runs takes spans of eight pixels or more four pixels a step.
    if constexpr (requires { loop.run(a, j); }) {
        if (c.n >= 8)
            loop.run(a, j);
        else
            loop(a, j);
    } else {
        loop(a, j);
    }
    pixels += static_cast<uint64_t>(c.n);
}

// The first state of every polygon's span arguments, as planned for its job: nothing of the
// previous polygon's spans is carried into the next.
inline SpanArgs first_args(const RasterPlan& p)
{
    SpanArgs a{};
    a.table = p.table;
    a.fogWord = p.fogWord;
    a.sh = p.shade;
    return a;
}

void fill_flat(const RasterPlan& p, const RasterJob& j)
{
    const ColourLoop loop = p.loop;
    const bool roundAny = j.depth == nullptr;
    SpanArgs a = first_args(p);
    uint64_t pixels = 0;
    for (int line = lineMin, last = lineMax; line <= last; ++line) {
        const EdgeEntry& l = edgeTable[0][line];
        const EdgeEntry& r = edgeTable[1][line];
        SpanCut c;
        if (!cut_span(l, r, j.width, roundAny, c))
            continue;
        draw_span(j, line, l, r, c, a, loop, pixels);
    }
    stats.pixels += pixels;
}

void fill_gouraud(const RasterPlan& p, const RasterJob& j)
{
    SpanArgs a = first_args(p);
    const ColourLoop loop = p.loop;
    uint64_t pixels = 0;
    for (int line = lineMin, last = lineMax; line <= last; ++line) {
        const EdgeEntry& l = edgeTable[0][line];
        const EdgeEntry& r = edgeTable[1][line];
        SpanCut c;
        if (!cut_span(l, r, j.width, false, c))
            continue;
        span_shade(j, l, r, c, a);
        draw_span(j, line, l, r, c, a, loop, pixels);
    }
    stats.pixels += pixels;
}

// Fog, when the page and palette can give it, replaces the fixed table run by run.
inline bool fog_usable(const RasterJob& j)
{
    return j.fog && (j.bytesPerPixel == 4 ? j.fogWordAt != nullptr : j.fogTableAt != nullptr);
}

inline void set_fog_table(const RasterJob& j, SpanArgs& a, int32_t q)
{
    if (j.bytesPerPixel == 4) {
        a.fogWord = j.fogWordAt(j.fogContext, q);
    } else if (j.fogTables) {
        if (const uint8_t* t = j.fogTables[fog_level(q, j.fogNearInv, j.fogFarInv, j.fogTableCount, j.fogReciprocal)])
            a.table = t;
    } else if (const uint8_t* t = j.fogTableAt(j.fogContext, q)) {
        a.table = t;
    }
}

// The first table of a textured polygon; null when neither fog nor a light table applies. Fog
// takes the table slot from the light table: see light_as_shade.
inline bool first_table(const RasterJob& j, SpanArgs& a)
{
    a.table = j.table;
    if (fog_usable(j)) {
        set_fog_table(j, a, 0xFFFFFF);
        return j.bytesPerPixel == 4 || a.table != nullptr;
    }
    return a.table != nullptr && j.bytesPerPixel < 4;
}

// A transposed line is a screen column: line l is column width - 1 - l, and its span runs down
// the rows. The column's pixels (and depth words) are gathered into a row, drawn there by the
// polygon's own loop and put back, so one set of per-pixel loops serves both directions.
void draw_column_span(const RasterJob& j, int line, const EdgeEntry& l, const EdgeEntry& r, const SpanCut& c,
                      SpanArgs& a, TextureLoop loop)
{
    constexpr int kChunk = 512;
    static uint8_t pixels[kChunk * 4];
    static uint16_t depths[kChunk];
    const int column = j.width - 1 - line;
    const int bpp = j.bytesPerPixel;
    if (j.depth)
        span_depth(l, r, c, a.z, a.dz);
    for (int done = 0; done < c.n; done += kChunk) {
        const int n = std::min(kChunk, c.n - done);
        const int row0 = c.first + done;
        for (int i = 0; i < n; ++i) {
            std::memcpy(pixels + i * bpp, span_dst(j, row0 + i, column), static_cast<size_t>(bpp));
            if (j.depth)
                depths[i] = *span_depth_ptr(j, row0 + i, column);
        }
        a.dst = pixels;
        a.n = n;
        a.zb = j.depth ? depths : nullptr;
        loop(a, j);
        for (int i = 0; i < n; ++i) {
            std::memcpy(span_dst(j, row0 + i, column), pixels + i * bpp, static_cast<size_t>(bpp));
            if (j.depth)
                *span_depth_ptr(j, row0 + i, column) = depths[i];
        }
        a.u += a.du * static_cast<uint32_t>(n);
        a.v += a.dv * static_cast<uint32_t>(n);
        a.z += a.dz * static_cast<uint32_t>(n);
    }
    stats.pixels += static_cast<uint64_t>(c.n);
}

// A light-level table that fog displaces from the table slot goes in as a constant shade row, so
// the texel is lit and then fogged (the shaded loop's table[row[shade][texel]]) instead of
// fogged at full light. True when the polygon's loop must be a shaded one for it.
inline bool light_as_shade(const RasterJob& j, SpanArgs& a)
{
    if (j.lightRow < 0 || !j.intensity || j.intensityCount <= 0 || j.bytesPerPixel == 4 || !fog_usable(j))
        return false;
    a.sh = std::min(j.lightRow, j.intensityCount - 1) << 20;
    a.dsh = 0;
    return true;
}

// One affine run per span; u, v steps per pixel from the middle line (fixed) or from each line.
// Transposed: the lines are screen columns (see draw_column_span).
template <class Loop>
void fill_affine(const RasterPlan& p, const RasterJob& job, Loop loop, bool stepsFromMiddle, bool shaded,
                 bool transposed = false)
{
    // A copy of the job that no pixel store can be taken to change (an 8-bit page's stores could
    // alias any of the caller's fields): what the spans read of it is not fetched again for each.
    const RasterJob j = job;
    SpanArgs a = first_args(p);
    const bool fog = p.fog;
    const int S = j.sizeShift;
    int64_t du16 = 0, dv16 = 0;  // 16.16 texels per pixel
    auto steps = [&](const EdgeEntry& l, const EdgeEntry& r) {
        const int64_t w16 = (static_cast<int64_t>(r.x) - l.x) >> 16;
        du16 = w16 > 0 ? divide_exactly((static_cast<int64_t>(r.u) - l.u) << 4, w16) : 0;
        dv16 = w16 > 0 ? divide_exactly((static_cast<int64_t>(r.v) - l.v) << 4, w16) : 0;
    };
    if (stepsFromMiddle) {
        const int mid = (lineMin + lineMax) / 2;
        steps(edgeTable[0][mid], edgeTable[1][mid]);
        a.du = static_cast<uint32_t>(du16) << (16 - S);
        a.dv = static_cast<uint32_t>(dv16) << (16 - S);
    }
    uint64_t pixels = 0;  // see draw_span
    for (int line = lineMin, last = lineMax; line <= last; ++line) {
        const EdgeEntry& l = edgeTable[0][line];
        const EdgeEntry& r = edgeTable[1][line];
        SpanCut c;
        if (!cut_span(l, r, transposed ? j.height : j.width, false, c))
            continue;
        if (!stepsFromMiddle)
            steps(l, r);
        int64_t u = l.u, v = l.v;
        if (c.moved) {
            u += (16 - c.f) * du16 / 16;
            v += (16 - c.f) * dv16 / 16;
        }
        if (c.first != c.x0) {  // cut at the page's left edge: seldom
            u += du16 * (c.first - c.x0);
            v += dv16 * (c.first - c.x0);
        }
        a.u = static_cast<uint32_t>(u) << (16 - S);
        a.v = static_cast<uint32_t>(v) << (16 - S);
        if (!stepsFromMiddle) {  // else set once, before the first line
            a.du = static_cast<uint32_t>(du16) << (16 - S);
            a.dv = static_cast<uint32_t>(dv16) << (16 - S);
        }
        if (shaded) {
            span_shade(j, l, r, c, a);
        }
        if (fog)
            set_fog_table(j, a, l.q);
        if (transposed)
            draw_column_span(j, line, l, r, c, a, p.loop);
        else
            draw_span(j, line, l, r, c, a, loop, pixels);
    }
    stats.pixels += pixels;
}

// The polygon turned a quarter so that screen columns become lines: x' = y, y' = (width - 1) - x.
const RasterVertex* transpose(const RasterJob& j, int count, const RasterVertex* v)
{
    static std::vector<RasterVertex> turned;
    if (turned.size() < static_cast<size_t>(count))
        turned.resize(static_cast<size_t>(count));
    const int64_t right = static_cast<int64_t>(j.width - 1) << 20;
    for (int i = 0; i < count; ++i) {
        turned[i] = v[i];
        turned[i].x = v[i].y;
        turned[i].y = static_cast<int32_t>(std::clamp<int64_t>(right - v[i].x, INT32_MIN, INT32_MAX));
    }
    return turned.data();
}

// How a polygon's runs pick their fog table. The far polygons are a few pixels across: a level
// worked out in full for each of their runs weighed as much as the run's pixels. From the range
// of depths the runs can start at, the table is set once for the polygon when the range lies in
// one fog level, and a run takes its level by a multiply alone when the range lies strictly
// inside the fog's near and far ends, where the level is (near - z) * count / (near - far) with no
// limit reached. A run's depth lies between its line's edge depths, or past them by up to a
// sixteenth of their difference (the step is taken over the span's width rounded down), and an
// edge depth within a few units of the vertices' range (the walk rounds): the range is widened by
// an eighth and 64 units. Levels only fall as q grows (nearer), so equal levels at the range's
// ends make every level inside equal. Only the level tables qualify: a callback's could vary.
struct RunFog {
    bool perRun = false;  // each run picks its table
    bool linear = false;  // ... by the multiply below; else through set_fog_table
    const uint8_t* const* tables = nullptr;
    uint64_t nearCount = 0, count = 0, reciprocal = 0;

    RunFog(const RasterJob& j, bool fog, int vertexCount, const RasterVertex* v, SpanArgs& a)
    {
        perRun = fog;
        if (!fog || j.fogTables == nullptr || j.bytesPerPixel == 4 || j.fogReciprocal == 0 || j.fogTableCount <= 0)
            return;
        int32_t lo = v[0].q, hi = v[0].q;
        for (int i = 1; i < vertexCount; ++i) {
            lo = std::min(lo, v[i].q);
            hi = std::max(hi, v[i].q);
        }
        const int64_t margin = (static_cast<int64_t>(hi) - lo) / 8 + 64;
        const int64_t qLo = lo - margin, qHi = hi + margin;
        const int64_t zLo = qLo >> 8, zHi = qHi >> 8;
        if (qLo < 0 || qHi > 0xFFFFFF || zLo <= j.fogFarInv || zHi >= j.fogNearInv ||
            (j.fogNearInv - zLo) * j.fogTableCount > INT64_C(0xFFFFFFFF))
            return;
        count = static_cast<uint64_t>(j.fogTableCount);
        nearCount = static_cast<uint64_t>(j.fogNearInv) * count;
        reciprocal = j.fogReciprocal;
        tables = j.fogTables;
        const uint64_t level = divide_by_reciprocal(nearCount - static_cast<uint64_t>(zLo) * count, reciprocal);
        if (level == divide_by_reciprocal(nearCount - static_cast<uint64_t>(zHi) * count, reciprocal)) {
            if (const uint8_t* t = tables[level])
                a.table = t;
            perRun = false;
        } else {
            linear = true;
        }
    }

    // The table of a run starting at depth z (SpanArgs::z).
    HAULWAY_ALWAYS_INLINE void set(const RasterJob& j, SpanArgs& a, uint32_t z) const
    {
        if (!perRun)
            return;
        if (linear) {
            const uint64_t level = divide_by_reciprocal(nearCount - (z >> 15) * count, reciprocal);
            if (const uint8_t* t = tables[level])
                a.table = t;
        } else {
            set_fog_table(j, a, static_cast<int32_t>(z >> 7));
        }
    }
};

// The texels at the ends of a span's perspective runs, i pixels from the span's left end (0..count).
struct SpanEnds {
    const EdgeEntry& l;
    const EdgeEntry& r;
    int count;
    double qR, dq, qLcount, uL, du, vL, dv, whole;

    SpanEnds(const EdgeEntry& left, const EdgeEntry& right, int pixels)
        : l(left), r(right), count(pixels), qR(right.q), dq(static_cast<double>(right.q) - left.q),
          qLcount(static_cast<double>(left.q) * pixels), uL(left.u), du(static_cast<double>(right.u) - left.u),
          vL(left.v), dv(static_cast<double>(right.v) - left.v), whole(pixels)
    {
    }

    HAULWAY_ALWAYS_INLINE void at(int i, int64_t& u, int64_t& v) const
    {
        if (i == 0) {
            u = l.u;
            v = l.v;
            return;
        }
        if (i == count) {
            u = r.u;
            v = r.v;
            return;
        }
        // The share of the way in perspective, written over the whole span (i / count scaled
        // out of numerator and denominator): one division, waiting on no other.
        const double den = qLcount + i * dq;
        const double t = den > 0.0 ? i * qR / den : i / whole;
        u = static_cast<int64_t>(uL + du * t);
        v = static_cast<int64_t>(vL + dv * t);
    }

    // Two ends (0 < i0 < i1) by one division: the same values as at() gives each.
    HAULWAY_ALWAYS_INLINE void at2(int i0, int i1, int64_t* u, int64_t* v) const
    {
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128d I = _mm_setr_pd(i0, i1);
        const __m128d den = _mm_add_pd(_mm_set1_pd(qLcount), _mm_mul_pd(I, _mm_set1_pd(dq)));
        __m128d t = _mm_div_pd(_mm_mul_pd(I, _mm_set1_pd(qR)), den);
        const __m128d usable = _mm_cmpgt_pd(den, _mm_setzero_pd());
        if (_mm_movemask_pd(usable) != 3)
            t = _mm_or_pd(_mm_and_pd(usable, t), _mm_andnot_pd(usable, _mm_div_pd(I, _mm_set1_pd(whole))));
        const __m128d U = _mm_add_pd(_mm_set1_pd(uL), _mm_mul_pd(_mm_set1_pd(du), t));
        const __m128d V = _mm_add_pd(_mm_set1_pd(vL), _mm_mul_pd(_mm_set1_pd(dv), t));
        u[0] = _mm_cvttsd_si64(U);
        u[1] = _mm_cvttsd_si64(_mm_unpackhi_pd(U, U));
        v[0] = _mm_cvttsd_si64(V);
        v[1] = _mm_cvttsd_si64(_mm_unpackhi_pd(V, V));
        if (i1 == count) {
            u[1] = r.u;
            v[1] = r.v;
        }
#else
        at(i0, u[0], v[0]);
        at(i1, u[1], v[1]);
#endif
    }
};

// Perspective-correct spans: exact u, v at the ends of runs of 2^spanShift pixels, linear inside.
template <class Loop>
HAULWAY_ALWAYS_INLINE void fill_perspective(const RasterPlan& p, const RasterJob& job, Loop loop, bool shaded, int vertexCount,
                      const RasterVertex* v)
{
    const RasterJob j = job;  // see fill_affine
    SpanArgs a = first_args(p);
    const RunFog fog(j, p.fog, vertexCount, v, a);
    uint64_t runs = 0, pixels = 0;  // added to the statistics once: the pixel stores could alias them
    const int S = j.sizeShift;
    const int runShift = std::clamp(j.spanShift, 1, 8);
    const int runLen = 1 << runShift;
    // The depth along a span (a division per span) only for a depth buffer or fog picked run by run.
    const bool depthUsed = j.depth != nullptr || fog.perRun;
    // One run of n pixels from a's texel and steps: its fog, then its pixels (long runs through
    // the loop's own unrolled body).
    const auto draw_run = [&](int n, uint8_t* dst) {
        fog.set(j, a, a.z);
        a.dst = dst;
        a.n = n;
        if (n >= 8) {
            // A copy goes out to the long-run loop: the spans' own arguments are never handed
            // out, so that they can stay in registers (most runs are short, drawn inline).
            const SpanArgs out = a;
            loop.run(out, j);
        } else {
            loop(a, j);
        }
        ++runs;
    };
    for (int line = lineMin, last = lineMax; line <= last; ++line) {
        const EdgeEntry& l = edgeTable[0][line];
        const EdgeEntry& r = edgeTable[1][line];
        SpanCut c;
        if (!cut_span(l, r, j.width, false, c))
            continue;
        if (shaded) {
            span_shade(j, l, r, c, a);
        }
        a.zb = span_depth_ptr(j, line, c.first);
        if (depthUsed)
            span_depth(l, r, c, a.z, a.dz);  // also drives the fog of each run
        if (c.first == c.x0 && c.n == c.count && c.n <= runLen) {
            // The whole span is one run from end to end (most spans of small polygons): its ends
            // are the edges' own texels, and no point inside it needs the perspective division.
            const int n = c.n;
            a.u = static_cast<uint32_t>(l.u) << (16 - S);
            a.v = static_cast<uint32_t>(l.v) << (16 - S);
            const int64_t du = static_cast<int64_t>(r.u) - l.u, dv = static_cast<int64_t>(r.v) - l.v;
            if (n == runLen) {
                a.du = static_cast<uint32_t>(shift_toward_zero(du, runShift)) << (16 - S);
                a.dv = static_cast<uint32_t>(shift_toward_zero(dv, runShift)) << (16 - S);
            } else {
                const auto [qu, qv] = divide_pair_by_run(du, dv, n);
                a.du = static_cast<uint32_t>(qu) << (16 - S);
                a.dv = static_cast<uint32_t>(qv) << (16 - S);
            }
            draw_run(n, span_dst(j, line, c.first));
            pixels += static_cast<uint64_t>(n);
            continue;
        }
        const SpanEnds ends(l, r, c.count);
        int i = c.first - c.x0;
        const int end = i + c.n;
        int64_t u0, v0;
        ends.at(i, u0, v0);
        uint8_t* dst = span_dst(j, line, c.first);
        while (i < end) {
            // The ends of up to eight runs, worked out before any is drawn and two by one
            // division: the divisions overlap one another instead of each holding up its run.
            constexpr int kEnds = 8;
            int at[kEnds];
            int64_t u[kEnds], v[kEnds];
            int m = 0;
            for (int s = i; s < end && m < kEnds;)
                at[m++] = s = std::min(end, (s + runLen) & ~(runLen - 1));
            int k = 0;
            for (; k + 2 <= m; k += 2)
                ends.at2(at[k], at[k + 1], u + k, v + k);
            if (k < m)
                ends.at(at[k], u[k], v[k]);
            for (k = 0; k < m; ++k) {
                const int n = at[k] - i;
                a.u = static_cast<uint32_t>(u0) << (16 - S);
                a.v = static_cast<uint32_t>(v0) << (16 - S);
                if (n == runLen) {
                    // A whole run: the division is a shift (rounded toward zero, as a division is).
                    a.du = static_cast<uint32_t>(shift_toward_zero(u[k] - u0, runShift)) << (16 - S);
                    a.dv = static_cast<uint32_t>(shift_toward_zero(v[k] - v0, runShift)) << (16 - S);
                } else {
                    a.du = static_cast<uint32_t>(divide_by_run(u[k] - u0, n)) << (16 - S);
                    a.dv = static_cast<uint32_t>(divide_by_run(v[k] - v0, n)) << (16 - S);
                }
                draw_run(n, dst);
                dst += static_cast<ptrdiff_t>(n) * j.bytesPerPixel;
                a.z += a.dz * static_cast<uint32_t>(n);
                a.sh += a.dsh * n;
                if (a.zb)
                    a.zb += n;
                i = at[k];
                u0 = u[k];
                v0 = v[k];
            }
        }
        pixels += static_cast<uint64_t>(c.n);
    }
    stats.runs += runs;
    stats.pixels += pixels;
}

// The texture preamble of a job: its first table (fog or light), a light row displaced by fog as
// a constant shade, and the per-pixel loop these choose.
void plan_texture(const RasterJob& j, bool shaded, RasterPlan& p)
{
    SpanArgs a{};
    const bool table = first_table(j, a);
    p.fog = table && fog_usable(j);
    const bool lit = !shaded && light_as_shade(j, a);
    p.loop = select_texture_loop(j, shaded || lit, table);
    p.table = a.table;
    p.fogWord = a.fogWord;
    p.shade = a.sh;
}

// A fill's per-pixel loop: the plan's, called through its pointer, or one named here, taken inline.
// run() draws a run of eight pixels or more: four pixels a step where the loop has such a form.
template <TextureLoop L>
struct LoopOf {
    const RasterPlan& p;
    HAULWAY_ALWAYS_INLINE void operator()(const SpanArgs& a, const RasterJob& j) const
    {
        using namespace raster_loops;
        // The loops of textures without depth are taken inline for short runs too: the race's
        // far polygons are drawn in runs of a few pixels.
        if constexpr (L == &texture_loop<uint8_t, false, false, false, false>)
            texture_pixels<uint8_t, false, false, false, false>(a, j);
        else if constexpr (L == &texture_loop<uint8_t, false, false, false, true>)
            texture_pixels<uint8_t, false, false, false, true>(a, j);
        else if constexpr (L == &texture_loop<uint16_t, false, false, false, false>)
            texture_pixels<uint16_t, false, false, false, false>(a, j);
        else if constexpr (L == &texture_loop<uint16_t, false, false, false, true>)
            texture_pixels<uint16_t, false, false, false, true>(a, j);
        else if constexpr (L != nullptr)
            L(a, j);
        else
            p.loop(a, j);
    }
    HAULWAY_ALWAYS_INLINE void run(const SpanArgs& a, const RasterJob& j) const
    {
        using namespace raster_loops;
        if constexpr (L == &texture_loop<uint8_t, true, false, false, false>)
            texture_run<uint8_t, false>(a, j);
        else if constexpr (L == &texture_loop<uint8_t, true, false, false, true>)
            texture_run<uint8_t, true>(a, j);
        else if constexpr (L == &texture_loop<uint16_t, true, false, false, false>)
            texture_run<uint16_t, false>(a, j);
        else if constexpr (L == &texture_loop<uint16_t, true, false, false, true>)
            texture_run<uint16_t, true>(a, j);
        else
            (*this)(a, j);
    }
};

// The fills a plan chooses between: each walks the polygon's edges for what its filler reads.
template <TextureLoop L = nullptr>
void fill_small(const RasterPlan& p, const RasterJob& j, int count, const RasterVertex* v)
{
    lineLimit = std::min(j.height, kEdgeTableLines) - 1;
    if (walk_polygon<kWalkQ | kWalkUV, 1023>(count, v))
        fill_affine(p, j, LoopOf<L>{p}, true, false);
}
void fill_transposed(const RasterPlan& p, const RasterJob& j, int count, const RasterVertex* v)
{
    // Depth constant down each screen column (an upright wall): the polygon is walked turned, its
    // lines over the page's width, and filled column by column.
    lineLimit = std::min(j.width, kEdgeTableLines) - 1;
    if (walk_polygon<kWalkQ | kWalkUV | kWalkPersp, 1024>(count, transpose(j, count, v)))
        fill_affine(p, j, p.loop, false, false, true);
}
void fill_constant_depth(const RasterPlan& p, const RasterJob& j, int count, const RasterVertex* v)
{
    lineLimit = std::min(j.height, kEdgeTableLines) - 1;
    if (walk_polygon<kWalkQ | kWalkUV | kWalkPersp, 1024>(count, v))
        fill_affine(p, j, p.loop, false, false);
}
template <bool Shaded, TextureLoop L = nullptr>
void fill_textured(const RasterPlan& p, const RasterJob& j, int count, const RasterVertex* v)
{
    lineLimit = std::min(j.height, kEdgeTableLines) - 1;
    if (walk_polygon<kWalkQ | kWalkUV | kWalkPersp | (Shaded ? kWalkShade : 0u), 1024>(count, v))
        fill_perspective(p, j, LoopOf<L>{p}, Shaded, count, v);
}

// Textures without depth (the race draws its scene sorted far to near, with no depth buffer):
// their large polygons' runs of 2^spanShift pixels go through the loop inline.
constexpr TextureLoop kUndepthedLoops[] = {
    &raster_loops::texture_loop<uint8_t, false, false, false, false>,
    &raster_loops::texture_loop<uint8_t, false, false, false, true>,
    &raster_loops::texture_loop<uint16_t, false, false, false, false>,
    &raster_loops::texture_loop<uint16_t, false, false, false, true>,
};

// The loops that draw most spans of a frame (unshaded, depth-tested textures, with and without a
// fog or light table, on 8- and 16-bit pages) get the upright fills of their own with the loop
// inline: a small polygon's spans are a few pixels each, and a call and the loop's set-up for each
// weighed about as much as its pixels.
constexpr TextureLoop kInlineLoops[] = {
    &raster_loops::texture_loop<uint8_t, true, false, false, false>,
    &raster_loops::texture_loop<uint8_t, true, false, false, true>,
    &raster_loops::texture_loop<uint16_t, true, false, false, false>,
    &raster_loops::texture_loop<uint16_t, true, false, false, true>,
};

template <size_t... I>
void inline_loop(RasterPlan& p, std::index_sequence<I...>)
{
    if (p.fill == &fill_small<>)
        (void)((p.loop == kInlineLoops[I] && (p.fill = &fill_small<kInlineLoops[I]>)) || ...);
    else if (p.fill == &fill_textured<false>)
        (void)((p.loop == kInlineLoops[I] && (p.fill = &fill_textured<false, kInlineLoops[I]>)) || ...);
}
template <size_t... I>
void undepthed_loop(RasterPlan& p, std::index_sequence<I...>)
{
    if (p.fill != &fill_textured<false>)
        return;
    (void)((p.loop == kUndepthedLoops[I] && (p.fill = &fill_textured<false, kUndepthedLoops[I]>)) || ...);
}
template <bool Depth>
void fill_gouraud_polygon(const RasterPlan& p, const RasterJob& j, int count, const RasterVertex* v)
{
    lineLimit = std::min(j.height, kEdgeTableLines) - 1;
    if (walk_polygon<(Depth ? kWalkQ : 0u) | kWalkShade, 1023>(count, v))
        fill_gouraud(p, j);
}
template <bool Depth>
void fill_flat_polygon(const RasterPlan& p, const RasterJob& j, int count, const RasterVertex* v)
{
    lineLimit = std::min(j.height, kEdgeTableLines) - 1;
    if (Depth ? walk_polygon<kWalkQ, 1024>(count, v) : walk_polygon<0, 1023>(count, v))
        fill_flat(p, j);
}

}  // namespace

RasterStats& raster_stats() { return stats; }

void raster_plan(uint32_t flags, const RasterJob& j, RasterPlan& p)
{
    p = RasterPlan{};
    if (j.page == nullptr || j.width <= 0 || j.height <= 0)
        return;
    if (j.bytesPerPixel != 1 && j.bytesPerPixel != 2 && j.bytesPerPixel != 4)
        return;

    const bool textured = (flags & kRasterTextured) != 0 && j.texels != nullptr && j.sizeShift >= 1 &&
                          j.sizeShift <= 15;
    if (textured) {
        const bool shaded = (flags & kRasterShaded) != 0 && j.intensity != nullptr && j.intensityCount > 0;
        bool shadedSpans = false;
        if ((flags & kRasterSmall) != 0 && !j.fog) {
            p.fill = &fill_small<>;
        } else if ((flags & (kRasterTransposed | kRasterConstantDepth)) ==
                   (kRasterTransposed | kRasterConstantDepth)) {
            p.fill = &fill_small<>;
        } else if ((flags & kRasterTransposed) != 0) {
            p.fill = &fill_transposed;
        } else if ((flags & kRasterConstantDepth) != 0) {
            p.fill = &fill_constant_depth;
        } else if (shaded) {
            p.fill = &fill_textured<true>;
            shadedSpans = true;
        } else {
            p.fill = &fill_textured<false>;
        }
        plan_texture(j, shadedSpans, p);
        inline_loop(p, std::make_index_sequence<std::size(kInlineLoops)>{});
        undepthed_loop(p, std::make_index_sequence<std::size(kUndepthedLoops)>{});
        return;
    }
    if ((flags & kRasterShaded) != 0 && j.intensity != nullptr && j.intensityCount > 0) {
        p.fill = j.depth ? &fill_gouraud_polygon<true> : &fill_gouraud_polygon<false>;
        if (j.fog && j.fogTableAt)
            p.table = j.fogTableAt(j.fogContext, j.fogQ);
        p.loop = select_colour_loop(j, true, p.table != nullptr);
        return;
    }
    p.fill = j.depth ? &fill_flat_polygon<true> : &fill_flat_polygon<false>;
    p.loop = select_colour_loop(j, false, false);
}

void raster_fill(uint32_t flags, const RasterJob& j, int count, const RasterVertex* v)
{
    RasterPlan p;
    raster_plan(flags, j, p);
    raster_fill(p, j, count, v);
}
