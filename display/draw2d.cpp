// 2D drawing on memory surfaces: clears, fills, lines, image blits and tiling.
#include "display/draw2d.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/draw_common.h"
#include "display/image.h"
#include "display/palette.h"
#include "display/span.h"
#include "display/surface.h"

using namespace draw_detail;

namespace {

// One run of n pixels at dst in the colour (converted) or, translucent, the
// colour argument k as the table row.
void colour_run(const ibSurface& s, Ink ink, uint8_t* dst, int n, uint32_t pixel, int k)
{
    // The raw colour argument k, not the converted pixel, picks the table row in the 1- and 2-byte
    // translucent cases. A k outside the table's rows, or a missing table, leaves the run as it
    // was.
    switch (s.bytesPerPixel) {
    case 1:
        if (ink == Ink::solid) {
            std::memset(dst, int(pixel & 0xFF), size_t(n));
        } else {
            int rows;
            const uint8_t* table = opacity_for(s, rows);
            if (table && k >= 0 && k < rows)
                tint_run8(table, dst, k, n);
        }
        break;
    case 2:
        if (ink == Ink::solid) {
            fill_run16(reinterpret_cast<uint16_t*>(dst), uint16_t(pixel), n);
        } else {
            int rows;
            const uint8_t* table = opacity_for(s, rows);
            if (table && k >= 0 && k < rows)
                tint_run16(reinterpret_cast<const uint16_t*>(table), reinterpret_cast<uint16_t*>(dst), k, n);
        }
        break;
    // There are no tables at this depth: the blend factor becomes a whole weight for the run, so
    // 0.5 gives int(127.5) = 127.
    case 4:
        if (ink == Ink::solid)
            fill_run32(reinterpret_cast<uint32_t*>(dst), pixel, n);
        else
            blend_run32(int(s.blend * 255.0f), reinterpret_cast<uint32_t*>(dst), pixel, n);
        break;
    default:
        break;
    }
}

// Clamps an inclusive rectangle to the surface; false when nothing is left.
bool clamp_rect(const ibSurface& s, ibRect& r)
{
    // Inverted rectangles are refused rather than reordered, so callers must order the corners
    // first. On false the rectangle is left unchanged.
    if (r.x0 > r.x1 || r.y0 > r.y1 || r.x1 < 0 || r.y1 < 0 || r.x0 >= s.width || r.y0 >= s.height)
        return false;
    // Both corners are inclusive, hence the - 1: on a surface 640 wide, x from -10 to 700 becomes
    // 0 to 639.
    r.x1 = std::min(r.x1, s.width - 1);
    r.y1 = std::min(r.y1, s.height - 1);
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    return true;
}

// Fills a rectangle already clamped to a memory surface, in the surface's draw mode.
void fill_clamped(const ibSurface& s, const ibRect& r, int colour, int flag)
{
    if (!s.page())
        return;
    Ink ink = ink_of(s);
    // Ink::none has to stop here, because colour_run treats whatever is not solid as translucent.
    // Deeper surfaces need a root palette even when the colour is a ready pixel value.
    if (ink == Ink::none || (s.bytesPerPixel > 1 && !s.root_palette()))
        return;
    uint32_t pixel;
    if (!convert_colour(s, colour, flag, pixel))
        return;
    // The right edge belongs to the rectangle: x0 = 3 and x1 = 5 make a run of 3 pixels.
    const int n = r.x1 - r.x0 + 1;
    for (int y = r.y0; y <= r.y1; ++y)
        colour_run(s, ink, pixel_address(s, r.x0, y), n, pixel, colour);
}

// A row of w source pixels drawn at dst by the surface's draw mode; reach is
// the number of destination pixels left in the row (for displacement).
// Tiling knows only solid and translucent copies (tiling = true).
void image_row(const ibSurface& s, Ink ink, const ibImage& image, const uint8_t* src, uint8_t* dst, int w, int reach,
               bool tiling = false)
{
    const int bpp = s.bytesPerPixel;
    // ink_of reports solid for displacement and coverage, so those modes are recognised by
    // drawMode before the ink is looked at. When tiling, they become plain copies.
    if (tiling && (s.drawMode == kDrawDisplace || s.drawMode == kDrawCoverage))
        ink = Ink::solid;
    else if (s.drawMode == kDrawDisplace) {
        const ibPalette* p = s.root_palette();
        if (!p || image.bytesPerPixel != 1)
            return;
        if (bpp == 4) {
            // No opacity tables at 32 bits: the plain displacement.
            displace_run32_within(reinterpret_cast<uint32_t*>(dst), src, w, reach);
            return;
        }
        // A blend of zero means displacement without tint. Otherwise 1-byte surfaces also pass
        // through row s.tint of the opacity table, while 2-byte surfaces are displaced the same
        // way with or without a blend.
        if (s.blend == 0.0f) {
            if (bpp == 1)
                displace_run8_within(dst, src, w, reach);
            else if (bpp == 2)
                displace_run16_within(reinterpret_cast<uint16_t*>(dst), src, w, reach);
            return;
        }
        if (bpp == 1) {
            int rows;
            const uint8_t* table = opacity_for(s, rows);
            if (table && s.tint < rows)
                displace_tint_run8_within(table, dst, src, w, s.tint, reach);
        } else if (bpp == 2) {
            displace_run16_within(reinterpret_cast<uint16_t*>(dst), src, w, reach);
        }
        return;
    }
    else if (s.drawMode == kDrawCoverage) {
        const ibPalette* p = s.root_palette();
        if (!p || bpp != 1 || image.bytesPerPixel != 1 || s.blend == 0.0f || p->tableFormat != 1)
            return;
        // A count from 1 to 256 keeps the step below at 1 or more, so the division that follows it
        // cannot be by zero.
        if (p->opacityCount < 1 || p->opacityCount > 256 || s.tint >= p->blendSources)
            return;
        int step = 256 / p->opacityCount;
        // Dividing 254 by the step must still give an existing table. With 16 tables the step is
        // 16 and 254 / 16 = 15 fits; with 100 the step is 2 and 254 / 2 = 127 does not, so nothing
        // is drawn.
        if (254 / step >= p->opacityCount)
            return;
        // The run is handed over in pieces of at most 127 pixels: a width of 300 goes as 127, 127
        // and 46.
        for (int done = 0; done < w; done += 127)
            coverage_fill_run8(p->opacity_tables(), dst + done, src + done, std::min(127, w - done), s.tint, step);
        return;
    }
    if (ink == Ink::solid) {
        // Pixels are copied as they are, with no format conversion, so an image of another pixel
        // size draws nothing.
        if (image.bytesPerPixel == bpp)
            copy_bytes(dst, src, w * bpp);
        return;
    }
    // Translucent: 8-bit source indices choose the rows of the opacity table.
    if (image.bytesPerPixel != 1)
        return;
    int rows;
    const uint8_t* table = opacity_for(s, rows);
    // The whole run is checked before a pixel is written: a single index beyond the table's rows
    // drops the entire run, since the blend would otherwise read past the table.
    if (!table || max_byte(src, w) >= rows)
        return;
    if (bpp == 1)
        blend_run8(table, dst, src, w);
    else if (bpp == 2)
        blend_run16(reinterpret_cast<const uint16_t*>(table), reinterpret_cast<uint16_t*>(dst), src, w);
}

}  // namespace

void fill16(uint16_t* dst, uint16_t value, int count) { fill_run16(dst, value, count); }

void clear_surface(ibSurface* s, int colour, int flag)
{
    // A negative colour means no clear at all.
    if (!s || colour < 0)
        return;
    // Surfaces with a parent and device surfaces go through fill_rect, which clamps and follows
    // the draw mode. The direct clear below ignores draw mode and blend and overwrites every
    // pixel.
    if (s->parent || s->is_hardware()) {
        fill_rect(s, ibRect{0, 0, s->width - 1, s->height - 1}, colour, 0);
        return;
    }
    uint32_t pixel = uint32_t(colour);
    if (flag == 0 && s->bytesPerPixel > 1) {
        if (!s->palette)
            return;
        pixel = s->palette->pixel_value(colour);
    }
    if (!s->page())
        return;
    // Rows are cleared one at a time because they lie pitch bytes apart, which need not equal the
    // bytes of width pixels.
    for (int y = 0; y < s->height; ++y) {
        uint8_t* row = pixel_address(*s, 0, y);
        switch (s->bytesPerPixel) {
        case 1: std::memset(row, int(pixel & 0xFF), size_t(s->width)); break;
        case 2: fill_run16(reinterpret_cast<uint16_t*>(row), uint16_t(pixel), s->width); break;
        case 4: fill_run32(reinterpret_cast<uint32_t*>(row), pixel, s->width); break;
        default: break;
        }
    }
}

void clear_depth_buffer(ibSurface* s)
{
    if (!s || !(s->flags & kSurfaceDepth))
        return;
    if (s->is_hardware()) {
        if (HardwareDevice* device = device_of(*s))
            device->clear_depth(*s);
        return;
    }
    if (!s->depthBuffer)
        return;
    // Each pixel has two bytes of depth, and each row starts depthPitch after the one before.
    for (int y = 0; y < s->height; ++y)
        std::memset(s->depthBuffer + size_t(y) * size_t(s->depthPitch), 0, size_t(s->width) * 2);
}

void fill_rect(ibSurface* s, const ibRect& rect, int colour, int flag)
{
    if (!s)
        return;
    // The clamp works on a copy because the caller's rectangle is const. It comes before the
    // split, so the device also receives only coordinates on the surface.
    ibRect r = rect;
    if (!clamp_rect(*s, r))
        return;
    if (s->is_hardware()) {
        uint32_t argb;
        HardwareDevice* device = device_of(*s);
        if (device && device_colour(*s, colour, flag, argb))
            device->fill_rect(*s, r, argb);
        return;
    }
    fill_clamped(*s, r, colour, flag);
}

int clip_line_edge(int edge, int bound, int* xa, int* ya, int* xb, int* yb)
{
    auto inside = [&](int x, int y) {
        switch (edge) {
        case 0: return x >= bound;
        case 1: return y >= bound;
        case 2: return x <= bound;
        default: return y <= bound;
        }
    };
    bool ina = inside(*xa, *ya), inb = inside(*xb, *yb);
    if (ina && inb)
        return 0;
    if (!ina && !inb)
        return 1;
    // From here a is the inside point and b the one to be cut. The caller may therefore get its
    // ends back exchanged, which is why walk_line orders them left to right only after clipping.
    if (!ina) {
        std::swap(*xa, *xb);
        std::swap(*ya, *yb);
    }
    const bool clipX = edge == 0 || edge == 2;
    // The product below can exceed 32 bits even for ordinary int coordinates, so the interpolation
    // is done in 64.
    int64_t inClip = clipX ? *xa : *ya, outClip = clipX ? *xb : *yb;
    int64_t inOther = clipX ? *ya : *xa, outOther = clipX ? *yb : *xb;
    int64_t other = inOther;
    // With edge 2 and bound 9, the segment (0, 0) to (19, 38) gives 0 + 38 * 9 / 19 = 18, so b
    // becomes (9, 18). The division truncates toward zero.
    if (outClip != inClip)
        other = inOther + (outOther - inOther) * (int64_t(bound) - inClip) / (outClip - inClip);
    if (clipX) {
        *xb = bound;
        *yb = int(other);
    } else {
        *yb = bound;
        *xb = int(other);
    }
    return 0;
}

void draw_line(ibSurface* s, int x0, int y0, int x1, int y1, int colour, int flag)
{
    if (!s)
        return;
    // The device gets the ends unclipped; on memory surfaces walk_line does the clipping.
    if (s->is_hardware()) {
        uint32_t argb;
        HardwareDevice* device = device_of(*s);
        if (device && device_colour(*s, colour, flag, argb))
            device->draw_line(*s, x0, y0, x1, y1, argb);
        return;
    }
    if (!s->page() || s->width <= 0 || s->height <= 0)
        return;
    uint32_t pixel;
    if (!convert_colour(*s, colour, flag, pixel))
        return;
    const int bpp = s->bytesPerPixel;
    // Each pixel is stored outright, so draw mode and blend have no effect on lines drawn here.
    walk_line(s->width, s->height, x0, y0, x1, y1, [&](int x, int y) { put_pixel(pixel_address(*s, x, y), bpp, pixel); });
}

// Straight lines are one-pixel rectangles on memory surfaces; the device draws them as lines.
void draw_hline(ibSurface* s, int y, int x0, int x1, int colour, int flag)
{
    if (!s)
        return;
    // clamp_rect would reject reversed ends, so they are ordered first.
    if (x0 > x1)
        std::swap(x0, x1);
    ibRect r{x0, y, x1, y};
    if (!clamp_rect(*s, r))
        return;
    // A one-row rectangle that survives the clamp still has its original y, so only the x ends
    // need to be taken from r. On memory surfaces the fill honours translucency, which draw_line
    // does not.
    if (s->is_hardware())
        draw_line(s, r.x0, y, r.x1, y, colour, flag);
    else
        fill_clamped(*s, r, colour, flag);
}

void draw_vline(ibSurface* s, int x, int y0, int y1, int colour, int flag)
{
    if (!s)
        return;
    if (y0 > y1)
        std::swap(y0, y1);
    ibRect r{x, y0, x, y1};
    if (!clamp_rect(*s, r))
        return;
    if (s->is_hardware())
        draw_line(s, x, r.y0, x, r.y1, colour, flag);
    else
        fill_clamped(*s, r, colour, flag);
}

void draw_image_rect(ibSurface* s, const ibImage* image, const ibRect& srcRect, int x, int y)
{
    if (!s || !image || !(image->flags & kImageLoaded))
        return;
    int sx0 = srcRect.x0, sy0 = srcRect.y0, sx1 = srcRect.x1, sy1 = srcRect.y1;
    // Against the surface.
    if (x < 0) {
        // Cutting the left side moves the source start by the same amount: x = -5 skips five
        // source columns and draws from column 0 of the surface.
        sx0 -= x;
        x = 0;
    }
    if (y < 0) {
        sy0 -= y;
        y = 0;
    }
    if (x >= s->width || y >= s->height)
        return;
    // The last source column is limited to what fits: with width 640, x = 600 and sx0 = 10 it is
    // at most 49, making 40 pixels. The sum is 64-bit so that large coordinates cannot overflow
    // it.
    sx1 = int(std::min<int64_t>(sx1, int64_t(sx0) + (s->width - 1 - x)));
    sy1 = int(std::min<int64_t>(sy1, int64_t(sy0) + (s->height - 1 - y)));
    // Against the image.
    if (sx0 >= image->width || sy0 >= image->height)
        return;
    // A source start left of the image shifts the destination instead: sx0 = -3 at x = 10 draws
    // column 0 at x = 13.
    if (sx0 < 0) {
        x -= sx0;
        sx0 = 0;
    }
    if (sy0 < 0) {
        y -= sy0;
        sy0 = 0;
    }
    if (sx1 < sx0 || sx1 < 0 || sy1 < sy0 || sy1 < 0)
        return;
    sx1 = std::min(sx1, image->width - 1);
    sy1 = std::min(sy1, image->height - 1);
    // Moving right or down for the image's edge may have carried the picture
    // past the surface's edge again.
    if (x >= s->width || y >= s->height)
        return;
    const int w = std::min(sx1 - sx0 + 1, s->width - x);
    const int h = std::min(sy1 - sy0 + 1, s->height - y);
    if (s->is_hardware()) {
        if (HardwareDevice* device = device_of(*s))
            device->blit_image(*s, const_cast<ibImage&>(*image), sx0, sy0, x, y, w, h);
        return;
    }
    if (!s->page() || !image->pixels)
        return;
    Ink ink = ink_of(*s);
    // image_row would treat Ink::none as translucent, so a blend of zero or less has to leave
    // here.
    if (s->drawMode == kDrawTranslucent && ink == Ink::none)
        return;
    // Image rows are packed without padding, while the surface advances by its own pitch.
    const size_t srcPitch = size_t(image->width) * size_t(image->bytesPerPixel);
    const uint8_t* src = image->pixels + size_t(sy0) * srcPitch + size_t(sx0) * size_t(image->bytesPerPixel);
    uint8_t* dst = pixel_address(*s, x, y);
    for (int row = 0; row < h; ++row, src += srcPitch, dst += s->pitch)
        image_row(*s, ink, *image, src, dst, w, s->width - x);
}

void draw_image(ibSurface* s, int x, int y, const ibImage* image)
{
    if (!image)
        return;
    // The far corner is one past the last pixel; draw_image_rect treats corners as inclusive and
    // pulls it back to width - 1 and height - 1.
    draw_image_rect(s, image, ibRect{0, 0, image->width, image->height}, x, y);
}

void tile_image(ibSurface* s, const ibRect& rect, const ibImage* image)
{
    if (!s || !image || !(image->flags & kImageLoaded))
        return;
    const int iw = image->width, ih = image->height;
    if (iw <= 0 || ih <= 0)
        return;
    if (s->is_hardware()) {
        // Whole pictures from the rectangle's corner, without the centring phase.
        ibRect r = rect;
        if (!clamp_rect(*s, r))
            return;
        for (int y = r.y0; y < r.y1;) {
            int h = std::min(ih, r.y1 - y);
            for (int x = r.x0; x < r.x1;) {
                int w = std::min(iw, r.x1 - x);
                draw_image_rect(s, image, ibRect{0, 0, w, h}, x, y);
                x += w;
            }
            y += h;
        }
        return;
    }
    if (!image->pixels)
        return;
    // The pattern is centred on the rectangle as given.
    auto phase = [](int64_t span, int size) {
        // For a positive span the result is zero or negative. A span of 100 with a 32-pixel
        // picture leaves 4, then 4 - 32 = -28, halved to -14: the first tile starts at its column
        // 14 and shows 18 columns, so both ends are cut about equally.
        if (span > 0)
            span = span % size == 0 ? 0 : span % size - size;
        return int(span / 2);
    };
    const int ox = phase(int64_t(rect.x1) - rect.x0, iw);
    const int oy = phase(int64_t(rect.y1) - rect.y0, ih);
    ibRect r = rect;
    if (!clamp_rect(*s, r) || !s->page())
        return;
    Ink ink = ink_of(*s);
    if (ink == Ink::none)
        return;
    const size_t srcPitch = size_t(iw) * size_t(image->bytesPerPixel);
    const int bpp = image->bytesPerPixel;
    for (int y = r.y0; y <= r.y1; ++y) {
        // The phase is never positive for a rectangle that passed the clamp, so subtracting it
        // keeps the remainder a valid picture row.
        int iy = int((int64_t(y) - r.y0 - oy) % ih);
        const uint8_t* srcRow = image->pixels + size_t(iy) * srcPitch;
        int x = r.x0;
        int ix = int((int64_t(x) - r.x0 - ox) % iw);
        while (x <= r.x1) {
            // A run stops at the picture's right edge or the rectangle's, whichever is nearer.
            // Only the first run of a row can start inside the picture; later ones start at column
            // 0.
            int n = std::min(iw - ix, r.x1 - x + 1);
            image_row(*s, ink, *image, srcRow + size_t(ix) * size_t(bpp), pixel_address(*s, x, y), n, s->width - x,
                      true);
            x += n;
            ix = 0;
        }
    }
}
