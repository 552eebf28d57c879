// The per-pixel texture loop, in a header of its own: the fills that draw most of a frame's spans
// take it inline, the rest call it through the pointer select_texture_loop hands out.
#pragma once

#include <cstdint>
#include <cstring>

#include "display/raster_span.h"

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
template <typename P, bool Depth, bool Key, bool Shade, bool Table>
inline void texture_loop(const SpanArgs& a, const RasterJob& j)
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
    // The texel of the next pixel, through the shade and table, with the interpolants stepped.
    auto texel = [&] {
        uint32_t c = tex[((v >> rs) & rowMask) | (u >> rs)];
        u += du;
        v += dv;
        if constexpr (Shade && sizeof(P) < 4)
            c = lookup<P>(intensity[sh >> 20], c);
        if constexpr (Shade)
            sh += dsh;
        if constexpr (Table) {
            if constexpr (sizeof(P) == 4)
                c = fog_blend32(c, fogWord);
            else
                c = lookup<P>(table, c);
        }
        return static_cast<P>(c);
    };
    int i = 0;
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

}  // namespace raster_loops
