// Textures, pictures, mask and glyph surfaces on the OpenGL device, with the one-surface cache and
// the count of texture memory.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/font.h"
#include "display/gl_device.h"
#include "display/image.h"
#include "display/mask.h"
#include "engine/diagnostics.h"
#include "platform/gl_context.h"

namespace {

// Makes, reuses and frees the OpenGL textures behind images, masks and font glyphs. An image's
// texture takes its surface from a one-entry cache or from OpenGL, receives its pixels, and goes
// back to the cache on release. What is cached still counts as used texture memory. Each object
// carries the generation it was made in, and its OpenGL name is deleted only while that generation
// is current. One lock covers the cache and the set of live textures, since releases may come from
// another thread.
platform::gl::TexelFormat texel_format(int format)
{
    switch (format) {
    case kFormat565: return platform::gl::TexelFormat::rgb565;
    case kFormat4444: return platform::gl::TexelFormat::argb4444;
    default: return platform::gl::TexelFormat::rgb555;
    }
}

// All three texel formats take two bytes per pixel, so 256 x 256 gives 131072 bytes. The product
// is formed in 64 bits before it is narrowed.
int32_t surface_bytes(int width, int height) { return int32_t(int64_t(width) * height * 2); }

// The device's format-mask bit of an image format code (0 for codes a texture cannot have).
uint32_t format_bit(int format)
{
    switch (format) {
    case kFormat565: return 0x2;
    case kFormat555: return 0x4;
    case kFormat4444: return 0x10;
    default: return 0;
    }
}

}  // namespace

// An object is usable only while the device is open and both the device and the OpenGL context are
// still at the generation it was made in. Without this test a stale name could hit an unrelated
// texture of a newer context.
bool GlDevice::alive(uint32_t generation) const
{
    return open_ && generation == generation_ && generation == platform::gl::generation();
}

// Takes the lock itself, so the caller must not hold it. On failure the cache has still been
// emptied.
uint32_t GlDevice::makeSurface(int width, int height, int format, Cached& out)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (cache_.id && alive(cache_.generation)) {
        if (cache_.width == width && cache_.height == height && cache_.format == format) {
            // The count stays as it is on a hit, because a cached surface was never taken off it.
            out = cache_;
            cache_ = Cached();
            return kHardwareOk;
        }
        // A cached surface that does not fit is released, and the count goes down with it.
        platform::gl::delete_texture(cache_.id);
        add_texture_memory(-surface_bytes(cache_.width, cache_.height));
    }
    // Also drops an entry of an earlier generation, without a delete and without touching the
    // count.
    cache_ = Cached();
    const int32_t bytes = surface_bytes(width, height);
    // A negative freeMemory_ means no limit. The sum is made in 64 bits so that it cannot
    // overflow.
    if (freeMemory_ >= 0 && int64_t(texture_memory_count()) + bytes > freeMemory_)
        return kHardwareNoMemory;
    out.id = platform::gl::create_texture(width, height, texel_format(format), nullptr);
    if (!out.id)
        return kHardwareNoDevice;
    out.generation = generation_;
    out.width = width;
    out.height = height;
    out.format = format;
    add_texture_memory(bytes);
    return kHardwareOk;
}

// The caller must hold lock_, as release_texture does. The surface parked here stays in the memory
// count until it is pushed out or found not to fit.
void GlDevice::releaseSurfaceLocked(const Cached& surface)
{
    // The surface cached before is finally released; this one waits for the next texture.
    if (cache_.id && alive(cache_.generation)) {
        platform::gl::delete_texture(cache_.id);
        add_texture_memory(-surface_bytes(cache_.width, cache_.height));
    }
    cache_ = alive(surface.generation) ? surface : Cached();
}

void GlDevice::loadTexture(ibImage& image, const HardwareTexture& texture, int fromDataFile)
{
    // Pixels that stay in the data file are read into a buffer of the image's format for the
    // upload (the reader converts what the file does not hold in that format), then dropped.
    bool temporary = false;
    if (fromDataFile && !image.pixels) {
        const ImageReaders& readers = image_readers();
        if (readers.read_at && image.allocate_pixels()) {
            readers.read_at(image, image.resourceFile, image.filePosition);
            temporary = true;
        }
    }
    // Level 0 is taken from image.pixels directly, because level_pixels(0) gives null for an image
    // with maxLevel 0, which every picture and every 1 x 1 texture may be.
    const uint8_t* pixels = texture.level == 0 ? image.pixels : image.level_pixels(texture.level);
    if (pixels)
        platform::gl::upload_texture(texture.id, 0, 0, texture.width, texture.height, pixels);
    else
        warn_log("hload ptr=NULL", 0);
    if (temporary)
        image.free_pixels();
}

int GlDevice::create_texture(ibImage& image, int fromDataFile)
{
    if (!open_)
        return 0;
    image.texture = nullptr;
    // A 1 x 1 image has no smaller levels, so maxLevel alone would take it for a picture.
    const bool textured = image.maxLevel != 0 || (image.width == 1 && image.height == 1);
    auto* texture = new HardwareTexture;
    texture->format = image.format;
    if (textured) {
        const uint32_t bit = format_bit(image.format);
        if (!bit)
            internal_error(image.name.c_str(), " - unknown texture format");
        if (!(display_device().textureFormatMask & bit)) {
            const char* text = image.format == kFormat565   ? " - texture format 565 is unsupported by your Direct3D driver"
                               : image.format == kFormat555 ? " - texture format 555 is unsupported by your Direct3D driver"
                                                            : " - texture format 4444 is unsupported by your Direct3D driver";
            internal_error(image.name.c_str(), text);
        }
        // A texture larger than the device takes starts at the largest of its levels that fits.
        int level = 0;
        // With maxTexture_ 256, a 1024 x 1024 image with enough levels steps over 1024 and 512 and
        // starts at level 2, which is 256 x 256.
        while (level < image.maxLevel && std::max(image.width >> level, image.height >> level) > maxTexture_)
            ++level;
        // A narrow image can shift down to 0 on its short side, hence the minimum of 1.
        const int w = std::max(image.width >> level, 1), h = std::max(image.height >> level, 1);
        // The search also ends at maxLevel, so the level it stopped at may still be too large.
        uint32_t result = std::max(w, h) > maxTexture_ ? uint32_t(kHardwareTooLarge) : uint32_t(kHardwareOk);
        Cached surface;
        if (result == kHardwareOk)
            result = makeSurface(w, h, image.format, surface);
        if (result != kHardwareOk) {
            warn_log(d3d_error_name(result, image.name.c_str()), 3);
            delete texture;
            return 0;
        }
        texture->id = surface.id;
        texture->generation = surface.generation;
        texture->width = w;
        texture->height = h;
        texture->level = level;
        texture->counted = true;
    } else {
        // A picture for 2D blits, whatever the presentation.
        if (!format_bit(image.format) || image.width <= 0 || image.height <= 0 ||
            std::max(image.width, image.height) > maxTexture_) {
            delete texture;
            return 0;
        }
        // Pictures bypass makeSurface: they are neither cached nor counted, and the picture flag
        // makes release_texture delete them directly.
        texture->id = platform::gl::create_texture(image.width, image.height, texel_format(image.format), nullptr);
        texture->generation = generation_;
        texture->width = image.width;
        texture->height = image.height;
        texture->picture = true;
        if (!texture->id) {
            delete texture;
            return 0;
        }
    }
    loadTexture(image, *texture, fromDataFile);
    {
        // The lock is taken only now because makeSurface locks for itself. From here on
        // forgetObjects can find the texture.
        std::lock_guard<std::mutex> guard(lock_);
        live_.insert(texture);
    }
    image.texture = texture;
    return 1;
}

void GlDevice::release_texture(ibImage& image)
{
    HardwareTexture* texture = image.texture;
    image.texture = nullptr;
    if (!texture)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    // The record must leave the set before it is deleted, or forgetObjects would follow a dangling
    // pointer.
    live_.erase(texture);
    // For a texture of an earlier generation only the record is deleted; its OpenGL name is left
    // alone.
    if (alive(texture->generation)) {
        if (texture->picture)
            platform::gl::delete_texture(texture->id);
        else
            releaseSurfaceLocked(Cached{texture->id, texture->generation, texture->width, texture->height,
                                        texture->format});
    }
    delete texture;
}

// An image without a texture record is not lost and gives 0.
int GlDevice::texture_lost(const ibImage& image)
{
    return image.texture && !alive(image.texture->generation) ? 1 : 0;
}

int GlDevice::create_mask_surface(ibMask& mask)
{
    if (!open_ || mask.width <= 0 || mask.height <= 0)
        return 0;
    // A mask kept in 8 bits has no surface: the device draws the screen's 16-bit pixels only.
    if (mask.pixelFormat != texture_format() || mask.pixelFormat != 2)
        return 0;
    // The loop below takes run lengths as they stand, so the coding has to be checked before it.
    // The flag spares a repeated check.
    if (!(mask.flags & kMaskChecked) && !mask.check_coding())
        return 0;
    if (std::max(mask.width, mask.height) > maxTexture_)
        return 0;
    // Skipped pixels are never written, so they keep this 0.
    std::vector<uint16_t> texels(size_t(mask.width) * size_t(mask.height), 0);
    const uint8_t* in = mask.pixels;
    for (int row = 0; row < mask.height; ++row) {
        uint16_t* out = texels.data() + size_t(row) * size_t(mask.width);
        int x = 0;
        // Each run starts with a byte: the low 7 bits are its length, and a set top bit means
        // skip. For width 8, 0x83, 0x02 with two pixels, 0x83 skips 3, fills columns 3 and 4, and
        // skips 3 more. Rows follow each other without padding.
        while (x < mask.width) {
            const uint8_t b = *in++;
            const int n = b & 0x7F;
            if (!(b & 0x80)) {
                // The run byte can leave the pixels at an odd address, so they are copied as
                // bytes.
                std::memcpy(out + x, in, size_t(n) * 2);
                in += size_t(n) * 2;
            }
            x += n;
        }
    }
    // The pixels are copied unconverted, so the texture must have the screen's own layout.
    const platform::gl::TexelFormat format = screen_image_format() == kFormat555
                                                 ? platform::gl::TexelFormat::rgb555
                                                 : platform::gl::TexelFormat::rgb565;
    auto* surface = new HardwareSurface;
    surface->id = platform::gl::create_texture(mask.width, mask.height, format, texels.data());
    surface->generation = generation_;
    surface->width = mask.width;
    surface->height = mask.height;
    if (!surface->id) {
        delete surface;
        return 0;
    }
    mask.surface = surface;
    return 1;
}

// The caller's pointer is not cleared here; glyphSurface, for one, resets its own afterwards.
void GlDevice::release_surface(HardwareSurface* surface)
{
    if (!surface)
        return;
    if (alive(surface->generation))
        platform::gl::delete_texture(surface->id);
    delete surface;
}

// Built on first use and kept in the font. A surface of an earlier generation is replaced by a new
// one.
HardwareSurface* GlDevice::glyphSurface(ibFont& font)
{
    if (font.glyphSurface && alive(font.glyphSurface->generation))
        return font.glyphSurface;
    release_surface(font.glyphSurface);
    font.glyphSurface = nullptr;
    const int cell = font.cellWidth, rows = font.glyphHeight;
    if (!open_ || cell <= 0 || rows <= 0 || font.glyph_bytes() <= 0)
        return nullptr;
    // 16 x 16 cells of one coverage byte per pixel; a row shows at most its first 16 pixels.
    const int w = 16 * cell, h = 16 * rows;
    if (std::max(w, h) > maxTexture_)
        return nullptr;
    std::vector<uint8_t> texels(size_t(w) * size_t(h), 0);
    const int shown = std::min(cell, 16);
    // Cells are placed by character code, but glyph data is indexed from font.first. With first
    // 32, code 65 reads glyph 33 and lands in row 4, column 1.
    for (int ch = std::max(font.first, 0); ch <= font.last && ch < 256; ++ch) {
        const size_t start = size_t(ch - font.first) * size_t(font.glyph_bytes());
        // When the glyph data ends early, the remaining cells stay blank.
        if (start + size_t(font.glyph_bytes()) > font.glyphBits.size())
            break;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* bits = font.glyphBits.data() + start + size_t(r) * size_t(font.row_bytes());
            uint8_t* out = texels.data() + size_t((ch / 16) * rows + r) * size_t(w) + size_t((ch % 16) * cell);
            for (int i = 0; i < shown; ++i)
                if (bits[i >> 3] & (0x80 >> (i & 7)))
                    out[i] = 255;
        }
    }
    auto* surface = new HardwareSurface;
    surface->id = platform::gl::create_texture(w, h, platform::gl::TexelFormat::alpha8, texels.data());
    surface->generation = generation_;
    surface->width = w;
    surface->height = h;
    font.glyphSurface = surface;
    return surface;
}

// Must run while alive() still holds for the current objects, or their memory would stay in the
// count.
void GlDevice::forgetObjects()
{
    std::lock_guard<std::mutex> guard(lock_);
    // The closing context takes its textures along: their memory leaves the count, and the
    // images make them again through their restore path.
    for (HardwareTexture* texture : live_) {
        if (texture->counted && alive(texture->generation))
            add_texture_memory(-surface_bytes(texture->width, texture->height));
        // Clearing the mark keeps a second call from subtracting the same texture again. The
        // records stay in live_, because release_texture deletes them.
        texture->counted = false;
    }
    if (cache_.id && alive(cache_.generation))
        add_texture_memory(-surface_bytes(cache_.width, cache_.height));
    cache_ = Cached();
    chunks_.clear();
}
