// Per-pixel loops of the polygon filler: no mode test inside a loop, one instantiation per combination.
#include "display/raster_span.h"

#include "display/raster_loops.h"

namespace {

// Pixel size and depth test are fixed by the template arguments, and the three run-time flags form
// a 3-bit index into the table. Key and table without shade give 1 | 4 = 5, the entry <P, Depth,
// true, false, true>.
template <typename P, bool Depth>
TextureLoop pick_texture(bool key, bool shade, bool table)
{
    using raster_loops::texture_loop;
    // The order has to match the index built below: key is bit 0 and so alternates fastest, then
    // shade, then table.
    static constexpr TextureLoop loops[8] = {
        texture_loop<P, Depth, false, false, false>, texture_loop<P, Depth, true, false, false>,
        texture_loop<P, Depth, false, true, false>,  texture_loop<P, Depth, true, true, false>,
        texture_loop<P, Depth, false, false, true>,  texture_loop<P, Depth, true, false, true>,
        texture_loop<P, Depth, false, true, true>,   texture_loop<P, Depth, true, true, true>,
    };
    return loops[(key ? 1 : 0) | (shade ? 2 : 0) | (table ? 4 : 0)];
}

// Colour operations: 0 fill, 1 translucent blend, 2 Gouraud, 3 Gouraud through a fog table.
template <typename P, bool Depth, int Op>
void colour_loop(const SpanArgs& a, const RasterJob& j)
{
    // Pixels may be uint8_t, which can alias any object, so the span's fields are held in locals
    // that a pixel write cannot change.
    P* const d = reinterpret_cast<P*>(a.dst);
    const int n = a.n;
    const uint32_t colour = j.colour, dz = a.dz, al = j.alpha;
    const int32_t dsh = a.dsh;
    const uint8_t* const* const intensity = j.intensity;
    const uint8_t* const table = a.table;
    const uint8_t* const blendRow = j.blendRow;
    uint32_t z = a.z;
    int32_t sh = a.sh;
    uint16_t* const zb = a.zb;
    for (int i = 0; i < n; ++i) {
        if constexpr (Depth) {
            // z steps before the test, so hidden pixels advance it too.
            const uint16_t zv = static_cast<uint16_t>(z >> 16);
            z += dz;
            // Larger is nearer, and an equal depth passes: of two polygons at the same depth, the
            // later one shows.
            if (zv < zb[i]) {
                // A hidden pixel still takes its shade step, otherwise the pixels after it would
                // be lit with the wrong shade.
                if constexpr (Op >= 2)
                    sh += dsh;
                continue;
            }
            zb[i] = zv;
        }
        uint32_t c = colour;
        if constexpr (Op == 1) {
            // Each 8-bit channel is mixed on its own and the top byte ends up 0. With 200 on the
            // page, colour 100 and al 128, the result is (200 * 127 + 100 * 128) >> 8 = 149. al
            // has to stay within 0 to 255.
            if constexpr (sizeof(P) == 4) {
                uint32_t out = 0;
                for (int s = 0; s < 24; s += 8)
                    out |= ((((d[i] >> s) & 0xFF) * (255 - al) + ((colour >> s) & 0xFF) * al) >> 8) << s;
                c = out;
            } else {
                // The pixel already on the page is the index, so blendRow must not be null;
                // select_colour_loop picks this operation below 32 bits only when it is set.
                c = raster_loops::lookup<P>(blendRow, d[i]);
            }
        } else if constexpr (Op >= 2) {
            // A shade of 3.5 is 0x380000, and the shift picks table 3. The index is not checked
            // here, so the span's setup has to keep sh within the intensity tables.
            c = raster_loops::lookup<P>(intensity[sh >> 20], colour);
            sh += dsh;
            if constexpr (Op == 3 && sizeof(P) < 4)
                c = raster_loops::lookup<P>(table, c);
        }
        d[i] = static_cast<P>(c);
    }
}

template <typename P>
ColourLoop pick_colour(bool depth, int op)
{
    static constexpr ColourLoop loops[2][4] = {
        {colour_loop<P, false, 0>, colour_loop<P, false, 1>, colour_loop<P, false, 2>, colour_loop<P, false, 3>},
        {colour_loop<P, true, 0>, colour_loop<P, true, 1>, colour_loop<P, true, 2>, colour_loop<P, true, 3>},
    };
    // The mask keeps the column within the four operations.
    return loops[depth ? 1 : 0][op & 3];
}

}  // namespace

// The layout is shared state: it holds for every later raster_index15 call until it is set again.
void set_raster_565(int flag) { raster_loops::layoutShift = flag ? 1 : 0; }

uint32_t raster_index15(uint32_t pixel) { return raster_loops::index15(pixel); }

TextureLoop select_texture_loop(const RasterJob& j, bool shaded, bool table)
{
    const bool depth = j.depth != nullptr;
    switch (j.bytesPerPixel) {
    case 1:
        return depth ? pick_texture<uint8_t, true>(j.key, shaded, table)
                     : pick_texture<uint8_t, false>(j.key, shaded, table);
    case 2:
        return depth ? pick_texture<uint16_t, true>(j.key, shaded, table)
                     : pick_texture<uint16_t, false>(j.key, shaded, table);
    default:
        // 32-bit pages: no shaded texels; the table bit means the fog blend.
        return depth ? pick_texture<uint32_t, true>(j.key, false, table)
                     : pick_texture<uint32_t, false>(j.key, false, table);
    }
}

ColourLoop select_colour_loop(const RasterJob& j, bool gouraud, bool table)
{
    // Gouraud takes precedence over translucency. A translucent job on 8 or 16-bit pages without a
    // blend row falls back to the opaque fill, operation 0.
    int op = 0;
    if (gouraud)
        op = table && j.bytesPerPixel < 4 ? 3 : 2;
    else if (j.translucent && (j.blendRow != nullptr || j.bytesPerPixel == 4))
        op = 1;
    // Without a depth buffer the chosen colour loop never dereferences zb, so it may be null in
    // the spans.
    const bool depth = j.depth != nullptr;
    switch (j.bytesPerPixel) {
    case 1: return pick_colour<uint8_t>(depth, op);
    case 2: return pick_colour<uint16_t>(depth, op);
    default: return pick_colour<uint32_t>(depth, op);
    }
}
