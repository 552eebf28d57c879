// The per-pixel texture loop, in a header of its own: the fills that draw most of a frame's spans
// take it inline, the rest call it through the pointer select_texture_loop hands out.
#pragma once

#include <cstdint>
#include <cstring>

#include "display/raster_span.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster_loops {

// 0 for 555, 1 for 565: a 565 pixel drops its lowest green bit to become a 15-bit colour.
inline uint32_t layoutShift = 1;

inline uint32_t index15(uint32_t p) { return ((p >> layoutShift) & 0x7FE0u) | (p & 0x1Fu); }

// Looks a colour up in a table of the page's pixel size: 8-bit tables by palette index,
// 16-bit tables by 15-bit colour, 32-bit tables by palette index.
template <typename P>
inline P lookup(const uint8_t* table, uint32_t c)
{
    if constexpr (sizeof(P) == 1)
        return table[c & 0xFF];
    else if constexpr (sizeof(P) == 2)
        return reinterpret_cast<const uint16_t*>(table)[index15(c)];
    else
        return reinterpret_cast<const uint32_t*>(table)[c & 0xFF];
}

// Mixes a 32-bit texel with the fog pixel: amount a (top byte of the fog word) of the texel.
inline uint32_t fog_blend32(uint32_t t, uint32_t fog)
{
    const uint32_t a = fog >> 24;
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        uint32_t c = (((t >> s) & 0xFF) * a + ((fog >> s) & 0xFF) * (255 - a)) >> 8;
        out |= (c > 255 ? 255 : c) << s;
    }
    return out;
}

// The loops read every input into locals first: their pixel stores (bytes, on 8-bit pages) may
// alias anything, and would otherwise make the compiler fetch the steps again for every pixel.
// texture_pixels is the loop taken inline (the fills' long runs), texture_loop its called form.
template <typename P, bool Depth, bool Key, bool Shade, bool Table>
HAULWAY_ALWAYS_INLINE void texture_pixels(const SpanArgs& a, const RasterJob& j)
{
    P* const d = reinterpret_cast<P*>(a.dst);
    const P* const tex = reinterpret_cast<const P*>(j.texels);
    const int n = a.n;
    const int S = j.sizeShift;
    const int rs = 32 - S;
    // v is carried S bits higher in 64 bits, so that one shift by rs gives both the texel's column
    // and its row already multiplied by the side: the same bits as (v >> rs) << S.
    const uint64_t rowMask = ((uint64_t{1} << S) - 1) << S;
    const uint64_t dv = static_cast<uint64_t>(a.dv) << S;
    const uint32_t du = a.du, dz = a.dz;
    const int32_t dsh = a.dsh;
    const uint8_t* const* const intensity = j.intensity;
    const uint8_t* const table = a.table;
    const uint32_t fogWord = a.fogWord;
    uint64_t v = static_cast<uint64_t>(a.v) << S;
    uint32_t u = a.u, z = a.z;
    int32_t sh = a.sh;
    uint16_t* const zb = a.zb;
    // A texel through the table (the fog's blend on 32-bit pages).
    auto finish = [&](uint32_t c) {
        if constexpr (Table) {
            if constexpr (sizeof(P) == 4)
                c = fog_blend32(c, fogWord);
            else
                c = lookup<P>(table, c);
        }
        return static_cast<P>(c);
    };
    // The texel of the next pixel, through the shade and table, with the interpolants stepped.
    auto texel = [&] {
        uint32_t c = tex[((v >> rs) & rowMask) | (u >> rs)];
        u += du;
        v += dv;
        if constexpr (Shade && sizeof(P) < 4)
            c = lookup<P>(intensity[sh >> 20], c);
        if constexpr (Shade)
            sh += dsh;
        return finish(c);
    };
    int i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if constexpr (!Depth && !Key && !Shade) {
        // Every pixel is written and nothing else steps: the four texel offsets of a store worked
        // out at once, only the fetches one by one. The same texels as the steps below give (the
        // row is v's top S bits, whatever v carried past 32 bits).
        if (n >= 8) {
            auto lanes = [](uint32_t start, uint32_t step) {
                return _mm_setr_epi32(static_cast<int>(start), static_cast<int>(start + step),
                                      static_cast<int>(start + 2 * step), static_cast<int>(start + 3 * step));
            };
            __m128i U = lanes(a.u, a.du), V = lanes(a.v, a.dv);
            const __m128i dU = _mm_set1_epi32(static_cast<int>(a.du * 4)), dV = _mm_set1_epi32(static_cast<int>(a.dv * 4));
            const __m128i top = _mm_cvtsi32_si128(rs), side = _mm_cvtsi32_si128(S);
            // The offsets taken out two by two, zero-extended: no sign extension per texel.
            auto offsets = [&](__m128i uu, __m128i vv, uint64_t& lo, uint64_t& hi) {
                const __m128i at = _mm_or_si128(_mm_sll_epi32(_mm_srl_epi32(vv, top), side), _mm_srl_epi32(uu, top));
                lo = static_cast<uint64_t>(_mm_cvtsi128_si64(at));
                hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
            };
            {
                // Eight pixels a step, from two sets of lanes four pixels apart.
                __m128i U2 = _mm_add_epi32(U, dU), V2 = _mm_add_epi32(V, dV);
                const __m128i dU8 = _mm_add_epi32(dU, dU), dV8 = _mm_add_epi32(dV, dV);
                for (; i + 8 <= n; i += 8) {
                    uint64_t lo, hi, lo2, hi2;
                    offsets(U, V, lo, hi);
                    offsets(U2, V2, lo2, hi2);
                    const P eight[8] = {finish(tex[static_cast<uint32_t>(lo)]), finish(tex[lo >> 32]),
                                        finish(tex[static_cast<uint32_t>(hi)]), finish(tex[hi >> 32]),
                                        finish(tex[static_cast<uint32_t>(lo2)]), finish(tex[lo2 >> 32]),
                                        finish(tex[static_cast<uint32_t>(hi2)]), finish(tex[hi2 >> 32])};
                    std::memcpy(d + i, eight, sizeof eight);
                    U = _mm_add_epi32(U, dU8);
                    V = _mm_add_epi32(V, dV8);
                    U2 = _mm_add_epi32(U2, dU8);
                    V2 = _mm_add_epi32(V2, dV8);
                }
            }
            for (; i + 4 <= n; i += 4) {
                uint64_t lo, hi;
                offsets(U, V, lo, hi);
                const P four[4] = {finish(tex[static_cast<uint32_t>(lo)]), finish(tex[lo >> 32]),
                                   finish(tex[static_cast<uint32_t>(hi)]), finish(tex[hi >> 32])};
                std::memcpy(d + i, four, sizeof four);
                U = _mm_add_epi32(U, dU);
                V = _mm_add_epi32(V, dV);
            }
            u = a.u + du * static_cast<uint32_t>(i);
            v = static_cast<uint64_t>(a.v + a.dv * static_cast<uint32_t>(i)) << S;
        }
    }
#endif
    if constexpr (!Depth && !Key) {
        // Every pixel is written: four at a time, in one store.
        for (; i + 4 <= n; i += 4) {
            P four[4];
            for (P& p : four)
                p = texel();
            std::memcpy(d + i, four, sizeof four);
        }
    }
    for (; i < n; ++i) {
        // A hidden pixel only steps the interpolants: its texel is never fetched.
        uint16_t zv = 0;
        if constexpr (Depth) {
            zv = static_cast<uint16_t>(z >> 16);
            z += dz;
            if (zv < zb[i]) {
                u += du;
                v += dv;
                if constexpr (Shade)
                    sh += dsh;
                continue;
            }
        }
        const uint32_t t = tex[((v >> rs) & rowMask) | (u >> rs)];
        u += du;
        v += dv;
        const int32_t level = sh >> 20;
        if constexpr (Shade)
            sh += dsh;
        if constexpr (Key) {
            if (t == 0)
                continue;
        }
        uint32_t c = t;
        if constexpr (Shade && sizeof(P) < 4)
            c = lookup<P>(intensity[level], c);
        if constexpr (Table) {
            if constexpr (sizeof(P) == 4)
                c = fog_blend32(c, fogWord);
            else
                c = lookup<P>(table, c);
        }
        d[i] = static_cast<P>(c);
        if constexpr (Depth)
            zb[i] = zv;
    }
}

template <typename P, bool Depth, bool Key, bool Shade, bool Table>
inline void texture_loop(const SpanArgs& a, const RasterJob& j)
{
    texture_pixels<P, Depth, Key, Shade, Table>(a, j);
}

// Long runs of the depth-tested texture loop without key or shade (the upright walls and ground
// near the eye): four pixels a step, with the depth test, the texel offsets and the depth stores
// four at a time and only the texel fetches one by one; the last pixels go through texture_loop.
// The same pixels as texture_loop draws.
template <typename P, bool Table>
inline void texture_run(const SpanArgs& a, const RasterJob& j)
{
#if defined(__SSE2__)
    P* const d = reinterpret_cast<P*>(a.dst);
    const P* const tex = reinterpret_cast<const P*>(j.texels);
    const int S = j.sizeShift;
    const int blocks = a.n & ~3;
    const uint8_t* const table = a.table;
    uint16_t* const zb = a.zb;
    // start, start + step, start + 2 step, start + 3 step (wrapping as the scalar steps do), by
    // shifts and adds of the step in every lane.
    auto lanes = [](uint32_t start, uint32_t step) {
        const __m128i once = _mm_slli_si128(_mm_set1_epi32(static_cast<int>(step)), 4);  // 0, s, s, s
        const __m128i twice = _mm_add_epi32(once, _mm_slli_si128(once, 4));              // 0, s, 2s, 2s
        return _mm_add_epi32(_mm_set1_epi32(static_cast<int>(start)), _mm_add_epi32(twice, _mm_slli_si128(once, 8)));
    };
    __m128i u = lanes(a.u, a.du), v = lanes(a.v, a.dv), z = lanes(a.z, a.dz);
    const __m128i du = _mm_set1_epi32(static_cast<int>(a.du * 4)), dv = _mm_set1_epi32(static_cast<int>(a.dv * 4)),
                  dz = _mm_set1_epi32(static_cast<int>(a.dz * 4));
    const __m128i top = _mm_cvtsi32_si128(32 - S), side = _mm_cvtsi32_si128(S);
    const __m128i half = _mm_set1_epi32(0x8000), flip = _mm_set1_epi16(static_cast<short>(0x8000));
    for (int i = 0; i < blocks; i += 4) {
        const __m128i zv = _mm_srli_epi32(z, 16);
        const __m128i old = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(zb + i)), _mm_setzero_si128());
        const int hidden = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(zv, old)));
        if (hidden != 0xF) {
            const __m128i offsets = _mm_or_si128(_mm_sll_epi32(_mm_srl_epi32(v, top), side), _mm_srl_epi32(u, top));
            alignas(16) int32_t at[4];
            auto fetch = [&](uint32_t offset) {
                uint32_t c = tex[offset];
                if constexpr (Table)
                    c = lookup<P>(table, c);
                return static_cast<P>(c);
            };
            auto texel = [&](int k) { return fetch(static_cast<uint32_t>(at[k])); };
            if (hidden == 0) {
#if defined(__x86_64__)
                // The offsets taken out two by two, zero-extended: no pass through memory and no
                // sign extension per texel.
                const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
                const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(offsets, offsets)));
                const P four[4] = {fetch(static_cast<uint32_t>(lo)), fetch(static_cast<uint32_t>(lo >> 32)),
                                   fetch(static_cast<uint32_t>(hi)), fetch(static_cast<uint32_t>(hi >> 32))};
                std::memcpy(d + i, four, sizeof four);
#else
                _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
                const P four[4] = {texel(0), texel(1), texel(2), texel(3)};
                std::memcpy(d + i, four, sizeof four);
#endif
                // Depths below 2^16 packed to 16 bits through the signed pack, moved down and back.
                const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(zv, half), _mm_setzero_si128()), flip);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(zb + i), packed);
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
                alignas(16) int32_t depth[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(depth), zv);
                for (int k = 0; k < 4; ++k)
                    if ((hidden & (1 << k)) == 0) {
                        d[i + k] = texel(k);
                        zb[i + k] = static_cast<uint16_t>(depth[k]);
                    }
            }
        }
        u = _mm_add_epi32(u, du);
        v = _mm_add_epi32(v, dv);
        z = _mm_add_epi32(z, dz);
    }
    if (blocks == a.n)
        return;
    SpanArgs rest = a;
    rest.dst = reinterpret_cast<uint8_t*>(d + blocks);
    rest.n = a.n - blocks;
    rest.zb = zb + blocks;
    rest.u = a.u + a.du * static_cast<uint32_t>(blocks);
    rest.v = a.v + a.dv * static_cast<uint32_t>(blocks);
    rest.z = a.z + a.dz * static_cast<uint32_t>(blocks);
    texture_loop<P, true, false, false, Table>(rest, j);
#else
    texture_loop<P, true, false, false, Table>(a, j);
#endif
}

}  // namespace raster_loops
