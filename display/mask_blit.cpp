// Mask blits: walking the coded rows, clipping per run and drawing each run by a dispatch value.
#include "display/mask_blit.h"

#include <algorithm>
#include <cstring>

#include "display/draw_common.h"
#include "display/mask.h"
#include "display/render_context.h"
#include "display/span.h"
#include "display/surface.h"
#include "engine/diagnostics.h"

using namespace draw_detail;

namespace {

// Draws run-length coded masks onto 8-, 16- and 32-bit surfaces. blit_mask hands hardware surfaces
// to their device and sends unclipped, plain 8-bit blits to blit_mask_fast8. For the rest it turns
// draw mode, depth and tables into one RunContext, then walks the rows, clips each literal run and
// passes it to draw_run, which picks a handler by the combined dispatch bits. The walks do not
// bound their reads of the coded bytes, so ensure_sound has to come first.
enum Dispatch : int {
    kTranslucent = 0x01,
    kWide = 0x02,
    kDepth = 0x04,
    kDisplace = 0x08,
    kCoverage = 0x10,
};

// Everything a run handler needs, resolved once per blit.
struct RunContext {
    int dispatch = 0;
    const uint8_t* table = nullptr;   // opacity table of the blend level
    int rows = 0;                     // source colours of the table
    uint8_t* const* tables = nullptr; // all opacity tables (coverage)
    int step = 1;                     // coverage divisor
    uint8_t tint = 0;
    uint32_t depth = 0;
    const ibPalette* palette = nullptr; // 32-bit surfaces: index to pixel
    float blend = 1.0f;
};

// kMaskChecked remembers an earlier walk, so the rows are walked once until allocate_data, unload
// or set_data with another pointer clears the flag.
void ensure_sound(ibMask& mask)
{
    if (!(mask.flags & kMaskChecked) && !mask.check_coding())
        FatalErrorf("%s is bad", mask.name.empty() ? "*.msk" : mask.name.c_str());
}

// A 5-6-5 pixel as x8r8g8b8, each channel's top bits repeated below it so that white stays white.
uint32_t widen_565(uint16_t p)
{
    // Full red 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132; the top byte stays 0.
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Draws one clipped literal run of n pixels; reach = destination pixels left in the row.
void draw_run(const RunContext& c, int pixelFormat, uint8_t* dst, const uint8_t* src, int n, uint16_t* depth,
              int reach, int bpp)
{
    if (bpp == 4) {
        if ((pixelFormat == 1 && !c.palette) || (pixelFormat != 1 && pixelFormat != 2))
            return;
        uint32_t* d = reinterpret_cast<uint32_t*>(dst);
        for (int i = 0; i < n; ++i) {
            // The 16-bit pixel is put together from two bytes, low byte first, because a run
            // follows a one-byte header and may start at an odd address.
            const uint32_t pixel = pixelFormat == 1 ? c.palette->pixel_value(src[i])
                                                    : widen_565(uint16_t(src[2 * i] | (src[2 * i + 1] << 8)));
            if (c.dispatch & kTranslucent)
                blend_run32(int(c.blend * 255.0f), d + i, pixel, 1);
            else
                d[i] = pixel;
        }
        return;
    }
    // Only the plain wide copy takes two-byte pixels. The other combinations, wide translucent and
    // wide displace included, read one byte per pixel, and a run of the other width is skipped.
    const int need = c.dispatch == kWide ? 2 : 1;
    if (pixelFormat != need)
        return;
    switch (c.dispatch) {
    case 0: copy_bytes(dst, src, n); break;
    case kTranslucent:
        // One source byte at or above rows drops the whole run: with 16 rows, a run of 3, 15, 16
        // draws nothing.
        if (max_byte(src, n) < c.rows)
            blend_run8(c.table, dst, src, n);
        break;
    case kWide: copy_bytes(dst, src, n * 2); break;
    case kWide | kTranslucent:
        if (max_byte(src, n) < c.rows)
            blend_run16(reinterpret_cast<const uint16_t*>(c.table), reinterpret_cast<uint16_t*>(dst), src, n);
        break;
    case kDepth: depth_copy_run8(dst, src, n, depth, c.depth); break;
    case kDepth | kTranslucent:
        if (max_byte(src, n) < c.rows)
            depth_blend_run8(c.table, dst, src, n, depth, c.depth);
        break;
    // The depth bit changes nothing for displacement: both cases call the same handler without
    // depth values.
    case kDisplace:
    case kDisplace | kDepth: displace_run8_within(dst, src, n, reach); break;
    case kDisplace | kWide:
    case kDisplace | kWide | kDepth:
        displace_run16_within(reinterpret_cast<uint16_t*>(dst), src, n, reach);
        break;
    case kCoverage:
        for (int done = 0; done < n; done += 127)
            coverage_fill_run8(c.tables, dst + done, src + done, std::min(127, n - done), c.tint, c.step);
        break;
    default: break;  // no handler: nothing is drawn
    }
}

// The surface's ink for a mask: translucent drawing needs the palette's tables, so without a palette
// nothing is drawn.
Ink translucent_ink(const ibSurface& s)
{
    if (s.drawMode == kDrawTranslucent && !s.root_palette())
        return Ink::none;
    return ink_of(s);
}

}  // namespace

// The caller guarantees sound one-byte rows, a page and a mask lying wholly inside the surface;
// nothing is clipped here, and a negative x or y would wrap in the size_t arithmetic.
void blit_mask_fast8(ibSurface* s, int x, int y, const ibMask* mask)
{
    uint8_t* dst = s->page() + size_t(y) * size_t(s->pitch) + size_t(x);
    const uint8_t* table = nullptr;
    int rows = 0;
    const Ink ink = translucent_ink(*s);
    if (ink == Ink::none)
        return;
    if (ink == Ink::translucent) {
        table = opacity_for(*s, rows);
        if (!table)
            return;
    }
    // Translucent ink without a table has already returned, so a null table here means the rows
    // are copied solid.
    if (!table) {
        rle_blit8(mask->pixels, dst, x, mask->width, mask->height, s->pitch);
        return;
    }
    const uint8_t* p = mask->pixels;
    for (int r = 0; r < mask->height; ++r, dst += s->pitch) {
        int col = 0;
        while (col < mask->width) {
            uint8_t b = *p++;
            int n = b & 0x7F;
            if (!(b & 0x80)) {
                if (max_byte(p, n) < rows)
                    blend_run8(table, dst + col, p, n);
                // Skipped runs are stepped over too, otherwise their pixels would be read as run
                // headers.
                p += n;
            }
            col += n;
        }
    }
}

void blit_mask(ibSurface* s, int x, int y, ibMask* mask, int depth)
{
    if (!s || !mask || !mask->pixels || !(mask->flags & kMaskLoaded))
        return;
    // This follows the test for pixels because check_coding also fails on null pixels, which would
    // turn a mask with no data into a fatal error.
    ensure_sound(*mask);
    if (s->is_hardware()) {
        // The device blits the mask's colour-keyed surface, solid or translucent by the draw mode; depth does
        // not apply.
        HardwareDevice* device = device_of(*s);
        if (!device || x + mask->width < 0 || y + mask->height < 0)
            return;
        const int left = std::max(x, 0), right = std::min(x + mask->width, s->width);
        const int top = std::max(y, 0), bottom = std::min(y + mask->height, s->height);
        if (left >= right || top >= bottom)
            return;
        // The source offset is what was cut off at the left and top: x = -5 with a mask 20 wide
        // gives offset 5, left 0 and width 15.
        device->blit_mask(*s, *mask, x < 0 ? -x : 0, y < 0 ? -y : 0, left, top, right - left, bottom - top);
        return;
    }
    const bool depthBuffering = (renderOptions & kRenderDepth) != 0;
    const bool depthOn = depthBuffering && depth > 0 && s->depthBuffer;
    const int bpp = s->bytesPerPixel;
    // The test is on depthBuffering rather than depthOn, so with that option set even a mask of
    // depth 0 takes the general path.
    if (x >= 0 && y >= 0 && x + mask->width <= s->width && y + mask->height <= s->height && !depthBuffering &&
        bpp == 1 && s->drawMode != kDrawCoverage && s->drawMode != kDrawDisplace && mask->pixelFormat == 1) {
        if (s->page())
            blit_mask_fast8(s, x, y, mask);
        return;
    }

    RunContext c;
    c.depth = uint32_t(depth);
    c.blend = s->blend;
    const Ink ink = translucent_ink(*s);
    if (ink == Ink::none)
        return;
    if (ink == Ink::translucent) {
        c.dispatch |= kTranslucent;
        // 32-bit surfaces blend by c.blend directly and need no opacity table.
        if (bpp != 4) {
            c.table = opacity_for(*s, c.rows);
            if (!c.table)
                return;
        }
    }
    if (bpp == 2)
        c.dispatch |= kWide;
    if (depthOn)
        c.dispatch |= kDepth;
    if (s->drawMode == kDrawDisplace)
        c.dispatch |= kDisplace;
    if (s->drawMode == kDrawCoverage) {
        c.dispatch |= kCoverage;
        const ibPalette* p = s->root_palette();
        if (!p || s->blend == 0.0f || p->tableFormat != 1 || p->opacityCount < 1 || p->opacityCount > 256 ||
            s->tint >= p->blendSources)
            return;
        c.tables = p->opacity_tables();
        c.step = 256 / p->opacityCount;
        // The highest quotient, 254 / step, must index an existing table. 64 tables give step 4
        // and 63, which fits; 100 give step 2 and 127, so nothing is drawn.
        if (254 / c.step >= p->opacityCount)
            return;
        c.tint = s->tint;
    }
    if (bpp == 4) {
        // 8-bit pictures go through the palette; 16-bit ones (the 32-bit modes read the 5-6-5 set)
        // are widened pixel by pixel.
        c.palette = s->root_palette();
        // On 32-bit surfaces translucency is the only bit accepted; with depth, displacement or
        // coverage set the mask is not drawn.
        if ((mask->pixelFormat == 1 && !c.palette) || (c.dispatch & ~(kTranslucent)) != 0)
            return;
    }
    if ((s->drawMode == kDrawDisplace || s->drawMode == kDrawCoverage) && !s->root_palette())
        return;
    uint8_t* page = s->page();
    if (!page)
        return;

    const int pf = mask->pixelFormat;
    const uint8_t* p = mask->pixels;
    // Rows outside the surface are still walked, since the coding has no row index and the next
    // row is found only by reading through this one.
    for (int r = 0; r < mask->height; ++r) {
        const int row = y + r;
        const bool rowInside = row >= 0 && row < s->height;
        uint8_t* rowStart = rowInside ? page + size_t(row) * size_t(s->pitch) : nullptr;
        uint16_t* depthRow =
            rowInside && depthOn ? s->depthBuffer + size_t(row) * size_t(s->depthPitch) : nullptr;
        int col = x;
        int count = 0;
        while (count < mask->width) {
            uint8_t b = *p++;
            int n = b & 0x7F;
            if (b & 0x80) {
                col += n;
                count += n;
                continue;
            }
            // src is taken before p moves past the run, so clipping changes src alone and the walk
            // stays in step.
            const uint8_t* src = p;
            p += size_t(n) * size_t(pf);
            int start = col, len = n;
            col += n;
            count += n;
            if (!rowInside || start >= s->width || start + len <= 0)
                continue;
            // A run of 10 two-byte pixels starting at -3 skips 6 source bytes and keeps 7 pixels
            // from column 0.
            if (start < 0) {
                src += size_t(-start) * size_t(pf);
                len += start;
                start = 0;
            }
            len = std::min(len, s->width - start);
            if (len <= 0)
                continue;
            // The reach runs to the surface's right edge, not to the end of the run, so it can
            // exceed len.
            draw_run(c, pf, rowStart + size_t(start) * size_t(bpp), src, len, depthRow ? depthRow + start : nullptr,
                     s->width - start, bpp);
        }
    }
}
