// Images: construction, pixel ownership, level addressing and deferred loading.
#include "display/image.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "display/device.h"
#include "display/palette.h"
#include "display/surface.h"
#include "engine/diagnostics.h"

namespace {

// Holds pictures whose pixels are either the image's own zeroed storage or memory borrowed from
// elsewhere, and loads deferred ones through readers that another layer installs. load_deferred
// fills an image and then asks for its texture; unload releases the texture and lets a borrowed
// image be loaded again. The texture functions pass the work to the hardware device and use
// kImageTexture to record that a texture exists. Without an open device no texture is made.
ImageReaders g_image_readers;
std::atomic<int32_t> g_textureMemory{0};

// Rounds down: 256 gives 8, 300 also gives 8, and anything up to 1 gives 0.
int floor_log2(int v)
{
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

void set_image_readers(const ImageReaders& readers) { g_image_readers = readers; }

const ImageReaders& image_readers() { return g_image_readers; }

int32_t texture_memory_count() { return g_textureMemory.load(); }
void add_texture_memory(int32_t bytes) { g_textureMemory += bytes; }

namespace {
uint8_t* zeroed_bytes(size_t bytes) { return static_cast<uint8_t*>(std::calloc(bytes, 1)); }
}  // namespace

// Storage comes from calloc, so it must go back through free rather than delete[].
void ibImage::FreeBytes::operator()(uint8_t* p) const { std::free(p); }

ibImage::ibImage() = default;

ibImage::ibImage(int w, int h, int bpp)
{
    width = w;
    height = h;
    bytesPerPixel = bpp;
    // Negative dimensions count as 0, and an empty image keeps a null pixel pointer.
    size_t bytes = size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) * size_t(bpp > 0 ? bpp : 0);
    if (bytes) {
        owned.reset(zeroed_bytes(bytes));
        pixels = owned.get();
    }
    palette = std::make_unique<ibPalette>();
    switch (bpp) {
    case 1: format = kFormat8; break;
    case 2: format = kFormat555; break;
    case 3: format = kFormat24; break;
    case 4: format = kFormat32; break;
    default: format = kFormatNone; break;
    }
    flags = kImageLoaded;
    // Only square images get levels here: 256 x 256 gives 8.
    maxLevel = (w == h && w > 0) ? floor_log2(w) : 0;
}

// Borrows the surface's page without copying it, so the image must not be read after that page is
// gone.
ibImage::ibImage(ibSurface* surface)
{
    width = surface->width;
    height = surface->height;
    bytesPerPixel = surface->bytesPerPixel;
    pixels = surface->page();
    flags = kImageLoaded | kImageNotOwned;
    format = screen_image_format();
}

ibImage::ibImage(const char* n)
{
    if (n)
        name = n;
}

// Records only where the data lies. load_deferred passes this image by until kImageNotOwned is
// set.
ibImage::ibImage(const char* n, ResourceHandle resource, int32_t position)
{
    if (n)
        name = n;
    resourceFile = resource;
    filePosition = position;
}

ibImage::~ibImage()
{
    unload();
}

// Each smaller level takes a quarter of the one before, together under a third, so half is room
// enough. For 256 x 256 at 2 bytes that is 131072 + 65536, of which the levels fill 43690.
int32_t ibImage::data_size() const
{
    int32_t size = width * height * bytesPerPixel;
    if (flags & kImageLevels)
        size += size / 2;
    return size;
}

// Refuses with 0 when other pixels are already in place; passing the same pointer again is
// accepted.
int ibImage::set_pixels(uint8_t* data, uint8_t* lv, int loaded)
{
    if (pixels && pixels != data)
        return 0;
    pixels = data;
    if (lv)
        levels = lv;
    else if ((flags & kImageLevels) && data)
        levels = data + size_t(width) * size_t(height) * size_t(bytesPerPixel);
    flags |= kImageNotOwned;
    if (loaded)
        flags |= kImageLoaded;
    return 1;
}

// Neither levels nor ownership changes, so the caller can put the returned pointer back later.
uint8_t* ibImage::swap_pixels(uint8_t* data)
{
    uint8_t* previous = pixels;
    pixels = data;
    return previous;
}

// Any storage held before is freed. Gives null when the size is not positive or memory runs out.
uint8_t* ibImage::allocate_pixels()
{
    int32_t size = data_size();
    owned.reset(size > 0 ? zeroed_bytes(size_t(size)) : nullptr);
    pixels = owned.get();
    levels = (flags & kImageLevels) && pixels ? pixels + size_t(width) * size_t(height) * size_t(bytesPerPixel)
                                              : nullptr;
    return pixels;
}

void ibImage::free_pixels()
{
    // Borrowed pixels are left in place.
    if (!owned)
        return;
    owned.reset();
    pixels = nullptr;
    levels = nullptr;
}

uint32_t ibImage::pixel_at(int x, int y) const
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    // Coordinates past the right or bottom edge wrap round: at width 64, x 70 reads column 6.
    size_t i = size_t(y % height) * size_t(width) + size_t(x % width);
    if (bytesPerPixel == 1)
        return pixels[i];
    if (bytesPerPixel == 2) {
        uint16_t v;
        std::memcpy(&v, pixels + i * 2, 2);
        return v;
    }
    // A 32-bit screen's panorama is a 32-bit picture: its sky and ground fills sample it too.
    if (bytesPerPixel == 4) {
        uint32_t v;
        std::memcpy(&v, pixels + i * 4, 4);
        return v;
    }
    return 0;
}

uint8_t* ibImage::smaller_level(int level) const
{
    if (maxLevel == 0 || level < 0 || level > maxLevel)
        return nullptr;
    if (level == 0)
        return pixels;
    if (!levels)
        return nullptr;
    uint8_t* p = levels;
    // Level 1 is a quarter of level 0. For 256 x 256 at 2 bytes, level 3 starts 32768 + 8192 =
    // 40960 bytes into levels.
    size_t size = size_t(width) * size_t(height) * size_t(bytesPerPixel) / 4;
    for (int i = 1; i < level; ++i) {
        p += size;
        size /= 4;
    }
    return p;
}

// The result is 0 on every path; success shows in kImageLoaded.
int ibImage::load_deferred()
{
    if (!(flags & kImageNotOwned) || (flags & (kImageLoaded | kImageRefused)))
        return 0;
    // Stays 1 when nothing has to be read here, as for mapped or direct-read pixels, so those
    // count as loaded.
    int read = 1;
    if (filePosition == 0 && !name.empty()) {
        if (g_image_readers.load_by_name)
            read = g_image_readers.load_by_name(*this, name.c_str());
    } else if (!(flags & (kImageMapped | kImageDirectRead))) {
        if (g_image_readers.read_at)
            read = g_image_readers.read_at(*this, resourceFile, filePosition);
    }
    if (!read) {
        // Damaged or missing data would show as a black picture: the faces that wear it are
        // drawn without it instead, and it is not read again.
        flags |= kImageRefused;
        warn_log_line(("The picture " + (name.empty() ? std::string("(unnamed)") : name) +
                       " cannot be read; what wears it is drawn without it.").c_str());
        return 0;
    }
    flags |= kImageLoaded;
    if (!(flags & kImageKeepTexture))
        create_texture(*this, (flags & kImageDirectRead) ? 1 : 0);
    return 0;
}

void ibImage::unload()
{
    if (!(flags & kImageKeepTexture))
        release_texture(*this);
    // Only borrowed images lose the mark, since load_deferred would not fill any other kind again.
    if (flags & kImageNotOwned)
        flags &= ~uint32_t(kImageLoaded);
}

int create_texture(ibImage& image, int fromDataFile)
{
    if (image.flags & kImageTexture)
        return 1;
    image.texture = nullptr;
    DisplayDevice& d = display_device();
    // Textures and picture surfaces exist only on a hardware device; the
    // software renderer draws straight from the pixels.
    if (!d.hardware || !d.hardwareOpen)
        return 0;
    int made = d.hardware->create_texture(image, fromDataFile);
    if (made)
        image.flags |= kImageTexture;
    return made;
}

int restore_texture(ibImage& image)
{
    if (!(image.flags & kImageTexture))
        return 0;
    DisplayDevice& d = display_device();
    if (!d.hardware || !d.hardwareOpen)
        return 0;
    d.hardware->release_texture(image);
    // With the flag still set, create_texture would return at once and make nothing.
    image.flags &= ~uint32_t(kImageTexture);
    return create_texture(image, (image.flags & kImageDirectRead) ? 1 : 0);
}

void release_texture(ibImage& image)
{
    if (!(image.flags & kImageTexture))
        return;
    DisplayDevice& d = display_device();
    // An open device is not required here, so the texture record is handed back even after
    // closing.
    if (d.hardware)
        d.hardware->release_texture(image);
    image.pictureSurface = nullptr;
    image.textureSurface = nullptr;
    image.texture = nullptr;
    image.flags &= ~uint32_t(kImageTexture);
}
