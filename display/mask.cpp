// Masks: ownership of the coded rows, their soundness check, deferred loading and 16-bit recoding.
#include "display/mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "display/device.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "engine/diagnostics.h"

namespace {

MaskReaders g_mask_readers;

// The bytes the rows take when their literal pixels are recoded from 1 to 2
// bytes; the rows must be sound for size bytes.
size_t recoded_size(const uint8_t* data, int width, int height)
{
    size_t pos = 0, out = 0;
    for (int row = 0; row < height; ++row) {
        int count = 0;
        while (count < width) {
            uint8_t b = data[pos++];
            int n = b & 0x7F;
            ++out;
            if (!(b & 0x80)) {
                pos += size_t(n);
                out += size_t(n) * 2;
            }
            count += n;
        }
    }
    return out;
}

// A palette colour in the 16-bit layout pictures are recoded into: the screen's own, or 5-6-5 on
// 24- and 32-bit screens, where the blit widens 5-6-5 pictures (the screen packing has no 16-bit
// answer there and would turn every picture black).
uint16_t recoded_pixel(const uint8_t* c)
{
    const int32_t layout = display_device().current16Layout;
    if (layout == kFormat565 || layout == kFormat555)
        return uint16_t(pack_rgb16(c[0], c[1], c[2]));
    return uint16_t(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

}  // namespace

void set_mask_readers(const MaskReaders& readers) { g_mask_readers = readers; }

bool mask_coding_sound(const uint8_t* data, size_t size, int width, int height, int pixelFormat)
{
    if ((!data && size) || width < 0 || height < 0 || (pixelFormat != 1 && pixelFormat != 2))
        return false;
    size_t pos = 0;
    for (int row = 0; row < height; ++row) {
        int count = 0;
        while (count < width) {
            if (pos >= size)
                return false;
            uint8_t b = data[pos++];
            int n = b & 0x7F;
            if (!(b & 0x80)) {
                size_t bytes = size_t(n) * size_t(pixelFormat);
                if (size - pos < bytes)
                    return false;
                pos += bytes;
            }
            count += n;
            if (count > width)
                return false;
        }
    }
    return true;
}

ibMask::ibMask(int32_t position, ResourceHandle resource, int32_t size)
{
    filePosition = position;
    resourceFile = resource;
    dataSize = size;
}

ibMask::ibMask(const char* n)
{
    if (n)
        name = n;
}

ibMask::~ibMask()
{
    DisplayDevice& d = display_device();
    if (surface && d.hardware)
        d.hardware->release_surface(surface);
}

int ibMask::set_data(uint8_t* data, int loaded)
{
    if (pixels && pixels != data)
        return 0;
    if (pixels != data) {
        flags &= ~uint32_t(kMaskChecked);
        footTops.clear();
    }
    pixels = data;
    flags |= kMaskNotOwned;
    if (loaded)
        flags |= kMaskLoaded;
    return 1;
}

uint8_t* ibMask::allocate_data(int32_t size, bool zeroed)
{
    dataSize = std::max(size, 0);
    owned.reset(!dataSize ? nullptr : zeroed ? new uint8_t[size_t(dataSize)]() : new uint8_t[size_t(dataSize)]);
    pixels = owned.get();
    flags &= ~uint32_t(kMaskChecked);
    footTops.clear();
    return pixels;
}

bool ibMask::check_coding()
{
    if (!pixels || dataSize < 0)
        return false;
    if (!mask_coding_sound(pixels, size_t(dataSize), width, height, pixelFormat))
        return false;
    flags |= kMaskChecked;
    return true;
}

int ibMask::load_deferred()
{
    if (!(flags & kMaskNotOwned) || (flags & (kMaskLoaded | kMaskRefused)))
        return 0;
    int read = 1;
    if (!name.empty()) {
        if (g_mask_readers.load_by_name)
            read = g_mask_readers.load_by_name(*this, name.c_str());
    } else if (flags & kMaskMapped) {
        // The rows lie in the mapped file already, but nobody has walked them yet.
        read = check_coding() ? 1 : 0;
    } else if (resourceFile) {
        if (g_mask_readers.read_at)
            read = g_mask_readers.read_at(*this, filePosition);
    }
    if (!read) {
        // Rows that cannot be walked are not drawn; the mask is not read again.
        flags |= kMaskRefused;
        flags &= ~uint32_t(kMaskLoaded);
        if (name.empty())
            warn_log("A mask of the resource file cannot be read; it is not drawn. Its place:", uint32_t(filePosition));
        else
            warn_log_line(("The mask " + name + " cannot be read; it is not drawn.").c_str());
        return 0;
    }
    flags |= kMaskLoaded;
    return 0;
}

void ibMask::unload()
{
    if (flags & kMaskNotOwned) {
        flags &= ~uint32_t(kMaskLoaded | kMaskConverted | kMaskChecked);
        footTops.clear();
    }
}

void ibMask::convert_to_screen_format(const ibPalette& palette)
{
    if (!pixels || (flags & (kMaskRaw | kMaskConverted)) || pixelFormat != 1 || texture_format() == 1)
        return;
    if (!check_coding())
        FatalErrorf("%s is bad", name.empty() ? "*.msk" : name.c_str());
    // The recoded rows get a buffer of the mask's own, large enough for them
    // even when the reader reserved less, and never written over attached data.
    size_t needed = recoded_size(pixels, width, height);
    size_t bytes = std::max(needed, size_t(dataSize));
    std::unique_ptr<uint8_t[]> out(new uint8_t[bytes ? bytes : 1]());
    const uint8_t* in = pixels;
    uint8_t* o = out.get();
    for (int row = 0; row < height; ++row) {
        int count = 0;
        while (count < width) {
            uint8_t b = *in++;
            int n = b & 0x7F;
            *o++ = b;
            if (!(b & 0x80)) {
                for (int i = 0; i < n; ++i) {
                    const uint16_t v = recoded_pixel(palette.colours[*in++]);
                    std::memcpy(o, &v, 2);
                    o += 2;
                }
            }
            count += n;
        }
    }
    owned = std::move(out);
    pixels = owned.get();
    dataSize = int32_t(bytes);
    pixelFormat = 2;
    flags |= kMaskConverted | kMaskChecked;
}

int mask_opaque_foot_top(ibMask& mask, int x)
{
    if (x < 0 || x >= mask.width || (!(mask.flags & kMaskChecked) && !mask.check_coding()))
        return -1;
    if (mask.footPixels != mask.pixels || mask.footFormat != mask.pixelFormat ||
        mask.footTops.size() != size_t(mask.width)) {
        // Sound rows cover exactly width pixels each.
        std::vector<int32_t> tops(size_t(mask.width), 0);
        std::vector<uint8_t> opaque(size_t(mask.width));
        const uint8_t* p = mask.pixels;
        for (int row = 0; row < mask.height; ++row) {
            for (int count = 0; count < mask.width;) {
                const uint8_t b = *p++;
                const int n = b & 0x7F;
                std::memset(opaque.data() + count, (b & 0x80) ? 0 : 1, size_t(n));
                if (!(b & 0x80))
                    p += size_t(n) * size_t(mask.pixelFormat);
                count += n;
            }
            for (int column = 0; column < mask.width; ++column)
                if (!opaque[size_t(column)])
                    tops[size_t(column)] = row + 1;
        }
        mask.footTops = std::move(tops);
        mask.footPixels = mask.pixels;
        mask.footFormat = mask.pixelFormat;
    }
    return mask.footTops[size_t(x)];
}

int create_mask_surface(ibMask& mask)
{
    if (mask.flags & kMaskSurface)
        return 1;
    DisplayDevice& d = display_device();
    if (!d.hardware || !d.hardwareOpen)
        return 0;
    // A mask kept in 8 bits on a 16-bit device gets no surface rather than ending the load.
    if (mask.pixelFormat != texture_format())
        return 0;
    if (!d.hardware->create_mask_surface(mask))
        return 0;
    mask.flags |= kMaskSurface;
    return 1;
}

namespace {

// Every pixel of a mask with sound rows decoded: its value, or -1 where the mask is transparent.
std::vector<int32_t> mask_values(const ibMask& mask)
{
    const int w = mask.width, h = mask.height, pf = mask.pixelFormat;
    std::vector<int32_t> source(size_t(w) * size_t(h), -1);
    const uint8_t* p = mask.pixels;
    for (int row = 0; row < h; ++row) {
        int32_t* out = source.data() + size_t(row) * size_t(w);
        for (int count = 0; count < w;) {
            const uint8_t b = *p++;
            const int n = b & 0x7F;
            if (!(b & 0x80))
                for (int i = 0; i < n; ++i, p += pf)
                    out[count + i] = pf == 1 ? p[0] : int32_t(p[0] | (p[1] << 8));
            count += n;
        }
    }
    return source;
}

// A mask of the pixel values (-1 transparent), coded in runs, with the flags of `like`.
std::unique_ptr<ibMask> coded_mask(const ibMask& like, const std::vector<int32_t>& values, int w, int h)
{
    const int pf = like.pixelFormat;
    std::vector<uint8_t> coded;
    for (int y = 0; y < h; ++y) {
        const int32_t* in = values.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w;) {
            const bool opaque = in[x] >= 0;
            int n = 1;
            while (n < 127 && x + n < w && (in[x + n] >= 0) == opaque)
                ++n;
            coded.push_back(uint8_t(opaque ? n : 0x80 | n));
            for (int i = 0; opaque && i < n; ++i) {
                coded.push_back(uint8_t(in[x + i] & 0xFF));
                if (pf == 2)
                    coded.push_back(uint8_t(in[x + i] >> 8));
            }
            x += n;
        }
    }
    auto copy = std::make_unique<ibMask>(like.name.c_str());
    copy->width = w;
    copy->height = h;
    copy->pixelFormat = pf;
    if (!coded.empty())
        std::memcpy(copy->allocate_data(int32_t(coded.size())), coded.data(), coded.size());
    copy->flags = kMaskLoaded | (like.flags & (kMaskConverted | kMaskRaw));
    copy->check_coding();
    return copy;
}

bool sound_rows(ibMask& mask)
{
    return mask.pixels && (mask.flags & kMaskLoaded) && ((mask.flags & kMaskChecked) || mask.check_coding());
}

} // namespace

std::unique_ptr<ibMask> scaled_mask(ibMask& mask, double scale, MaskScaling how)
{
    if (!sound_rows(mask) || !(scale > 0) || !std::isfinite(scale))
        return nullptr;
    const int w = mask.width, h = mask.height;
    const std::vector<int32_t> source = mask_values(mask);
    const double wide = std::round(double(w) * scale), tall = std::round(double(h) * scale);
    if (wide > 32767 || tall > 32767)
        return nullptr;
    const int sw = w ? std::max(1, int(wide)) : 0, sh = h ? std::max(1, int(tall)) : 0;
    std::vector<int> columns(static_cast<size_t>(sw));
    for (int x = 0; x < sw; ++x)
        columns[size_t(x)] = std::min(w - 1, int(int64_t(x) * w / sw));
    // Shrinking strokes: the ground is the value most of the mask shows; a pixel covering any
    // other value of the mask's takes the one it covers most of (its transparency stays the
    // nearest pixel's).
    const bool strokes = how == MaskScaling::strokes && (sw < w || sh < h);
    int32_t ground = -1;
    if (strokes) {
        std::unordered_map<int32_t, int> counts;
        int most = 0;
        for (int32_t v : source)
            if (v >= 0 && ++counts[v] > most)
                most = counts[v], ground = v;
    }
    auto stroke_at = [&](int x, int y, int32_t nearest) {
        const int x0 = int(int64_t(x) * w / sw), x1 = std::max(x0 + 1, int(int64_t(x + 1) * w / sw));
        const int y0 = int(int64_t(y) * h / sh), y1 = std::max(y0 + 1, int(int64_t(y + 1) * h / sh));
        int32_t best = nearest;
        int bestCount = 0;
        for (int sy = y0; sy < std::min(y1, h); ++sy)
            for (int sx = x0; sx < std::min(x1, w); ++sx) {
                const int32_t v = source[size_t(sy) * size_t(w) + size_t(sx)];
                if (v < 0 || v == ground)
                    continue;
                int count = 0;
                for (int ty = y0; ty < std::min(y1, h); ++ty)
                    for (int tx = x0; tx < std::min(x1, w); ++tx)
                        count += source[size_t(ty) * size_t(w) + size_t(tx)] == v;
                if (count > bestCount)
                    best = v, bestCount = count;
            }
        return best;
    };
    std::vector<int32_t> shrunk(size_t(sw) * size_t(sh));
    for (int y = 0; y < sh; ++y) {
        const int32_t* in = source.data() + size_t(std::min(h - 1, int(int64_t(y) * h / sh))) * size_t(w);
        for (int x = 0; x < sw; ++x) {
            int32_t v = in[columns[size_t(x)]];
            if (strokes && v >= 0)
                v = stroke_at(x, y, v);
            shrunk[size_t(y) * size_t(sw) + size_t(x)] = v;
        }
    }
    return coded_mask(mask, shrunk, sw, sh);
}

std::unique_ptr<ibMask> shrunk_glyph(ibMask& mask, double scale, const uint8_t* small)
{
    if (!sound_rows(mask) || !(scale > 0) || !(scale < 1))
        return nullptr;
    const int w = mask.width, h = mask.height;
    const std::vector<int32_t> source = mask_values(mask);
    // The ground is the value most of the glyph shows, the ink the one most of the rest shows.
    std::unordered_map<int32_t, int> counts;
    for (int32_t v : source)
        ++counts[v];
    int32_t ground = -1, ink = -1;
    for (const auto& [v, n] : counts)
        if (ground < 0 || n > counts[ground] || (n == counts[ground] && v < ground))
            ground = v;
    for (const auto& [v, n] : counts)
        if (v != ground && v >= 0 && (ink < 0 || n > counts[ink] || (n == counts[ink] && v < ink)))
            ink = v;
    if (ground < 0 || ink < 0)
        return scaled_mask(mask, scale, MaskScaling::strokes);
    // The strokes' box.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (source[size_t(y) * size_t(w) + size_t(x)] != ground)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const int sw = std::max(1, int(std::round(w * scale))), sh = std::max(1, int(std::round(h * scale)));
    // A glyph drawn with each row twice (the speed's tall digits) is its rows taken once.
    const int iw = x1 - x0 + 1, ih = y1 - y0 + 1;
    bool doubled = ih % 2 == 0;
    for (int y = y0; doubled && y <= y1; y += 2)
        doubled = std::equal(source.begin() + (y * w + x0), source.begin() + (y * w + x1 + 1), source.begin() + ((y + 1) * w + x0));
    // Where the strokes fit one pixel for one with a column and a row of ground beside them they
    // are copied, from as near the scaled top of the strokes as leaves that row; the ground fills
    // the rest of the shrunk cell. A glyph drawn twice as tall keeps that height only where it
    // stays about as tall as scaled (below it may stand another glyph, as the odometer does below
    // the speed).
    const int band = int(std::round((y1 + 1) * scale)) - int(std::round(y0 * scale)) + 1;
    for (int sy : {1, 2}) {
        if (sy == 2 && !doubled)
            break;
        const int rows = ih / sy;
        if (iw + 1 > sw || rows + 1 > sh || (doubled && sy == 1 && rows > band))
            continue;
        std::vector<int32_t> out(size_t(sw) * size_t(sh), ground);
        const int ox = (sw - iw) / 2, oy = std::min(int(y0 * scale), sh - 1 - rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < iw; ++x)
                out[size_t(oy + y) * size_t(sw) + size_t(ox + x)] = source[size_t(y0 + y * sy) * size_t(w) + size_t(x0 + x)];
        return coded_mask(mask, out, sw, sh);
    }
    if (!small)
        return scaled_mask(mask, scale, MaskScaling::strokes);
    // Too small for the glyph's own strokes: its 3 x 5 pattern in its ink, the cell grown to hold
    // it with a pixel of ground to its right and below, so that glyphs side by side stay apart.
    const int cw = std::max(sw, 4), ch = std::max(sh, 6);
    std::vector<int32_t> out(size_t(cw) * size_t(ch), ground);
    const int ox = (cw - 4) / 2, oy = std::min(int(y0 * scale), ch - 6);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            if (small[y] & (4 >> x))
                out[size_t(oy + y) * size_t(cw) + size_t(ox + x)] = ink;
    return coded_mask(mask, out, cw, ch);
}

ibMask* ScaledMasks::get(ibMask* mask, double scale, const uint8_t* small)
{
    if (!mask || scale == 1.0)
        return mask;
    if (scale != scale_) {
        copies_.clear();
        scale_ = scale;
    }
    Copy& c = copies_[mask];
    if (!c.mask || c.pixels != mask->pixels || c.pixelFormat != mask->pixelFormat) {
        c.mask = how_ == MaskScaling::strokes && scale < 1 && small ? shrunk_glyph(*mask, scale, small)
                                                                    : scaled_mask(*mask, scale, how_);
        c.pixels = mask->pixels;
        c.pixelFormat = mask->pixelFormat;
    }
    return c.mask.get();
}
