// The usual face, textured or plain, in one pass: three or four corners carried, tested,
// projected and placed four lanes at a time, with the arithmetic of the general path (loadFace,
// then outputTexturedVertices or outputPlainVertices without clipping), so that it draws the same
// pixels. A face wholly outside a plane it would be clipped against, behind the eye or beyond the
// fog is dropped here, as the general path drops it; anything else the usual face does not meet
// (clipping, lights per vertex, a flat texture level, values beyond floats) is left to that path.
// The faces' way in (drawFace, the back-face test and the flat light level) is here too, so that
// the quick paths are taken inline.
#include <algorithm>
#include <array>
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
#include "display/surface.h"

#if defined(__SSE2__)

namespace {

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

// The corner bits of quickCorners' packed outcodes that belong to the planes of a set of plane
// flags (kClipNear .. kClipRight): four bits per plane.
constexpr auto kPlaneCorners = [] {
    std::array<uint32_t, kClipAll + 1> corners{};
    for (uint32_t flags = 0; flags <= kClipAll; ++flags)
        for (uint32_t p = 0; p < 5; ++p)
            if (flags & (1u << p))
                corners[flags] |= 0xFu << (4 * p);
    return corners;
}();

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
// placeVertex: the window positions to 1/256 pixel and the 24-bit reciprocal depths; xEnds the
// least and the greatest quotient x / y.
struct QuickPlace {
    __m128i sx, sy, sq;
    __m128d xEnds;
};

// The corners placed a coordinate at a time, each tested as soon as it is known against what
// raster_fills_nothing tests of it, so that a sliver (a good share of small far faces) is dropped
// before the rest of its values are worked out: false for a sliver inside one line or one pixel
// column, with p partly placed.
HAULWAY_ALWAYS_INLINE bool place_filling_corners(const QuickCorners& c, int32_t winX, int32_t winY, int32_t winHalfW,
                                                 int32_t winHalfH, QuickPlace& p)
{
    const __m128d y01 = _mm_cvtps_pd(c.y), y23 = _mm_cvtps_pd(_mm_movehl_ps(c.y, c.y));
    const __m128d one = _mm_set1_pd(1.0), minusOne = _mm_set1_pd(-1.0);
    const __m128i round = _mm_set1_epi32(0x800), keep = _mm_set1_epi32(~0xFFF);

    // The window y first: raster_covers_no_line, every corner in the first one's line and none
    // on the line's top.
    const __m128d z01 = _mm_div_pd(_mm_cvtps_pd(c.z), y01), z23 = _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(c.z, c.z)), y23);
    const __m128d halfH = _mm_set1_pd(winHalfH);
    const __m128i offH = truncate4(_mm_mul_pd(clamp_pd(z01, minusOne, one), halfH),
                                   _mm_mul_pd(clamp_pd(z23, minusOne, one), halfH));
    p.sy = _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(_mm_set1_epi32(winY + winHalfH), offH), round), keep);
    const __m128i line = _mm_srai_epi32(p.sy, 20);
    const __m128i sameLine = _mm_cmpeq_epi32(line, _mm_shuffle_epi32(line, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128i onTop = _mm_cmpeq_epi32(_mm_and_si128(p.sy, _mm_set1_epi32(0xFFC00)), _mm_setzero_si128());
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(onTop, sameLine))) == 0xF)
        return false;

    // Then the window x: raster_covers_no_column on the least and greatest. The window x only
    // grows with x / y, so those are the places of the least and greatest quotients.
    const __m128d x01 = _mm_div_pd(_mm_cvtps_pd(c.x), y01), x23 = _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(c.x, c.x)), y23);
    const __m128d halfW = _mm_set1_pd(winHalfW);
    const __m128i baseW = _mm_set1_epi32(winX + winHalfW);
    auto place_x = [&](__m128d lo, __m128d hi) {
        const __m128i off = truncate4(_mm_mul_pd(clamp_pd(lo, minusOne, one), halfW),
                                      _mm_mul_pd(clamp_pd(hi, minusOne, one), halfW));
        return _mm_and_si128(_mm_add_epi32(_mm_add_epi32(baseW, off), round), keep);
    };
    const __m128d least = _mm_min_pd(x01, x23), most = _mm_max_pd(x01, x23);
    p.xEnds = _mm_unpacklo_pd(_mm_min_sd(least, _mm_unpackhi_pd(least, least)),
                              _mm_max_sd(most, _mm_unpackhi_pd(most, most)));
    const __m128i span = place_x(p.xEnds, p.xEnds);
    if (raster_spans_no_column(_mm_cvtsi128_si32(span), _mm_cvtsi128_si32(_mm_shuffle_epi32(span, _MM_SHUFFLE(1, 1, 1, 1)))))
        return false;
    p.sx = place_x(x01, x23);

    const __m128d q01 = _mm_div_pd(one, y01), q23 = _mm_div_pd(one, y23);
    const __m128d qMax = _mm_set1_pd(16777215.0);
    p.sq = truncate4(_mm_min_pd(_mm_mul_pd(q01, qMax), qMax), _mm_min_pd(_mm_mul_pd(q23, qMax), qMax));
    return true;
}

// Each corner's x, y, q and u in one store into its slot (of three or four).
HAULWAY_ALWAYS_INLINE void store_corners(RasterVertex* slots, int n, const QuickPlace& p, __m128i u)
{
    static_assert(offsetof(RasterVertex, x) == 0 && offsetof(RasterVertex, q) == 8 && offsetof(RasterVertex, u) == 12);
    const __m128i xy01 = _mm_unpacklo_epi32(p.sx, p.sy), xy23 = _mm_unpackhi_epi32(p.sx, p.sy);
    const __m128i qu01 = _mm_unpacklo_epi32(p.sq, u), qu23 = _mm_unpackhi_epi32(p.sq, u);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&slots[0]), _mm_unpacklo_epi64(xy01, qu01));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&slots[1]), _mm_unpackhi_epi64(xy01, qu01));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&slots[2]), _mm_unpacklo_epi64(xy23, qu23));
    if (n > 3)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&slots[3]), _mm_unpackhi_epi64(xy23, qu23));
}

}  // namespace

// A face that needs clipping, put into the work area as loadFace puts it (no light per vertex:
// the quick paths take none), from its corners carried into camera space and their outcodes
// packed as quickCorners packs them.
void vrRenderContext::loadQuickWork(const QuickCorners& c, bool textured, uint32_t outside)
{
    const int n = c.n;
    alignas(16) float xs[4], ys[4], zs[4], us[4], vs[4];
    _mm_store_ps(xs, c.x);
    _mm_store_ps(ys, c.y);
    _mm_store_ps(zs, c.z);
    _mm_store_ps(us, c.u);
    _mm_store_ps(vs, c.v);
    WorkBounds bounds;
    for (int i = 0; i < n; ++i) {
        workPos[i] = T_Vector(xs[i], ys[i], zs[i]);
        bounds.minY = std::min(bounds.minY, ys[i]);
        bounds.maxY = std::max(bounds.maxY, ys[i]);
        if (textured) {
            workU[i] = us[i];
            workV[i] = vs[i];
            bounds.minU = std::min(bounds.minU, us[i]);
            bounds.minV = std::min(bounds.minV, vs[i]);
        }
        workShade[i] = 1.0f;
        polygon[0][i] = static_cast<uint32_t>(i);
    }
    // A plane's bit when any of its four corner bits is set (a triangle's fourth repeats its
    // third): each group of four folded onto its lowest bit, the five lowest bits gathered.
    uint32_t any = outside | (outside >> 1);
    any |= any >> 2;
    const uint32_t outcode = (any & 0x1u) | ((any >> 3) & 0x2u) | ((any >> 6) & 0x4u) | ((any >> 9) & 0x8u) |
                             ((any >> 12) & 0x10u);
    vertexCount = n;
    workOverflow = false;
    loadedOutcode = outcode;
    loadedBounds = bounds;
}

HAULWAY_ALWAYS_INLINE int vrRenderContext::quickCorners(const vrFace& face, bool ownUV, bool textured,
                                                        uint32_t& attributes, QuickCorners& c)
{
    const int n = face.vertexCount;
    if ((attributes & kRasterShaded) || drawPath != 0 || n < 3 || n > 4 || face.indices.size() < static_cast<size_t>(n) || hasClipPlanes())
        return kQuickGeneral;
    // The coordinate sets are read only for own coordinates.
    const size_t sets = ownUV ? std::max<size_t>(face.uvSetCount, 1) : 0;
    if (ownUV && (face.u.size() < sets * n || face.v.size() < sets * n))
        return kQuickGeneral;
    const uint16_t* index = face.indices.data();
    const uint32_t last = static_cast<uint32_t>(n - 1);
    // Held as values, not an array: an array's elements went through the stack.
    const uint32_t k0 = index[0], k1 = index[1], k2 = index[2], k3 = index[last];
    const uint32_t high01 = k0 > k1 ? k0 : k1, high23 = k2 > k3 ? k2 : k3;
    // Compared as loadFace compares them: a negative total takes no index.
    if (static_cast<int32_t>(high01 > high23 ? high01 : high23) >= vertexTotal)
        return kQuickGeneral;

    // The positions (and the following u) of the four corners, turned into one register per coordinate.
    // u is declared right after the position, whose three floats need no more than a float's
    // alignment: nothing lies between them. (The vertex is no standard-layout type: its extra
    // sets own their storage, so offsetof cannot say this.)
    static_assert(sizeof(T_Vector) == 12 && alignof(T_Vector) == alignof(float),
                  "a position's three floats and u in 16 bytes");
    auto row = [&](uint32_t i) { return _mm_loadu_ps(&vertices[i].position.x); };
    __m128 X = row(k0), Y = row(k1), Z = row(k2), U = row(k3);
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
        V = _mm_setr_ps(vertices[k0].v, vertices[k1].v, vertices[k2].v, vertices[k3].v);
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

    // frustum_outcode's tests of every lane, one mask per plane, packed to a bit per corner and
    // plane: the four corners of plane bit p in bits 4p .. 4p + 3. A plane the node crosses that
    // some corner lies outside needs clipping.
    const __m128 ny = _mm_xor_ps(py, _mm_set1_ps(-0.0f));
    const __m128i nearOut = _mm_cmplt_epi32(_mm_castps_si128(py), _mm_set1_epi32(std::bit_cast<int32_t>(1.0f)));
    const __m128i nearLeft = _mm_packs_epi32(nearOut, _mm_castps_si128(_mm_cmplt_ps(px, ny)));
    const __m128i topBottom = _mm_packs_epi32(_mm_castps_si128(_mm_cmpgt_ps(pz, py)), _mm_castps_si128(_mm_cmplt_ps(pz, ny)));
    const uint32_t outside = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(nearLeft, topBottom))) |
                             static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(px, py))) << 16;
    if (const uint32_t crossed = outside & kPlaneCorners[clipFlags & kClipAll]) {
        // All four corners outside one of those planes (its four bits set): clipping would leave nothing.
        if (((crossed & 0x77777u) + 0x11111u) & crossed & 0x88888u)
            return kQuickDrop;
        // Else the general path clips it, from the corners carried here: loadFace would carry
        // them again to the same values.
        c = QuickCorners{n, px, py, pz, U, V, 0.0f};
        loadQuickWork(c, textured, outside);
        return kQuickClip;
    }

    // A corner at or behind the eye, or all of them beyond the fog's end: not drawn; some beyond
    // its start: fogged. The least depth (at most 100000) and the greatest (at least 0) come from
    // one reduction, the greatest negated: max(y, 0) is -min(-y, -0).
    const __m128 nearest = _mm_min_ps(py, _mm_set1_ps(100000.0f)), farthest = _mm_min_ps(ny, _mm_set1_ps(-0.0f));
    __m128 depths = _mm_min_ps(_mm_shuffle_ps(nearest, farthest, _MM_SHUFFLE(1, 0, 1, 0)),
                               _mm_shuffle_ps(nearest, farthest, _MM_SHUFFLE(3, 2, 3, 2)));
    depths = _mm_min_ps(depths, _mm_shuffle_ps(depths, depths, _MM_SHUFFLE(2, 3, 0, 1)));
    const float minY = _mm_cvtss_f32(depths);
    const float maxY = -_mm_cvtss_f32(_mm_movehl_ps(depths, depths));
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

HAULWAY_ALWAYS_INLINE int vrRenderContext::drawQuickTexturedFace(const vrFace& face, const ibMaterial& m,
                                                                 uint32_t attributes, int flatLevel, bool ownUV)
{
    QuickCorners c;
    if (const int step = quickCorners(face, ownUV, true, attributes, c); step != kQuickDraw)
        return step;

    // A device textures every polygon; the software rasterizer only near ones whose texture has its pixels.
    const ibImage* tex = m.texture;
    if (!tex || !(tex->flags & kImageLoaded) ||
        (face.tag < 0 && !(_mm_cvtss_f32(c.y) <= static_cast<int>((100 - levelThreshold) * (-face.tag) / 100))))
        return kQuickGeneral;
    if (renderOptions & kRenderPlaneOnly)
        attributes |= constantDepthAttribute(face);
    const int side0 = tex->level_width(0);
    const uint8_t* texels = tex->level_pixels(0);
    if (side0 <= 1 || !texels)
        return kQuickGeneral;  // a flat polygon in the texel's colour
    const int side = side0 >= 128 ? side0 - 1 : side0;
    const __m128d scale = _mm_set1_pd(side * 65536.0);
    // Placed first, so that a polygon that fills no pixel is dropped before its texture is worked
    // out: the rasterizer would drop it, so it is not queued at all.
    QuickPlace p;
    ++drawCounters.polygons;
    if (!place_filling_corners(c, winX, winY, winHalfW, winHalfH, p))
        return kQuickDrop;

    // Texture coordinates from the whole parts of the smallest ones (the minimums start at 10000):
    // the least u in lanes 0 and 1, the least v in lanes 2 and 3, cut to whole numbers toward zero
    // (a float from 2^23 on is whole already, and too large to convert).
    __m128 least = _mm_min_ps(_mm_movelh_ps(c.u, c.v), _mm_movehl_ps(c.v, c.u));
    least = _mm_min_ps(_mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1))), _mm_set1_ps(10000.0f));
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), least), _mm_set1_ps(8388608.0f));
    const __m128 whole = _mm_or_ps(_mm_and_ps(small, _mm_cvtepi32_ps(_mm_cvttps_epi32(least))), _mm_andnot_ps(small, least));
    const __m128d minU = _mm_cvtps_pd(whole), minV = _mm_cvtps_pd(_mm_movehl_ps(whole, whole));
    const __m128i us = texture_fixed(c.u, _mm_unpacklo_pd(minU, minU), scale);
    const __m128i vs = texture_fixed(c.v, _mm_unpacklo_pd(minV, minV), scale);
    RasterVertex* const slots = fillSlots(c.n);
    store_corners(slots, c.n, p, us);
    slots[0].v = _mm_cvtsi128_si32(vs);
    slots[1].v = _mm_cvtsi128_si32(_mm_shuffle_epi32(vs, _MM_SHUFFLE(1, 1, 1, 1)));
    slots[2].v = _mm_cvtsi128_si32(_mm_shuffle_epi32(vs, _MM_SHUFFLE(2, 2, 2, 2)));
    if (c.n > 3)
        slots[3].v = _mm_cvtsi128_si32(_mm_shuffle_epi32(vs, _MM_SHUFFLE(3, 3, 3, 3)));

    // The small-polygon width, measured on the single-precision quotients x / y: the least and
    // greatest of those are the least and greatest double quotients rounded.
    const __m128d xEnds = _mm_cvtps_pd(_mm_cvtpd_ps(p.xEnds));
    const double width = _mm_cvtsd_f64(_mm_sub_sd(_mm_unpackhi_pd(xEnds, xEnds), xEnds)) * winHalfW;
    if (static_cast<int64_t>(width) >> 20 < 24)
        attributes |= kRasterSmall;
    fillPolygon(kFillLevel, attributes & 0xFF, &m, true, flatLevel, 0, c.n, true);
    return kQuickDrop;
}

HAULWAY_ALWAYS_INLINE int vrRenderContext::drawQuickPlainFace(const vrFace& face, const ibMaterial& m,
                                                              uint32_t attributes, int flatLevel)
{
    QuickCorners c;
    if (const int step = quickCorners(face, false, false, attributes, c); step != kQuickDraw)
        return step;
    QuickPlace p;
    ++drawCounters.polygons;
    if (!place_filling_corners(c, winX, winY, winHalfW, winHalfH, p))  // the rasterizer would drop it
        return kQuickDrop;
    if ((renderOptions & kRenderDepth) == 0)
        p.sq = _mm_setzero_si128();
    RasterVertex* const slots = fillSlots(c.n);
    store_corners(slots, c.n, p, _mm_setzero_si128());
    const uint32_t flags = attributes & (kRasterFog | kRasterShaded | kRasterPixelColour);
    if (attributes & kRasterFog)
        fillPolygon(kFillFog, flags, &m, true, flatLevel, static_cast<int32_t>(16777215.0 / c.minY), c.n, true);
    else
        fillPolygon(kFillPlain, flags, &m, true, flatLevel, 0, c.n, true);
    return kQuickDrop;
}

#else

inline int vrRenderContext::drawQuickTexturedFace(const vrFace&, const ibMaterial&, uint32_t, int, bool) { return kQuickGeneral; }
inline int vrRenderContext::drawQuickPlainFace(const vrFace&, const ibMaterial&, uint32_t, int) { return kQuickGeneral; }

#endif

const ibMaterial* vrRenderContext::faceMaterial(const vrFace& face) const
{
    // A material index outside the module's table draws nothing rather than reading past it.
    if (!materials || face.material < 0 || face.material >= materialCount)
        return nullptr;
    return &materials[face.material];
}

void vrRenderContext::drawFace(vrFace& face)
{
    if (!vertices || !target)
        return;
    const ibMaterial* m = faceMaterial(face);
    if (!m)
        return;
    if (drawPath == 1) {
        if (HardwareRenderer* hw = hardware_renderer())
            hw->drawFace(*this, face, *m);
        return;
    }
    if ((m->flags & kMatTextured) && (face.tag < 0 || face.tag > levelThreshold))
        drawTexturedFace(face, *m);
    else
        drawPlainFace(face, *m);
}

// The flat light level of a face (0 full light .. 255 darkest); adds the shade attribute when the
// face is lit per vertex.
HAULWAY_ALWAYS_INLINE int vrRenderContext::flatShading(const vrFace& face, uint32_t& attributes) const
{
    if (!target->palette_of())
        return 0;
    if (face.flags & kFaceVertexLight) {
        attributes |= kRasterShaded;
        return 0;
    }
    if ((face.flags & kFaceLit) == 0 || (renderOptions & kRenderIntensity) == 0)
        return static_cast<int>(255.0f - 255.0f * face.brightness);
    double level = ambient;
    if (lightCount > 0) {
        if (shadingSelector == 2) {
            attributes |= kRasterShaded;
            level = 0.0;
        } else if (shadingSelector == 1) {
            T_Vector n = face.plane.normal();
            n.rotate(worldStack[std::max(worldDepth, 1) - 1]);
            level = directionalLightLevel(n, ambient);
        }
    }
    return std::clamp(static_cast<int>(255.0 - 255.0 * level), 0, 255);
}

void vrRenderContext::drawPlainFace(vrFace& face, const ibMaterial& material)
{
    const ibMaterial* const m = &material;
    const T_Vector& e = topPosition();
    if (dot(face.plane.normal(), e) + face.plane.d < 0.0f)
        return;
    uint32_t attributes = 0;
    const int level = flatShading(face, attributes);
    if (const int step = drawQuickPlainFace(face, *m, attributes, level);
        step == kQuickDrop || (step == kQuickGeneral && !loadFace(face, attributes, false)))
        return;
    outputFace(attributes & kRasterShaded, m, level);
}

void vrRenderContext::drawTexturedFace(vrFace& face, const ibMaterial& material)
{
    const ibMaterial* const m = &material;
    // Back-face test in the segment's own coordinates: the viewer's distance from the face plane
    // (what the plane carried into camera space holds as its d, without carrying every plane).
    const float facing = face.plane.d + dot(face.plane.normal(), topPosition());
    if (facing <= 0.001f)
        return;
    uint32_t attributes = kRasterTextured;
    const int level = flatShading(face, attributes);

    if (m->flags & (kMatMove | kMatRotate | kMatEnvironment | kMatAttribute)) {
        // The software rasterizer draws a reflecting or layered material by its own texture.
        pathCounters.reflected += (m->flags & kMatEnvironment) ? 1 : 0;
        pathCounters.layered += (m->flags & kMatAttribute) ? 1 : 0;
        pathCounters.rotated += (m->flags & kMatRotate) ? 1 : 0;
        if ((m->flags & (kMatMove | kMatRotate)) && face.indices.size() >= face.vertexCount)
            animateFaceUV(face, *m);
    }
    const bool ownUV = (face.flags & kFaceOwnUV) != 0;

    if (const int step = drawQuickTexturedFace(face, *m, attributes, level, ownUV);
        step == kQuickDrop || (step == kQuickGeneral && !loadFace(face, attributes, ownUV)))
        return;

    const ibImage* tex = m->texture;
    // A device textures every polygon of a textured face; the software rasterizer only near ones
    // whose texture has its pixels.
    bool textured = drawPath == 2 ||
                    (tex && (tex->flags & kImageLoaded) &&
                     (face.tag >= 0 || workPos[0].y <= static_cast<int>((100 - levelThreshold) * (-face.tag) / 100)));
    if (textured && (renderOptions & kRenderPlaneOnly))
        attributes |= constantDepthAttribute(face);
    if (!textured)
        attributes &= ~(kRasterTextured | kRasterConstantDepth);
    outputFace(attributes, m, level);
}
