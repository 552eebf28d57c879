// The usual face, textured or plain, in one pass: three or four corners carried, tested,
// projected and placed four lanes at a time, with the arithmetic of the general path (loadFace,
// then outputTexturedVertices or outputPlainVertices without clipping), so that it draws the same
// pixels. A face wholly outside a plane it would be clipped against, behind the eye or beyond the
// fog is dropped here, as the general path drops it; anything else the usual face does not meet
// (clipping, lights per vertex, a flat texture level, values beyond floats) is left to that path.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/image.h"
#include "display/material.h"
#include "display/raster_fill.h"
#include "display/render_context.h"

#if defined(__SSE2__)

namespace {

// The smallest and the largest of four lanes, in every lane.
HAULWAY_ALWAYS_INLINE __m128 lanes_min(__m128 a)
{
    a = _mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
}
HAULWAY_ALWAYS_INLINE __m128 lanes_max(__m128 a)
{
    a = _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
}

// clamp_inline(v, lo, hi) for ordered values.
HAULWAY_ALWAYS_INLINE __m128d clamp_pd(__m128d v, __m128d lo, __m128d hi)
{
    return _mm_max_pd(_mm_min_pd(v, hi), lo);
}

// Two doubles truncated to int32 in the low half; four from two pairs.
HAULWAY_ALWAYS_INLINE __m128i truncate4(__m128d lo, __m128d hi)
{
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

// A 16.16 texture coordinate from a coordinate less the polygon's whole minimum, as to_fixed.
HAULWAY_ALWAYS_INLINE __m128i texture_fixed(__m128 c, __m128d minimum, __m128d scale)
{
    const __m128d lo = _mm_set1_pd(-2147483520.0), hi = _mm_set1_pd(2147483520.0);
    const __m128d a = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(c), minimum), scale);
    const __m128d b = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), minimum), scale);
    return truncate4(clamp_pd(a, lo, hi), clamp_pd(b, lo, hi));
}

}  // namespace

// A face's corners carried into camera space, one register per coordinate (a triangle's fourth
// lane repeats its third corner), with its texture coordinates when it is textured, and its
// nearest depth.
struct QuickCorners {
    int n = 0;
    __m128 x, y, z, u, v;
    float minY = 0.0f;
};

namespace {

// x / y, z / y and 1 / y in double precision, two lanes per division, as projectVertices, then
// placeVertex: the window positions to 1/256 pixel and the 24-bit reciprocal depths; fx the
// single-precision quotients x / y.
struct QuickPlace {
    __m128i sx, sy, sq;
    __m128 fx;
};
HAULWAY_ALWAYS_INLINE QuickPlace place_corners(const QuickCorners& c, int32_t winX, int32_t winY, int32_t winHalfW,
                                               int32_t winHalfH)
{
    const __m128d y01 = _mm_cvtps_pd(c.y), y23 = _mm_cvtps_pd(_mm_movehl_ps(c.y, c.y));
    const __m128d x01 = _mm_div_pd(_mm_cvtps_pd(c.x), y01), x23 = _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(c.x, c.x)), y23);
    const __m128d z01 = _mm_div_pd(_mm_cvtps_pd(c.z), y01), z23 = _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(c.z, c.z)), y23);
    const __m128d one = _mm_set1_pd(1.0), minusOne = _mm_set1_pd(-1.0);
    const __m128d q01 = _mm_div_pd(one, y01), q23 = _mm_div_pd(one, y23);

    const __m128d halfW = _mm_set1_pd(winHalfW), halfH = _mm_set1_pd(winHalfH);
    const __m128i offW = truncate4(_mm_mul_pd(clamp_pd(x01, minusOne, one), halfW),
                                   _mm_mul_pd(clamp_pd(x23, minusOne, one), halfW));
    const __m128i offH = truncate4(_mm_mul_pd(clamp_pd(z01, minusOne, one), halfH),
                                   _mm_mul_pd(clamp_pd(z23, minusOne, one), halfH));
    const __m128i round = _mm_set1_epi32(0x800), keep = _mm_set1_epi32(~0xFFF);
    QuickPlace p;
    p.sx = _mm_and_si128(_mm_add_epi32(_mm_add_epi32(_mm_set1_epi32(winX + winHalfW), offW), round), keep);
    p.sy = _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(_mm_set1_epi32(winY + winHalfH), offH), round), keep);
    const __m128d qMax = _mm_set1_pd(16777215.0);
    p.sq = truncate4(_mm_min_pd(_mm_mul_pd(q01, qMax), qMax), _mm_min_pd(_mm_mul_pd(q23, qMax), qMax));
    p.fx = _mm_movelh_ps(_mm_cvtpd_ps(x01), _mm_cvtpd_ps(x23));
    return p;
}

// Each corner's x, y and q in one store into its slot, its u as nothing (a textured face writes
// its u after).
HAULWAY_ALWAYS_INLINE void store_corners(RasterVertex* slots, int n, const QuickPlace& p)
{
    static_assert(offsetof(RasterVertex, x) == 0 && offsetof(RasterVertex, q) == 8 && offsetof(RasterVertex, u) == 12);
    const __m128i zero = _mm_setzero_si128();
    const __m128i xy01 = _mm_unpacklo_epi32(p.sx, p.sy), xy23 = _mm_unpackhi_epi32(p.sx, p.sy);
    const __m128i qu01 = _mm_unpacklo_epi32(p.sq, zero), qu23 = _mm_unpackhi_epi32(p.sq, zero);
    const __m128i rows[4] = {_mm_unpacklo_epi64(xy01, qu01), _mm_unpackhi_epi64(xy01, qu01),
                             _mm_unpacklo_epi64(xy23, qu23), _mm_unpackhi_epi64(xy23, qu23)};
    for (int i = 0; i < n; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&slots[i]), rows[i]);
}

}  // namespace

HAULWAY_ALWAYS_INLINE int vrRenderContext::quickCorners(const vrFace& face, bool ownUV, bool textured,
                                                        uint32_t& attributes, QuickCorners& c)
{
    const int n = face.vertexCount;
    if ((attributes & kRasterShaded) || drawPath != 0 || n < 3 || n > 4 || face.indices.size() < static_cast<size_t>(n) || hasClipPlanes())
        return kQuickGeneral;
    const size_t sets = std::max<size_t>(face.uvSetCount, 1);
    if (ownUV && (face.u.size() < sets * n || face.v.size() < sets * n))
        return kQuickGeneral;
    const uint16_t* index = face.indices.data();
    const uint32_t last = static_cast<uint32_t>(n - 1);
    const uint32_t k[4] = {index[0], index[1], index[2], index[last]};
    // Compared as loadFace compares them: a negative total takes no index.
    if (static_cast<int32_t>(std::max(std::max(k[0], k[1]), std::max(k[2], k[3]))) >= vertexTotal)
        return kQuickGeneral;

    // The positions (and the following u) of the four corners, turned into one register per coordinate.
    static_assert(offsetof(vrVert, u) == offsetof(vrVert, position) + 12, "a position's three floats and u in 16 bytes");
    auto row = [&](uint32_t i) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(&vertices[i]) +
                                                           offsetof(vrVert, position)));
    };
    __m128 X = row(k[0]), Y = row(k[1]), Z = row(k[2]), U = row(k[3]);
    _MM_TRANSPOSE4_PS(X, Y, Z, U);
    __m128 V = _mm_setzero_ps();
    if (!textured) {
        U = _mm_setzero_ps();
    } else if (ownUV) {
        const float* fu = face.u.data();
        const float* fv = face.v.data();
        const size_t s3 = sets * std::min<uint32_t>(3, last);
        U = _mm_setr_ps(fu[0], fu[sets], fu[2 * sets], fu[s3]);
        V = _mm_setr_ps(fv[0], fv[sets], fv[2 * sets], fv[s3]);
    } else {
        V = _mm_setr_ps(vertices[k[0]].v, vertices[k[1]].v, vertices[k[2]].v, vertices[k[3]].v);
    }

    // Into camera space, each coordinate summed in transform_point's order.
    const int depth = cameraDepth > 1 ? cameraDepth - 1 : 0;
    if (quickStamp_ != transformStamp || quickDepth_ != depth) {
        const T_Matrix& m = cameraStack[depth];
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 3; ++col)
                std::fill_n(quickCamera_[r * 3 + col], 4, m.row[r][col]);
        quickStamp_ = transformStamp;
        quickDepth_ = depth;
    }
    auto mat = [&](int r, int col) { return _mm_load_ps(quickCamera_[r * 3 + col]); };
    auto carry = [&](int col) {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(X, mat(0, col)), _mm_mul_ps(Y, mat(1, col))),
                                     _mm_mul_ps(Z, mat(2, col))),
                          mat(3, col));
    };
    const __m128 px = carry(0), py = carry(1), pz = carry(2);

    // Infinities or NaNs anywhere: the general path's order of comparisons decides those.
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(px, py), _mm_add_ps(pz, U)), V);
    if (_mm_movemask_ps(_mm_cmpunord_ps(_mm_mul_ps(sum, _mm_setzero_ps()), _mm_setzero_ps())) != 0)
        return kQuickGeneral;

    // frustum_outcode of every lane, its bits gathered over the lanes; a plane the node crosses
    // that some corner lies outside needs clipping.
    const __m128 ny = _mm_xor_ps(py, _mm_set1_ps(-0.0f));
    auto bit = [](__m128 lanes, uint32_t b) { return _mm_and_ps(lanes, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(b)))); };
    const __m128 nearOut = _mm_castsi128_ps(
        _mm_cmplt_epi32(_mm_castps_si128(py), _mm_set1_epi32(std::bit_cast<int32_t>(1.0f))));
    __m128 codes = _mm_or_ps(_mm_or_ps(bit(nearOut, 0x01), bit(_mm_cmplt_ps(px, ny), 0x02)),
                             _mm_or_ps(bit(_mm_cmpgt_ps(pz, py), 0x04), bit(_mm_cmplt_ps(pz, ny), 0x08)));
    codes = _mm_or_ps(codes, bit(_mm_cmpgt_ps(px, py), 0x10));
    __m128 any = _mm_or_ps(codes, _mm_movehl_ps(codes, codes));
    __m128 all = _mm_and_ps(codes, _mm_movehl_ps(codes, codes));
    any = _mm_or_ps(any, _mm_shuffle_ps(any, any, _MM_SHUFFLE(1, 1, 1, 1)));
    all = _mm_and_ps(all, _mm_shuffle_ps(all, all, _MM_SHUFFLE(1, 1, 1, 1)));
    // Wholly outside one of those planes: clipping would leave nothing.
    if (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(all))) & clipFlags)
        return kQuickDrop;
    if (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(any))) & clipFlags)
        return kQuickGeneral;

    // A corner at or behind the eye, or all of them beyond the fog's end: not drawn; some beyond
    // its start: fogged.
    const float minY = _mm_cvtss_f32(lanes_min(_mm_min_ps(py, _mm_set1_ps(100000.0f))));
    const float maxY = _mm_cvtss_f32(lanes_max(_mm_max_ps(py, _mm_setzero_ps())));
    if (minY <= 0.0f)
        return kQuickDrop;
    if (renderOptions & kRenderFog) {
        if (minY > fogEnd)
            return kQuickDrop;
        if (maxY > fogStart)
            attributes |= kRasterFog;
    }
    c = QuickCorners{n, px, py, pz, U, V, minY};
    return kQuickDraw;
}

bool vrRenderContext::drawQuickTexturedFace(const vrFace& face, const ibMaterial& m, uint32_t attributes,
                                            int flatLevel, bool ownUV)
{
    QuickCorners c;
    if (const int step = quickCorners(face, ownUV, true, attributes, c); step != kQuickDraw)
        return step == kQuickDrop;

    // A device textures every polygon; the software rasterizer only near ones whose texture has its pixels.
    const ibImage* tex = m.texture;
    if (!tex || !(tex->flags & kImageLoaded) ||
        (face.tag < 0 && !(_mm_cvtss_f32(c.y) <= static_cast<int>((100 - levelThreshold) * (-face.tag) / 100))))
        return false;
    if (renderOptions & kRenderPlaneOnly)
        attributes |= constantDepthAttribute(face);
    const int side0 = tex->level_width(0);
    const uint8_t* texels = tex->level_pixels(0);
    if (side0 <= 1 || !texels)
        return false;  // a flat polygon in the texel's colour
    const int side = side0 >= 128 ? side0 - 1 : side0;
    const __m128d scale = _mm_set1_pd(side * 65536.0);
    const QuickPlace p = place_corners(c, winX, winY, winHalfW, winHalfH);
    // Placed first, so that a polygon that fills no pixel is dropped before its texture is worked out.
    RasterVertex* const slots = fillSlots(c.n);
    store_corners(slots, c.n, p);
    ++drawCounters.polygons;
    if (raster_fills_nothing(c.n, slots))  // the rasterizer would drop it: not queued at all
        return true;

    // Texture coordinates from the whole parts of the smallest ones (the minimums start at 10000).
    const float minU = _mm_cvtss_f32(lanes_min(_mm_min_ps(c.u, _mm_set1_ps(10000.0f))));
    const float minV = _mm_cvtss_f32(lanes_min(_mm_min_ps(c.v, _mm_set1_ps(10000.0f))));
    alignas(16) int32_t us[4], vs[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(us), texture_fixed(c.u, _mm_set1_pd(std::trunc(static_cast<double>(minU))), scale));
    _mm_store_si128(reinterpret_cast<__m128i*>(vs), texture_fixed(c.v, _mm_set1_pd(std::trunc(static_cast<double>(minV))), scale));
    for (int i = 0; i < c.n; ++i) {
        slots[i].u = us[i];
        slots[i].v = vs[i];
    }

    // The small-polygon width, measured on the single-precision quotients x / y.
    const double width = (static_cast<double>(_mm_cvtss_f32(lanes_max(p.fx))) -
                          static_cast<double>(_mm_cvtss_f32(lanes_min(p.fx)))) * winHalfW;
    if (static_cast<int64_t>(width) >> 20 < 24)
        attributes |= kRasterSmall;
    fillPolygon(kFillLevel, attributes & 0xFF, &m, true, flatLevel, 0, c.n, true);
    return true;
}

bool vrRenderContext::drawQuickPlainFace(const vrFace& face, const ibMaterial& m, uint32_t attributes, int flatLevel)
{
    QuickCorners c;
    if (const int step = quickCorners(face, false, false, attributes, c); step != kQuickDraw)
        return step == kQuickDrop;
    QuickPlace p = place_corners(c, winX, winY, winHalfW, winHalfH);
    if ((renderOptions & kRenderDepth) == 0)
        p.sq = _mm_setzero_si128();
    RasterVertex* const slots = fillSlots(c.n);
    store_corners(slots, c.n, p);
    ++drawCounters.polygons;
    if (raster_fills_nothing(c.n, slots))  // the rasterizer would drop it: not queued at all
        return true;
    const uint32_t flags = attributes & (kRasterFog | kRasterShaded | kRasterPixelColour);
    if (attributes & kRasterFog)
        fillPolygon(kFillFog, flags, &m, true, flatLevel, static_cast<int32_t>(16777215.0 / c.minY), c.n, true);
    else
        fillPolygon(kFillPlain, flags, &m, true, flatLevel, 0, c.n, true);
    return true;
}

#else

bool vrRenderContext::drawQuickTexturedFace(const vrFace&, const ibMaterial&, uint32_t, int, bool) { return false; }
bool vrRenderContext::drawQuickPlainFace(const vrFace&, const ibMaterial&, uint32_t, int) { return false; }

#endif
